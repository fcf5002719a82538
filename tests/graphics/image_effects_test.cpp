// apply_image_effect's operations run as compiled instructions on small hand-made images:
// selection order, checks and errors, placements and their hasAlpha rules, and exact results
// of the colour operations, mirrors, fills, trim, drawing into other objects, swaps and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <algorithm>

#include "display_fixture.h"
#include "graphics/graphics_commands.h"
#include "script/arguments.h"
#include "graphics/display_tree.h"
#include "platform/font_source.h"
#include "script/errors.h"
#include "text/font_list.h"
#include "text/message_display.h"
#include "text/text_state.h"

namespace mv::test {
namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, rows from the top

class Effects : public DisplayFixture {
 protected:
  // An image object with the given pixels (created with priority 1 when new).
  DisplayObject& image(const std::string& name, int w, int h, const Pixels& px, uint8_t has_alpha = 0) {
    DisplayObject* o = object("W0/" + name);
    if (!o) o = create_image_object(engine, "W0/" + name, 1);
    EXPECT_TRUE(allocate_pixels(*o, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) std::memcpy(o->pixel_at(x, y), &px[size_t(y * w + x)], 4);
    o->has_alpha = has_alpha;
    return *o;
  }
  Pixels pixels(const std::string& name) {
    DisplayObject* o = object("W0/" + name);
    Pixels out;
    if (!o || !o->pixels) return out;
    for (int y = 0; y < o->height; ++y)
      for (int x = 0; x < o->width; ++x) {
        uint32_t v;
        std::memcpy(&v, o->pixel_at(x, y), 4);
        out.push_back(v);
      }
    return out;
  }
  void effect(std::vector<Arg> args) {
    engine.error_report->numbers.clear();
    run(kEffect, args);
  }
  static Arg real(uint8_t id, double v) { return {id, ExpressionBuilder().real(v).bytes(), 2}; }
};

TEST_F(Effects, ColourOperationsGiveTheDefinedBytesAndKeepAlpha) {
  struct Case {
    const char* what;
    uint8_t id;
    int64_t p;
    uint32_t in, out;
  };
  const Case cases[] = {
      {"brightness 128 unchanged", 29, 128, 0x80102030, 0x80102030},
      {"brightness 0 clamps", 29, 0, 0x80102030, 0x80000000},
      {"brightness 256", 29, 256, 0x80102030, 0x8090A0B0},
      {"brightness far below", 29, -5000000000, 0x80FFFFFF, 0x80000000},
      {"threshold 0 white", 30, 0, 0x80102030, 0x80FFFFFF},
      {"threshold just below", 30, 100, 0x80636464, 0x80000000},
      {"inversion", 36, 0, 0x80102030, 0x80EFDFCF},
      {"saturation 0 gray", 20, 0, 0x803C140A, 0x801E1E1E},
      {"saturation 256 fits", 20, 256, 0x80C89664, 0x80FA9632},
      {"saturation 256 one r keeps the hue", 20, 256, 0x80F06432, 0x80FE6027},
      {"saturation negative", 20, -128, 0x803C140A, 0x80002832},
      {"saturation negative clamps", 20, -1000, 0x803C140A, 0x80006CBA},
      {"colour balance", 21, 0x80FF00, 0x80646464, 0x8064FD00},
      {"sepia", 22, 0, 0x80646464, 0x80756337},
  };
  for (const Case& c : cases) {
    image("a", 1, 1, {c.in});
    effect({text(0, "a"), num(c.id, 1), num(7, c.p)});
    EXPECT_FALSE(any_error()) << c.what;
    EXPECT_EQ(pixels("a"), Pixels{c.out}) << c.what;
  }
}

TEST_F(Effects, RegionResultGoesToTheTargetOrTheDestination) {
  const Pixels px = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
  // Without D the target is cut down to the inverted region.
  image("a", 3, 2, px, 1);
  effect({text(0, "a"), num(36, 1), num(9, 1), num(10, 0), num(11, 2), num(12, 0)});
  EXPECT_EQ(object("W0/a")->width, 2);
  EXPECT_EQ(object("W0/a")->height, 1);
  EXPECT_EQ(pixels("a"), (Pixels{0xFFFFFFFD, 0xFFFFFFFC}));
  // With D, D takes the result and T's flag; T stays.
  image("a", 3, 2, px, 1);
  effect({text(0, "a"), text(2, "d"), num(36, 1), num(9, 0), num(10, 1), num(11, 0), num(12, 1)});
  EXPECT_EQ(pixels("a"), px);
  EXPECT_EQ(pixels("d"), Pixels{0xFFFFFFFB});
  EXPECT_EQ(object("W0/d")->has_alpha, 1);
  // D = T reads the old pixels while the result goes to a fresh buffer.
  image("a", 3, 2, px);
  effect({text(0, "a"), text(2, "a"), num(32, 1), num(9, 1)});
  EXPECT_EQ(pixels("a"), (Pixels{0xFF000002, 0xFF000001, 0xFF000005, 0xFF000004}));
  // The region is clamped for the operation that runs, even when a free-region argument that
  // does not run (24) is present too.
  image("a", 3, 2, px);
  effect({text(0, "a"), text(2, "d"), num(36, 1), num(24, 1), num(10, -7000), num(11, 9)});
  EXPECT_EQ(object("W0/d")->width, 3);
  EXPECT_EQ(object("W0/d")->height, 2);
  // An empty region changes nothing.
  image("a", 3, 2, px);
  effect({text(0, "a"), num(36, 1), num(9, 2), num(11, 1)});
  EXPECT_EQ(pixels("a"), px);
  EXPECT_FALSE(any_error());
}

TEST_F(Effects, InPlaceWithADestinationWorksOnACopyOfAllOfT) {
  const Pixels px = {0x01000000, 0x01FFFFFF, 0x01101010, 0x01F0F0F0};
  image("a", 2, 2, px, 1);
  image("d", 5, 5, Pixels(25, 0));
  effect({text(0, "a"), text(2, "d"), num(30, 1), num(7, 128), num(10, 1)});
  EXPECT_EQ(pixels("a"), px);
  EXPECT_EQ(object("W0/d")->width, 2);
  EXPECT_EQ(pixels("d"), (Pixels{0x01000000, 0x01FFFFFF, 0x01000000, 0x01FFFFFF}));
  EXPECT_EQ(object("W0/d")->has_alpha, 1);
  // Without D the target keeps its size.
  effect({text(0, "a"), num(30, 1), num(7, 128), num(9, 1)});
  EXPECT_EQ(pixels("a"), (Pixels{0x01000000, 0x01FFFFFF, 0x01101010, 0x01FFFFFF}));
}

TEST_F(Effects, FillsAndTheirAlphaFlag) {
  struct Case {
    const char* what;
    uint8_t id;
    int64_t p;
    bool half;  // region: the left column only
    uint32_t first_pixel;
    uint8_t flag;
  };
  const Case cases[] = {
      {"opaque colour keeps the flag", 37, 0x12345678, false, 0xFF345678, 1},
      {"alpha 255 over the whole image", 38, 0x1FF, false, 0xFF000011, 0},
      {"alpha 255 over half", 38, 0xFF, true, 0xFF000011, 1},
      {"alpha 128", 38, 0x80, false, 0x80000011, 1},
      {"opaque value over the whole image", 39, 0xFF112233, false, 0xFF112233, 0},
      {"translucent value", 39, 0x7F112233, false, 0x7F112233, 1},
  };
  for (const Case& c : cases) {
    image("a", 2, 1, {0x40000011, 0x40000022}, 1);
    std::vector<Arg> args = {text(0, "a"), num(c.id, 1), num(7, c.p)};
    if (c.half) args.push_back(num(11, 0));
    effect(args);
    EXPECT_EQ(pixels("a")[0], c.first_pixel) << c.what;
    EXPECT_EQ(object("W0/a")->has_alpha, c.flag) << c.what;
  }
  // With D the rule is applied to T, and D takes T's flag; T's pixels stay.
  image("a", 2, 1, {0x40000011, 0x40000022}, 1);
  effect({text(0, "a"), text(2, "d"), num(38, 1), num(7, 255)});
  EXPECT_EQ(pixels("a"), (Pixels{0x40000011, 0x40000022}));
  EXPECT_EQ(pixels("d"), (Pixels{0xFF000011, 0xFF000022}));
  EXPECT_EQ(object("W0/a")->has_alpha, 0);
  EXPECT_EQ(object("W0/d")->has_alpha, 0);
}

TEST_F(Effects, MirrorsAndCopies) {
  const Pixels px = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::vector<Arg> args;
    int w;
    Pixels out;
  };
  const Case cases[] = {
      {{num(32, 1)}, 3, {3, 2, 1, 6, 5, 4}},
      {{num(31, 1)}, 3, {4, 5, 6, 1, 2, 3}},
      {{num(32, 1), num(11, 1), num(12, 0)}, 2, {3, 2}},
      {{num(31, 1), num(9, 2)}, 1, {6, 3}},
      {{num(42, 1), text(2, "d"), num(9, 1), num(10, 1)}, 2, {5, 6}},
  };
  for (const Case& c : cases) {
    image("a", 3, 2, px);
    std::vector<Arg> args = c.args;
    args.insert(args.begin(), text(0, "a"));
    effect(args);
    std::string receiver = args.size() > 2 && args[2].id == 2 ? "d" : "a";
    EXPECT_EQ(object("W0/" + receiver)->width, c.w);
    EXPECT_EQ(pixels(receiver), c.out);
  }
}

TEST_F(Effects, CopyWithAttributesMakesDASingleImageWithTsAttributes) {
  DisplayObject& a = image("a", 2, 1, {7, 8});
  a.x = 11, a.y = -3, a.opacity = 99, a.blend_mode = 4, a.visible = 0, a.source_name = "pic.png";
  a.transition_mask_path = "m.png", a.bit_depth = 24;
  DisplayObject& d = image("d", 1, 1, {0});
  d.frame_count = 3, d.frame_index = 2, d.source_type = ContentType::gif;
  d.gif_frames.resize(3);
  effect({text(0, "a"), text(2, "d"), num(41, 1), num(9, 1)});
  DisplayObject& r = *object("W0/d");
  EXPECT_EQ(pixels("d"), Pixels{8});
  EXPECT_EQ(r.x, 11);
  EXPECT_EQ(r.y, -3);
  EXPECT_EQ(r.opacity, 99);
  EXPECT_EQ(r.blend_mode, 4);
  EXPECT_EQ(r.visible, 0);
  EXPECT_EQ(r.source_name, "pic.png");
  EXPECT_EQ(r.transition_mask_path, "m.png");
  EXPECT_EQ(r.bit_depth, 24);
  EXPECT_EQ(r.frame_count, 1);
  EXPECT_EQ(r.frame_index, 0);
  EXPECT_EQ(r.source_type, ContentType::none);
  EXPECT_TRUE(r.gif_frames.empty());
}

TEST_F(Effects, TrimAgreesWithTheAlphaBoundsQuery) {
  Pixels px(20, 0x00FFFFFF);
  px[1 * 5 + 1] = 0x01000001;
  px[2 * 5 + 3] = 0xFF000002;
  struct Case {
    int64_t p;
    int w, h;
    uint32_t first;
  };
  const Case cases[] = {
      {15, 3, 2, 0x01000001}, {0, 5, 4, 0x00FFFFFF}, {8, 5, 3, 0x00FFFFFF}, {2 | 4, 4, 3, 0x00FFFFFF},
  };
  declare_int(1000, 0);
  for (const Case& c : cases) {
    image("a", 5, 4, px, 1);
    effect({text(0, "a"), num(28, 1), num(7, c.p)});
    EXPECT_EQ(object("W0/a")->width, c.w) << c.p;
    EXPECT_EQ(object("W0/a")->height, c.h) << c.p;
    EXPECT_EQ(pixels("a")[0], c.first) << c.p;
  }
  // The full trim is the box query 23 reports.
  image("a", 5, 4, px, 1);
  int64_t bounds[4];
  for (int s = 1; s <= 4; ++s) {
    run(kQuery, {text(0, "a"), num(23, 1), num(25, s), var(24, 1000)});
    bounds[s - 1] = engine.variables[1000].integers[0];
  }
  effect({text(0, "a"), text(2, "d"), num(28, 1), num(7, 15)});
  EXPECT_EQ(object("W0/d")->width, bounds[3] - bounds[2] + 1);
  EXPECT_EQ(object("W0/d")->height, bounds[1] - bounds[0] + 1);
  EXPECT_EQ(object("W0/d")->has_alpha, 1);
  // A blank image is kept whole.
  image("b", 3, 2, Pixels(6, 0));
  effect({text(0, "b"), num(28, 1), num(7, 15)});
  EXPECT_EQ(object("W0/b")->width, 3);
  EXPECT_EQ(object("W0/b")->height, 2);
}

TEST_F(Effects, DrawingIntoAnotherObject) {
  const uint32_t A = 0xFF102030, B = 0x80405060, X = 0x11111111, C = 0x22222222;
  struct Case {
    const char* what;
    uint8_t id;
    int64_t x1;
    Pixels out;
  };
  const Case cases[] = {
      {"difference", 26, 0, {0, B, X}},
      {"common part", 27, 0, {A, 0, X}},
      {"difference shifted", 26, 1, {A, A, B}},
      {"difference mostly outside", 26, -1, {B, C, X}},
      {"difference wholly outside", 26, 3, {A, C, X}},
  };
  for (const Case& c : cases) {
    image("t", 2, 1, {A, B});
    image("d", 3, 1, {A, C, X});
    effect({text(0, "t"), text(2, "d"), num(c.id, 1), num(9, c.x1)});
    EXPECT_EQ(pixels("d"), c.out) << c.what;
    EXPECT_EQ(object("W0/d")->has_alpha, 1) << c.what;
  }
  // T drawn into itself reads its old pixels: T0 lands on T1.
  image("t", 2, 1, {A, B});
  effect({text(0, "t"), text(2, "t"), num(26, 1), num(9, 1)});
  EXPECT_EQ(pixels("t"), (Pixels{A, A}));
  // A destination without pixels gets nothing.
  image("t", 2, 1, {A, B});
  effect({text(0, "t"), text(2, "fresh"), num(23, 1)});
  EXPECT_FALSE(object("W0/fresh")->pixels);
  EXPECT_FALSE(any_error());
}

TEST_F(Effects, CrossFadeWeightsAndClipsToD) {
  struct Case {
    int64_t p;
    uint32_t out;
  };
  // f = 200, g = 100 in every byte: out = f - ((w (f - g) + 255) >> 8).
  const Case cases[] = {{255, 0x64646464}, {1000, 0x64646464}, {127, 0x96969696}, {-5, 0xC8C8C8C8}};
  for (const Case& c : cases) {
    image("t", 2, 1, {0xC8C8C8C8, 0xC8C8C8C8});
    image("d", 1, 1, {0x64646464});
    image("s", 2, 1, {0, 0});
    effect({text(0, "t"), text(2, "d"), text(4, "s"), num(25, 1), num(7, c.p)});
    EXPECT_EQ(pixels("s"), (Pixels{c.out, 0})) << c.p;
  }
}

TEST_F(Effects, SwapsExchangeNamesPrioritiesAndAttributes) {
  for (int mode : {43, 44}) {
    DisplayObject& a = image("a", 1, 1, {1});
    DisplayObject& b = image("b", 1, 1, {2});
    set({text(0, "b"), num(8, 5)});
    a.x = 1, a.y = 2, a.opacity = 100;
    b.x = 5, b.y = 6, b.opacity = 200;
    effect({text(0, "a"), text(2, "b"), num(mode, 1)});
    EXPECT_FALSE(any_error());
    // The name a now belongs to b's former record, at a's former priority and position.
    EXPECT_EQ(pixels("a"), Pixels{2});
    EXPECT_EQ(node("W0/a")->order_key, 1);
    EXPECT_EQ(node("W0/b")->order_key, 5);
    EXPECT_EQ(object("W0/a")->x, 1);
    EXPECT_EQ(object("W0/a")->y, 2);
    EXPECT_EQ(object("W0/a")->opacity, mode == 44 ? 100 : 200);
    destroy_object(engine, node("W0/a"));
    destroy_object(engine, node("W0/b"));
  }
}

TEST_F(Effects, SelectionOrder) {
  // Brightness (29) comes before inversion (36) whatever the argument order.
  image("a", 1, 1, {0xFF102030});
  effect({text(0, "a"), num(36, 1), num(29, 1), num(7, 128)});
  EXPECT_EQ(pixels("a"), Pixels{0xFF102030});
  // Scaling comes before everything else.
  effect({text(0, "a"), num(36, 1), num(15, 1), num(13, 2), num(14, 1)});
  EXPECT_EQ(pixels("a"), (Pixels{0xFF102030, 0xFF102030}));
  // Text runs, then the selection goes on to 42; without a text it fails before it.
  effect({text(0, "a"), num(40, 1), text(8, "x"), num(42, 1), text(2, "d")});
  EXPECT_EQ(object("W0/d")->width, 2);
  effect({text(0, "a"), num(40, 1), num(42, 1), text(2, "e")});
  EXPECT_FALSE(object("W0/e")->pixels);
  // None of the selecting arguments: nothing happens.
  effect({text(0, "a"), num(7, 3)});
  EXPECT_EQ(pixels("a"), (Pixels{0xFF102030, 0xFF102030}));
}

TEST_F(Effects, ParameterFromARealExpressionIsTruncated) {
  image("a", 1, 1, {0xFF102030});
  effect({text(0, "a"), num(29, 1), real(7, 256.9)});
  EXPECT_EQ(pixels("a"), Pixels{0xFF90A0B0});
  effect({text(0, "a"), num(29, 1), real(7, 300.5)});
  EXPECT_TRUE(reported(101000));
  EXPECT_EQ(pixels("a"), Pixels{0xFF90A0B0});
  // NaN and huge values become the most negative value, which passes the check and clamps.
  effect({text(0, "a"), num(29, 1), real(7, std::nan(""))});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(pixels("a"), Pixels{0xFF000000});
}

TEST_F(Effects, EachErrorIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    uint32_t error;
  };
  const Case cases[] = {
      {"P above 256", {num(20, 1), num(7, 257)}, 101000},
      {"P above 1", {num(36, 1), num(7, 2)}, 101000},
      {"trim P above 15", {num(28, 1), num(7, 16)}, 101000},
      {"width 0", {num(15, 1), num(13, 0), num(14, 5)}, 101000},
      {"height past 8192", {num(18, 1), num(13, 5), num(14, 8193)}, 101000},
      {"rotation with a region", {num(19, 1), num(9, 0)}, 101282},
      {"mosaic with a region", {num(33, 1), num(10, 0)}, 101283},
      {"glass with a region", {num(35, 1), num(11, 0)}, 101284},
      {"swap with a region", {num(43, 1), num(12, 0), text(2, "d")}, 101281},
      {"swap without D", {num(44, 1)}, 101297},
      {"draw without D", {num(23, 1)}, 101298},
      {"cross-fade with D but no S", {num(25, 1), text(2, "d")}, 101298},
      {"copy without D", {num(42, 1)}, 101296},
      {"copy with attributes without D", {num(41, 1)}, 101296},
  };
  for (const Case& c : cases) {
    image("a", 2, 1, {1, 2});
    std::vector<Arg> args = c.args;
    args.insert(args.begin(), text(0, "a"));
    effect(args);
    EXPECT_TRUE(reported(c.error)) << c.what;
    EXPECT_TRUE(engine.stop) << c.what;
    EXPECT_EQ(pixels("a"), (Pixels{1, 2})) << c.what;
  }
}

TEST_F(Effects, ScaledAndRotatedPlacements) {
  const Pixels px = {1, 2, 3, 4};
  // Nearest to the region's own size copies it; without D T takes the size.
  image("a", 2, 2, px);
  effect({text(0, "a"), num(15, 1), num(13, 4), num(14, 4)});
  EXPECT_EQ(object("W0/a")->width, 4);
  EXPECT_EQ(pixels("a"), (Pixels{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  // A free region past T's right edge gives transparent black columns.
  image("a", 2, 2, px);
  effect({text(0, "a"), text(2, "d"), num(15, 1), num(9, 1), num(11, 2), num(13, 2), num(14, 2)});
  EXPECT_EQ(pixels("d"), (Pixels{2, 0, 4, 0}));
  // Rotation by 180 of T into itself.
  image("a", 3, 1, {1, 2, 3}, 0);
  effect({text(0, "a"), num(19, 1), num(7, 180)});
  EXPECT_EQ(pixels("a"), (Pixels{3, 2, 1}));
  EXPECT_EQ(object("W0/a")->has_alpha, 0);
  // The overdrawing variant keeps a reused D's corners; the clearing one zeroes them.
  for (int variant : {1, 2}) {
    image("a", 3, 3, Pixels(9, 0xFF0000AA));
    image("d", 3, 3, Pixels(9, 0x12345678));
    effect({text(0, "a"), text(2, "d"), num(19, variant), num(7, 45)});
    EXPECT_EQ(pixels("d")[0], variant == 1 ? 0u : 0x12345678u) << variant;
    EXPECT_EQ(pixels("d")[4], 0xFF0000AAu) << variant;
    EXPECT_EQ(object("W0/d")->has_alpha, 1) << variant;
  }
}

TEST_F(Effects, ReductionsAndBicubicAtTheEdges) {
  const uint32_t a = 0x80604020, b = 0x11223344;
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Pixels out;
  };
  const Case cases[] = {
      // The second sample lies above the top row: it reads as zero bytes.
      {"two-sample above the top", {num(18, 2), num(13, 1), num(14, 1)}, {0x40302010}},
      {"box of 2 x 2 with the upper row past T", {num(18, 1), num(13, 1), num(14, 1)}, {0x24201C19}},
      // From x1 = 1 the second result column sits at x = 2, where the only tap inside T has
      // weight 0: transparent black.
      {"bicubic weight sum 0", {num(17, 1), num(9, 1), num(13, 2), num(14, 1)}, {b, 0}},
      {"bicubic at the taps", {num(17, 1), num(13, 2), num(14, 1)}, {a, b}},
  };
  for (const Case& c : cases) {
    image("a", 2, 1, {a, b});
    std::vector<Arg> args = c.args;
    args.insert(args.begin(), text(0, "a"));
    effect(args);
    EXPECT_FALSE(any_error()) << c.what;
    EXPECT_EQ(pixels("a"), c.out) << c.what;
  }
}

TEST_F(Effects, TextIsDrawnWithTheMessageSettingsAndALoneLeadByteAlone) {
  SyntheticFontSource fonts;
  fonts.set_pattern("A", {"#"});
  fonts.set_pattern("\x82", {".#"});
  engine.platform.fonts = &fonts;
  enumerate_fonts(engine);
  ASSERT_TRUE(select_font_by_name(text_state(engine).fonts, "Synthetic Sans"));
  MessageState& m = message_state(engine);
  m.smooth = 0;
  m.size = 8;
  m.colour = 0x00FF00;
  image("a", 20, 12, Pixels(20 * 12, 0));
  // A lone lead byte cannot be written as a literal, so the slots are filled directly.
  ArgumentSlots& slots = engine.arguments;
  slots = ArgumentSlots();
  const std::pair<int, int64_t> numbers[] = {{40, 1}, {9, 2}, {10, 3}};
  int next = 1;
  for (auto [id, value] : numbers) {
    slots.presence[id] = uint8_t(next);
    slots.slots[next++].value = value;
  }
  for (auto [id, text] : {std::pair<int, std::string>{0, "a"}, {8, "A\x82"}}) {
    slots.presence[id] = uint8_t(next);
    slots.slots[next++].text = text;
  }
  slots.none_present = false;
  ASSERT_EQ(apply_decoded_image_effect(engine), 0);
  Pixels out = pixels("a");
  // "A" at (2, 3); the lead byte drawn alone one advance (4) further, its ink one column in.
  std::vector<int> inked;
  for (int i = 0; i < 20 * 12; ++i)
    if (out[size_t(i)]) inked.push_back(i);
  EXPECT_EQ(inked, (std::vector<int>{3 * 20 + 2, 3 * 20 + 7}));
  EXPECT_EQ(out[3 * 20 + 2], 0xFF00FF00u);
}

TEST_F(Effects, ABoxReductionByAHugeFactorReadsOnlyWhatLiesInsideT) {
  // k = 4096: blocks of 16M pixels, of which two rows lie inside T, for 8192 result rows.
  image("a", 8192, 2, Pixels(8192 * 2, 0xFFFFFFFF));
  effect({text(0, "a"), num(18, 1), num(13, 2), num(14, 8192)});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(object("W0/a")->height, 8192);
  EXPECT_EQ(pixels("a"), Pixels(2 * 8192, 0));  // 2 x 4096 x 255 / 4096^2 is below 1
}

TEST_F(Effects, MosaicBlocksAreUniformWithTheirMeans) {
  const int w = 7, h = 5, g = 3;
  Pixels px(w * h);
  std::mt19937 rng(4);
  for (uint32_t& v : px) v = uint32_t(rng());
  image("a", w, h, px);
  effect({text(0, "a"), num(33, 1), num(7, g)});
  Pixels out = pixels("a");
  // Blocks on a grid centred at (w / 2, buffer row h / 2), rows counted from the bottom.
  auto block = [&](int v, int centre) { return int(std::floor(double(v - centre) / g)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bx = block(x, w / 2), by = block(h - 1 - y, h / 2);
      uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
          if (block(xx, w / 2) != bx || block(h - 1 - yy, h / 2) != by) continue;
          ++count;
          for (int k = 0; k < 3; ++k) sum[k] += (px[size_t(yy * w + xx)] >> (8 * k)) & 0xFF;
        }
      uint32_t expected = px[size_t(y * w + x)] & 0xFF000000;
      for (int k = 0; k < 3; ++k) expected |= (sum[k] / count) << (8 * k);
      ASSERT_EQ(out[size_t(y * w + x)], expected) << x << ", " << y;
    }
}

TEST_F(Effects, GlassKeepsEachAlphaAndTheColours) {
  const int w = 9, h = 7;
  Pixels px(w * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i) * 0x01030507u;
  auto colours = [](Pixels v) {
    for (uint32_t& c : v) c &= 0xFFFFFF;
    std::sort(v.begin(), v.end());
    return v;
  };
  image("a", w, h, px);
  engine.display->glass_random = 1234;
  effect({text(0, "a"), num(35, 1), num(7, 6)});
  Pixels out = pixels("a");
  EXPECT_NE(out, px);
  for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(out[i] >> 24, px[i] >> 24);
  EXPECT_EQ(colours(out), colours(px));
  // The same seed gives the same picture; P below 2 runs no pass.
  image("a", w, h, px);
  engine.display->glass_random = 1234;
  effect({text(0, "a"), num(35, 1), num(7, 7)});
  EXPECT_EQ(pixels("a"), out);
  image("a", w, h, px);
  effect({text(0, "a"), num(35, 1), num(7, 1)});
  EXPECT_EQ(pixels("a"), px);
}

}  // namespace
}  // namespace mv::test
