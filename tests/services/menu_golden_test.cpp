// The classic menu look drawn with the pinned IPA fonts, compared pixel for pixel with pictures
// in tests/services/golden/ (MV_UPDATE_GOLDEN=1 writes them anew): the bar, and a dropdown
// with a check mark, a disabled item, a separator, a submenu arrow and the highlight.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/screenshot.h"
#include "platform/text_codec.h"
#include "services/menu_drawing.h"
#include "support/golden_png.h"
#include "text/real_font_files.h"
#include "text/text_program.h"

namespace mv::test {
namespace {

// The caption is converted from UTF-8 to CP932, the encoding the menu code is given. An empty
// caption makes a separator, which is always disabled. A submenu of -1 means the item opens
// nothing.
MenuItem item(const char* utf8, uint32_t id, bool enabled = true, bool marked = false, int submenu = -1) {
  MenuItem i;
  i.caption = utf8_to_cp932(utf8);
  i.id = id;
  i.separator = i.caption.empty();
  i.enabled = enabled && !i.separator;
  i.marked = marked;
  i.submenu = submenu;
  return i;
}

// Menu 0 is the bar. Its "Help" title is disabled, and both its other titles open submenus. Menu 1
// holds every item state the golden picture shows, and its item "最近のファイル" opens menu 2.
MenuModel sample() {
  MenuModel m;
  m.menus.resize(3);
  m.menus[0].items = {item("ファイル", 0, true, false, 1), item("表示", 0, true, false, 2), item("Help", 9, false)};
  m.menus[1].items = {item("開く...", 1), item("保存", 2, false), item("", 0), item("全画面", 3, true, true),
                      item("最近のファイル", 0, true, false, 2), item("終了", 4)};
  m.menus[2].items = {item("一", 5)};
  return m;
}

// The PNG is compared with the file named after `name` under the golden folder in the source tree.
void check_golden(const DisplayObject& picture, const std::string& name) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(encode_png(picture, false, png));
  check_golden_png(png, std::string(MV_SOURCE_ROOT) + "/tests/services/golden/" + name + ".png", name);
}

class MenuGolden : public ::testing::Test {
 protected:
  // The test is skipped, not failed, when the pinned fonts are absent. `pinned_fonts` names the
  // missing files in `missing`.
  void SetUp() override {
    fonts = pinned_fonts(missing);
    if (!fonts) GTEST_SKIP() << "font files not installed: " << missing;
    // The engine is built with the pinned fonts, so text is measured and drawn with them. The
    // script only waits.
    program = std::make_unique<TextProgram>("SYSTEM_START:\n    wait frames = 100\n", fonts.get());
    ASSERT_TRUE(allocate_pixels(picture, 240, 150));
    // Channel 0 rises with y (120 to 194) and channel 2 with x (0 to 119), with alpha opaque. On
    // this uneven background, any pixel the drawing touches or skips shows up.
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) {
        uint8_t* p = picture.pixel_at(x, y);
        p[0] = uint8_t(120 + y / 2), p[1] = 60, p[2] = uint8_t(x / 2), p[3] = 255;
      }
  }
  std::string missing;
  std::unique_ptr<FontSource> fonts;
  std::unique_ptr<TextProgram> program;
  DisplayObject picture;
  MenuModel model = sample();
};

TEST_F(MenuGolden, Bar) {
  Engine& engine = program->engine;
  draw_menu_bar(engine, picture, model.menus[0], menu_metrics(engine), -1);
  check_golden(picture, "menu_bar");
}

TEST_F(MenuGolden, OpenDropdown) {
  Engine& engine = program->engine;
  // The tracker is sized to the picture so panels are placed as they would be on screen. Hovering
  // 4 pixels inside the first item highlights "開く...", which has no submenu, so only one panel
  // stays open.
  MenuTracker tracker(model, menu_metrics(engine), picture.width, picture.height);
  tracker.open_bar(0);
  ASSERT_EQ(tracker.panels().size(), 1u);
  const ControlRect open = tracker.panels()[0].items.at(0);
  tracker.handle({MenuInputKind::pointer_move, open.x + 4, open.y + 4});
  draw_open_menus(engine, picture, tracker);
  check_golden(picture, "menu_dropdown");
}

}  // namespace
}  // namespace mv::test
