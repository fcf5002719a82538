// The display commands run as compiled instructions against the standard command table: name
// and priority rules, every error, crop and extend, what marks changes, and the queries.
#include <gtest/gtest.h>

#include <climits>

#include "display_fixture.h"
#include "graphics/display_tree.h"
#include "graphics/graphics_commands.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "script/errors.h"

namespace mv::test {
namespace {

// Variable ids declared in SetUp. Queries store their answer into whichever one argument 24 names.
constexpr uint16_t kInt = 1000, kReal = 1001, kText = 1002;

class DisplayCommands : public DisplayFixture {
 protected:
  void SetUp() override {
    add_solid_png("red.png", 8, 6, 0xFFFF0000);
    add_solid_png("mask.png", 8, 6, 0xFF808080);
    add_solid_png("small.png", 4, 4, 0xFFFFFFFF);
    declare_int(kInt, 77);
    declare_real(kReal, 7.5);
    declare_text(kText, "x");
  }
  // Appends kInt as the destination and returns its first integer. A query with no selector leaves
  // the variable alone, so callers set it to 77 first when that matters.
  int64_t query(std::vector<Arg> args) {
    args.push_back(var(24, kInt));
    run(kQuery, args);
    return engine.variables[kInt].integers[0];
  }
  // No change marks anywhere between the screen and the display root.
  bool nothing_marked() {
    // Only the screen is checked. The move case below shows that a change inside W0 reaches the
    // screen's dirty list within the same command.
    return !screen().changed && screen().dirty.count == 0;
  }
};

// Argument 1 appends a number to the name: "bg" with 3 becomes "bg.3". The order key is set
// separately.
TEST_F(DisplayCommands, NameNumberAndPriorityRules) {
  set({text(0, "bg"), num(1, 3), text(9, "red.png")});
  ASSERT_NE(node("W0/bg.3"), nullptr);
  EXPECT_EQ(node("W0/bg.3")->order_key, 3);
  set({text(0, "bg"), num(1, 3), num(8, 2)});
  set({text(0, "bg"), num(1, 3), num(4, 1)});  // the number alone does not move it back
  EXPECT_EQ(node("W0/bg.3")->order_key, 2);

  // Subtract on a new object starts from 1 and never goes below 1.
  set({text(0, "a"), num(8, 5, 2), text(9, "red.png")});
  // Operator 2 subtracts from a starting key of 1: 1 - 5 = -4, held at 1. For "b", 1 - (-4) = 5,
  // and then adding 2 gives 7.
  EXPECT_EQ(node("W0/a")->order_key, 1);
  set({text(0, "b"), num(8, -4, 2), text(9, "red.png")});
  EXPECT_EQ(node("W0/b")->order_key, 5);
  set({text(0, "b"), num(8, 2, 1)});
  EXPECT_EQ(node("W0/b")->order_key, 7);

  // Equal priority: the later object goes above (after) the earlier one.
  set({text(0, "c"), num(8, 3), text(9, "red.png")});
  NamedNode* w0 = node("W0");
  std::vector<std::string> order;
  for (NamedNode* n = w0->first_child; n; n = n->next_sibling) order.push_back(n->name);
  // Siblings run in ascending order key: a 1, bg.3 2, c 3, b 7.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "bg.3", "c", "b"}));
  EXPECT_FALSE(any_error());
}

// Every case runs against a freshly set "img" and a clean frame. It must report its error and set
// the stop flag, and it must neither create "p" or "q" nor alter the widths of "box" or "img".
TEST_F(DisplayCommands, EachErrorIsReportedAndChangesNothing) {
  set({text(0, "box/"), num(8, 1), num(6, 10), num(7, 10)});
  ASSERT_NE(object("W0/box"), nullptr);
  struct Case {
    const char* what;
    uint8_t opcode;
    std::vector<Arg> args;
    uint32_t error;
  };
  const Case cases[] = {
      {"leaf without priority", kSet, {text(0, "p"), text(9, "red.png")}, 100240},
      {"container without priority", kSet, {text(0, "q/"), num(6, 4), num(7, 4)}, 100240},
      {"container without size", kSet, {text(0, "q/"), num(8, 1), num(6, 4)}, 100241},
      {"new leaf without file", kSet, {text(0, "p"), num(8, 1)}, 101230},
      {"file for a new container", kSet, {text(0, "q/"), num(8, 1), text(9, "red.png")}, 101280},
      {"file for a container", kSet, {text(0, "box/"), text(9, "red.png")}, 101280},
      {"width without file", kSet, {text(0, "img"), num(6, 4), num(7, 4)}, 100244},
      {"one side only", kSet, {text(0, "img"), text(9, "red.png"), num(6, 4)}, 100243},
      {"frame out of range", kSet, {text(0, "img"), num(18, 1)}, 100160},
      {"width past 32 bits", kSet, {text(0, "box/"), num(6, (int64_t(1) << 32) + 5)}, 101000},
      {"object point without y", kQuery, {text(0, "img"), num(22, 1), num(25, 0), var(24, kInt)}, 101295},
      {"number into a text", kQuery, {text(0, "img"), num(15, 1), var(24, kText)}, 101140},
      {"existence into a text", kQuery, {text(0, "img"), num(2, 1), var(24, kText)}, 101140},
      {"destination is a group", kEffect, {text(0, "img"), text(2, "box/")}, 101291},
      {"second object empty name", kEffect, {text(0, "img"), text(2, "d"), text(4, "")}, 101291},
  };
  for (const Case& c : cases) {
    set({text(0, "img"), num(8, 2), text(9, "red.png")});
    // Cleared so reported() sees only the current case's error.
    engine.error_report->numbers.clear();
    // Clears the marks from re-setting "img" before the failing command runs.
    frame();
    run(c.opcode, c.args);
    EXPECT_TRUE(reported(c.error)) << c.what;
    EXPECT_TRUE(engine.stop) << c.what;
    EXPECT_EQ(node("W0/p"), nullptr) << c.what;
    EXPECT_EQ(node("W0/q"), nullptr) << c.what;
    EXPECT_EQ(object("W0/box")->width, 10) << c.what;
    EXPECT_EQ(object("W0/img")->width, 8) << c.what;
  }
}

TEST_F(DisplayCommands, AFailedLoadStopsAndTheMaskOfAnotherSizeShowsAMessage) {
  set({text(0, "img"), num(8, 1), text(9, "missing.png")});
  EXPECT_TRUE(engine.stop);
  EXPECT_TRUE(reported(100100));
  // The object is there but has no pixels: drawing and reading it must not touch memory.
  ASSERT_NE(object("W0/img"), nullptr);
  // After the failed load the object exists with no pixel buffer. Each pixel query below answers
  // -1 instead of reading it.
  EXPECT_FALSE(object("W0/img")->pixels);
  frame();
  EXPECT_EQ(query({text(0, "img"), num(22, 1), num(25, 0), num(26, 0)}), -1);
  EXPECT_EQ(query({text(0, "img"), num(19, 1), num(25, 0), num(26, 0)}), -1);
  EXPECT_EQ(query({text(0, "img"), num(23, 1), num(25, 1)}), -1);
  // An effect from the pixel-less object still creates its destination, also without pixels, and
  // does not stop.
  run(kEffect, {text(0, "img"), text(2, "dest")});
  EXPECT_FALSE(engine.stop);
  EXPECT_FALSE(object("W0/dest")->pixels);
  set({text(0, "img"), text(10, "dest")});  // a mask without pixels onto an object without them
  EXPECT_FALSE(engine.stop);

  set({text(0, "red"), num(8, 1), text(9, "red.png")});
  set({text(0, "m"), num(8, 1), text(9, "small.png")});
  set({text(0, "red"), text(10, "m")});
  // Masking the 8 x 6 "red" with the 4 x 4 "m" stops and shows exactly one dialog message.
  EXPECT_TRUE(engine.stop);
  ASSERT_EQ(dialogs.messages().size(), 1u);
}

TEST_F(DisplayCommands, AMaskImageSetsTheAlphaBytes) {
  set({text(0, "red"), num(8, 1), text(9, "red.png")});
  set({text(0, "m"), num(8, 1), text(9, "mask.png"), num(2, 0)});
  set({text(0, "red"), text(10, "m")});
  EXPECT_FALSE(engine.stop);
  // Grey 0x80 in the mask becomes the alpha byte, and the object is then flagged as having alpha.
  EXPECT_EQ(object("W0/red")->pixel_at(3, 3)[3], 0x80);
  EXPECT_EQ(object("W0/red")->has_alpha, 1);
}

TEST_F(DisplayCommands, CropAndExtendFromTheTopLeft) {
  // Blue byte x * 16 + y, alpha 0x80: pixel (3, 1) has blue 49.
  add_png("grad.png", 4, 3, [](int x, int y) { return 0x80000000u | uint32_t(x * 16 + y); });
  set({text(0, "g"), num(8, 1), text(9, "grad.png"), num(6, 6), num(7, 2)});
  DisplayObject* g = object("W0/g");
  // Loaded at 4 x 3 and resized to 6 x 2. Row 2 is cut off, and columns 4 and 5 are added as
  // opaque black.
  ASSERT_EQ(g->width, 6);
  ASSERT_EQ(g->height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* p = g->pixel_at(x, y);
      if (x < 4) {
        EXPECT_EQ(p[0], x * 16 + y);
        EXPECT_EQ(p[3], 0x80);
      } else {
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
        EXPECT_EQ(p[3], 255);
      }
    }
}

TEST_F(DisplayCommands, UnchangedValuesMarkNothingAndChangedOnesMarkTheirPlace) {
  set({text(0, "img"), num(8, 1), text(9, "red.png"), num(4, 10), num(5, 5), num(3, 128), num(17, 1), num(13, 200),
       num(16, 30), num(2, 1)});
  set({text(0, "box/"), num(8, 1), num(6, 10), num(7, 10), num(4, 3)});
  frame();
  // Each entry rewrites a value with what the object already holds, or applies an operator that
  // leaves it as it is: adding 0, operator 3 with 1 on opacity 128, or dividing by 0. In the
  // two-record case only the last record counts, and 10 / 0 leaves x at 10.
  const std::vector<std::vector<Arg>> unchanged = {
      {text(0, "img"), num(4, 10)},          {text(0, "img"), num(4, 0, 1)},
      {text(0, "img"), num(5, 5)},           {text(0, "img"), num(3, 128)},
      {text(0, "img"), num(3, 1, 3)},        {text(0, "img"), num(17, 1)},
      {text(0, "img"), num(13, 200)},        {text(0, "img"), num(16, 30)},
      {text(0, "img"), num(2, 1)},           {text(0, "img"), num(8, 1)},
      {text(0, "img"), num(18, 0)},          {text(0, "img"), text(14, "")},
      {text(0, "box/"), num(4, 3)},          {text(0, "img"), num(4, 5, 4), num(4, 0, 4)},
      {text(0, "missing")},                  // only the lookup: nothing exists, nothing marked
  };
  for (const auto& args : unchanged) {
    set(args);
    // The last argument's id names the failing case.
    EXPECT_TRUE(nothing_marked()) << "argument " << int(args.back().id);
  }
  // A move marks the old and the new place.
  set({text(0, "img"), num(4, 30)});
  // A move from x 10 to x 30 marks two slots: the old place from 10 and the new place from 30. The
  // new place ends at 30 + 8 - 1 = 37 because red.png is 8 wide.
  ASSERT_TRUE(screen().changed);
  EXPECT_EQ(screen().dirty.count, 2u);
  EXPECT_EQ(screen().dirty.slots[0].left, 10);
  EXPECT_EQ(screen().dirty.slots[1].left, 30);
  EXPECT_EQ(screen().dirty.slots[1].right, 37);
}

TEST_F(DisplayCommands, OperatorsWrapAndClampWhereTheyAreStored) {
  // A table without range classes lets any value reach the handler.
  for (auto& r : engine.scripts->commands[kSet].range_classes) r = 0;
  set({text(0, "img"), num(8, 1), text(9, "red.png"), num(4, INT64_MIN)});
  set({text(0, "img"), num(4, -1, 4)});  // INT64_MIN / -1
  // INT64_MIN / -1 is left as it is rather than trapping.
  EXPECT_EQ(object("W0/img")->x, INT64_MIN);
  set({text(0, "img"), num(4, -1, 3)});
  // Operator 3 with -1 keeps INT64_MIN too.
  EXPECT_EQ(object("W0/img")->x, INT64_MIN);
  set({text(0, "img"), num(5, INT64_MAX), num(5, 1, 1)});  // only the last record of an id counts
  set({text(0, "img"), num(5, 1, 1)});
  // Adding 1 past INT64_MAX does not stop the script.
  EXPECT_FALSE(engine.stop);

  struct Case {
    Arg arg;
    int16_t DisplayObject::*field;
    int expected;
  };
  // Opacity and transition progress are clamped to 0 to 256. Adding INT64_MAX to 128 gives 256,
  // and subtracting it gives 0.
  const Case cases[] = {
      {num(3, 1000), &DisplayObject::opacity, 256},          {num(3, -5), &DisplayObject::opacity, 0},
      {num(3, INT64_MAX, 1), &DisplayObject::opacity, 256},  {num(3, INT64_MAX, 2), &DisplayObject::opacity, 0},
      {num(13, 999), &DisplayObject::transition_progress, 256},
      {num(13, -3, 3), &DisplayObject::transition_progress, 0},
  };
  for (const Case& c : cases) {
    set({text(0, "img"), c.arg});
    EXPECT_EQ(object("W0/img")->*c.field, c.expected) << int(c.arg.id) << " op " << int(c.arg.op);
  }
  set({text(0, "img"), num(17, 0x1FF)});
  // 0x1FF is clamped to the top blend mode, 18.
  EXPECT_EQ(object("W0/img")->blend_mode, 18);
  set({text(0, "img"), num(16, 0x12345)});
  // Softness keeps the low 16 bits: 0x12345 becomes 0x2345.
  EXPECT_EQ(object("W0/img")->transition_softness, 0x2345);
  frame();  // draws with the clamped values
  EXPECT_FALSE(any_error());

  // A zero divisor, or an operator code outside those handled, returns the value unchanged. Adding
  // 1 to INT64_MAX wraps to INT64_MIN.
  EXPECT_EQ(apply_operator(5, 4, 0), 5);
  EXPECT_EQ(apply_operator(5, 7, 9), 5);
  EXPECT_EQ(apply_operator(INT64_MAX, 1, 1), INT64_MIN);
  EXPECT_EQ(apply_operator_clamped(100, 4, 0, 0, 256), 100);
  // Operator 3 with -1 turns 100 into -100, which is clamped to the lower bound 0.
  EXPECT_EQ(apply_operator_clamped(100, 3, -1, 0, 256), 0);
}

TEST_F(DisplayCommands, ContainerSizeIsLimited) {
  set({text(0, "box/"), num(8, 1), num(6, 8193), num(7, 10)});
  // With range classes in place, 8193 is refused before the handler runs.
  EXPECT_TRUE(reported(101000));
  EXPECT_EQ(node("W0/box"), nullptr);
  // Without range classes, the handler itself refuses width 0 and accepts the limit of 8192.
  for (auto& r : engine.scripts->commands[kSet].range_classes) r = 0;
  engine.error_report->numbers.clear();
  set({text(0, "box/"), num(8, 1), num(6, 0), num(7, 10)});
  EXPECT_TRUE(reported(101000));
  EXPECT_EQ(node("W0/box"), nullptr);
  set({text(0, "box/"), num(8, 1), num(6, 8192), num(7, 2)});
  ASSERT_NE(object("W0/box"), nullptr);
  EXPECT_EQ(object("W0/box")->width, 8192);
}

TEST_F(DisplayCommands, DeleteRemovesSubtreesAndForgetsMissingNames) {
  set({text(0, "box/"), num(8, 1), num(6, 10), num(7, 10), num(4, 5)});
  set({text(0, "box/inner/"), num(8, 1), num(6, 4), num(7, 4)});
  set({text(0, "box/inner/img"), num(8, 1), text(9, "red.png")});
  frame();
  // A missing name is neither an error nor a change mark.
  run(kDelete, {text(0, "nothing")});
  EXPECT_FALSE(any_error());
  EXPECT_TRUE(nothing_marked());
  run(kDelete, {text(0, "box/")});
  EXPECT_EQ(node("W0/box"), nullptr);
  EXPECT_EQ(node("W0")->first_child, nullptr);
  // Deleting the subtree leaves one slot covering the box's old columns: 5 to 5 + 10 - 1 = 14.
  ASSERT_EQ(screen().dirty.count, 1u);
  EXPECT_EQ(screen().dirty.slots[0].left, 5);
  EXPECT_EQ(screen().dirty.slots[0].right, 14);

  // Deleting the window path drops screen 0 without an error.
  run(kDelete, {text(0, ":W0/")});
  EXPECT_EQ(engine.display->screens[0], nullptr);
  EXPECT_FALSE(any_error());
}

TEST_F(DisplayCommands, QueriesAnswerTheFirstPresentSelector) {
  add_png("dots.png", 5, 4, [](int x, int y) { return (x == 1 && y == 2) || (x == 3 && y == 1) ? 0xFF102030u : 0u; });
  set({text(0, "d"), num(8, 4), text(9, "dots.png"), num(4, 7), num(5, 9), num(3, 200), num(17, 5), text(14, "tm"),
       num(15, 2)});
  // Image d is 5 x 4 at (7, 9) with two opaque dots, at (1, 2) and (3, 1). Selector 3 answers even
  // when it follows selector 4, so the lowest id present wins, not the first record. Selector 22
  // returns the RGB of an object pixel, or -1 outside the 5-wide image. The selector-23 answers
  // come from the dots' bounds, and item 9 gives 0.
  struct Case {
    std::vector<Arg> args;
    int64_t expected;
  };
  const Case cases[] = {
      {{num(2, 1)}, 1},           {{num(3, 1)}, 1},           {{num(4, 1), num(3, 1)}, 1}, {{num(4, 1)}, 200},
      {{num(9, 1)}, 256},         {{num(11, 1)}, 0},          {{num(5, 1)}, 7},
      {{num(6, 1)}, 9},           {{num(7, 1)}, 4},           {{num(12, 1)}, 5},
      {{num(13, 1)}, 0},          {{num(14, 1)}, 1},          {{num(15, 1)}, 5},
      {{num(16, 1)}, 4},          {{num(17, 1)}, 0},          {{num(18, 1)}, 0},
      {{num(22, 1), num(25, 1), num(26, 2)}, 0x102030},       {{num(22, 1), num(25, 5), num(26, 0)}, -1},
      {{num(23, 1), num(25, 1)}, 1}, {{num(23, 1), num(25, 2)}, 2}, {{num(23, 1), num(25, 3)}, 1},
      {{num(23, 1), num(25, 4)}, 3}, {{num(23, 1), num(25, 9)}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Arg> args = c.args;
    args.insert(args.begin(), text(0, "d"));
    // Reset each time so a case that stores nothing would show as 77.
    engine.variables[kInt].integers[0] = 77;
    EXPECT_EQ(query(args), c.expected) << "selector " << int(c.args[0].id);
  }
  // The text answer combines the text of argument 14 with the number of argument 15.
  run(kQuery, {text(0, "d"), num(10, 1), var(24, kText)});
  EXPECT_EQ(engine.variables[kText].texts[0], "tm.2");
  // An integer answer stored into a real variable arrives as 5.0.
  run(kQuery, {text(0, "d"), num(15, 1), var(24, kReal)});
  EXPECT_EQ(engine.variables[kReal].reals[0], 5.0);
  engine.variables[kInt].integers[0] = 77;
  EXPECT_EQ(query({text(0, "d")}), 77);  // no selector: nothing stored

  // A missing object resets the variable whatever was asked.
  EXPECT_EQ(query({text(0, "gone"), num(15, 1)}), 0);
  run(kQuery, {text(0, "gone"), num(15, 1), var(24, kText)});
  EXPECT_EQ(engine.variables[kText].texts[0], "");
  run(kQuery, {text(0, "gone"), num(15, 1), var(24, kReal)});
  EXPECT_EQ(engine.variables[kReal].reals[0], 0.0);
  EXPECT_FALSE(any_error());

  // A fully transparent image has no bounds.
  add_solid_png("clear.png", 3, 3, 0);
  set({text(0, "c"), num(8, 1), text(9, "clear.png")});
  // The bounds query answers -1 when no pixel is opaque.
  EXPECT_EQ(query({text(0, "c"), num(23, 1), num(25, 1)}), -1);
}

TEST_F(DisplayCommands, WindowPointQueriesSeeOnlyTheVisiblePart) {
  // box at (50, 40) of size 10 x 10 sticks out of the 64 x 48 screen; the image inside it
  // at (-2, 3) sticks out of the box on the left.
  add_png("g.png", 6, 6, [](int x, int y) { return 0x80000000u | uint32_t(x << 8 | y); });
  set({text(0, "box/"), num(8, 1), num(6, 10), num(7, 10), num(4, 50), num(5, 40)});
  set({text(0, "box/g"), num(8, 1), text(9, "g.png"), num(4, -2), num(5, 3)});
  struct Case {
    int64_t x, y;
    int64_t colour;
  };
  const Case cases[] = {
      {50, 43, 0x0200},  // object pixel (2, 0): the box's left edge
      {49, 43, -1},      // object pixel (1, 0): cut off by the box
      {53, 47, 0x0504},  // the screen's last row
      {53, 48, -1},      // below the window
      {-1, 43, -1},
      {51, 42, -1},      // above the object, inside the box
  };
  // Window point (wx, wy) maps to object pixel (wx - 48, wy - 43), since the box is at (50, 40)
  // and g is at (-2, 3). So (50, 43) is pixel (2, 0), giving 0x0200. Points outside the box or the
  // 64 x 48 window answer -1.
  for (const Case& c : cases) {
    EXPECT_EQ(query({text(0, "box/g"), num(19, 1), num(25, c.x), num(26, c.y)}), c.colour) << c.x << "," << c.y;
  }
  // Selector 20 gives the alpha byte. Selector 21 gives the whole pixel as a sign-extended 32-bit
  // value.
  EXPECT_EQ(query({text(0, "box/g"), num(20, 1), num(25, 50), num(26, 43)}), 0x80);
  EXPECT_EQ(query({text(0, "box/g"), num(21, 1), num(25, 50), num(26, 43)}), int64_t(int32_t(0x80000200u)));
  // With no point given, the mouse position is used: (51, 44) maps to pixel (3, 1), giving 0x0301.
  engine.host->mouse_x[0] = 51;
  engine.host->mouse_y[0] = 44;
  EXPECT_EQ(query({text(0, "box/g"), num(19, 1)}), 0x0301);
}

TEST_F(DisplayCommands, EffectCommonPartCreatesDestinationsAndMarksTheTarget) {
  // A missing source creates no destination and reports nothing.
  run(kEffect, {text(0, "nothing"), text(2, "d")});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(node("W0/d"), nullptr);

  set({text(0, "box/"), num(8, 1), num(6, 10), num(7, 10)});
  set({text(0, "box/img"), num(8, 1), text(9, "red.png")});
  frame();
  // The destination gets the number suffix ("d.2") and order key 1, and the second name "s" is
  // created too.
  run(kEffect, {text(0, "box/"), text(2, "d"), num(3, 2), text(4, "s")});
  EXPECT_FALSE(any_error());
  ASSERT_NE(node("W0/d.2"), nullptr);
  EXPECT_EQ(node("W0/d.2")->order_key, 1);
  ASSERT_NE(node("W0/s"), nullptr);
  // The source container is composed for the effect and flagged as modified. Its pixel (0, 0)
  // holds red.png's 0xFF red byte.
  EXPECT_EQ(object("W0/box")->pixels_modified, 1);
  // The container was composed for the operation: its pixels hold the image.
  EXPECT_EQ(object("W0/box")->pixel_at(0, 0)[2], 0xFF);
}

}  // namespace
}  // namespace mv::test
