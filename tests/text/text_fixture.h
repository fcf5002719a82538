#pragma once
// A fresh engine drawing with the synthetic font (or another font source), and a target image
// object whose pixels tests read as 0xAARRGGBB.
#include <gtest/gtest.h>

#include <string>

#include "graphics/display_tree.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/font_source.h"
#include "text/font_list.h"
#include "text/glyph_renderer.h"
#include "support/reports.h"
#include "text/text_state.h"

namespace mv::test {

class TextFixture : public ::testing::Test {
 protected:
  TextFixture() {
    use_source(&synthetic);
    EXPECT_EQ(create_startup_display_tree(engine, 64, 48), 0);
  }

  // Draws with another font source from now on (the font list is built anew).
  void use_source(FontSource* source) {
    engine.platform.fonts = source;
    enumerate_fonts(engine);
  }

  bool reported(uint32_t number) const { return test::reported(engine, number); }

  // Selects the font with this CP932 name; fails the test when it is not listed.
  void use_font(const std::string& name) { ASSERT_TRUE(select_font_by_name(text_state(engine).fonts, name)) << name; }

  // An image object of width x height under W0 filled with one 0xAARRGGBB value.
  DisplayObject& make_target(int32_t width, int32_t height, uint32_t fill = 0, const std::string& name = "target") {
    DisplayObject* o = create_image_object(engine, "W0/" + name, 1);
    EXPECT_NE(o, nullptr);
    EXPECT_TRUE(allocate_pixels(*o, width, height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) set_pixel(*o, x, y, fill);
    return *o;
  }
  static void set_pixel(DisplayObject& o, int32_t x, int32_t y, uint32_t argb) {
    uint8_t* p = o.pixel_at(x, y);
    p[0] = uint8_t(argb), p[1] = uint8_t(argb >> 8), p[2] = uint8_t(argb >> 16), p[3] = uint8_t(argb >> 24);
  }
  static uint32_t pixel(DisplayObject& o, int32_t x, int32_t y) {
    const uint8_t* p = o.pixel_at(x, y);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Rows of the target's alpha as text: '.' for 0, '#' for 255, '+' between.
  static std::string alpha_picture(DisplayObject& o, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    std::string s;
    for (int32_t y = y0; y < y0 + h; ++y) {
      for (int32_t x = x0; x < x0 + w; ++x) {
        uint8_t a = o.pixel_at(x, y)[3];
        s += a == 0 ? '.' : a == 255 ? '#' : '+';
      }
      s += '\n';
    }
    return s;
  }

  SyntheticFontSource synthetic;
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
};

// CP932 names of the synthetic families as the font list shows them.
inline const std::string kSyntheticMono = "\x83\x56\x83\x93\x83\x5a\x93\x99\x95\x9d";  // シンセ等幅
inline const std::string kSyntheticSans = "Synthetic Sans";

}  // namespace mv::test
