// Short scripts drawing messages, composed headless and compared pixel for pixel with pictures
// kept in tests/text/golden/: once with the synthetic font and once with the pinned real fonts.
// MV_UPDATE_GOLDEN=1 writes the pictures anew instead of comparing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/screenshot.h"
#include "real_font_files.h"
#include "support/golden_png.h"
#include "text_program.h"

namespace mv::test {
namespace {

// The later styles name only the fields they change, and the final wait keeps the script running
// so the capture shows every message still on screen.
const char kScript[] = R"(
SYSTEM_START:
    set_display_object name = "box", priority = 1, image = "window.png", x = 10, y = 10
    set_display_object name = "box2", priority = 2, image = "window.png", x = 10, y = 90
    set_message_window target = "box", auto_click = 0, auto_page = 0
    set_text_style font_name = "ＭＳ ゴシック", size = 16, colour = 0xFFE080
    say "あいう、ABC「たとえば」！？ qy"
    set_text_style font_name = "DejaVu Sans", size = 20, bold = 1, colour = 0x80C0FF
    say "Bold 漢字 Wg"
    set_message_window target = "box2", page = 1
    set_text_style bold = 0, smooth = 0, size = 18, colour = 0xFFFFFF
    say "一倍 sharp 1x"
    set_text_style smooth = 1, blend = 1, colour = 0xFF8080
    say "重ねる blend"
    wait frames = 1000
)";

// Pictures sit beside the test sources under MV_SOURCE_ROOT, one PNG per name, so each font source
// keeps its own file.
std::string golden_path(const std::string& name) {
  return std::string(MV_SOURCE_ROOT) + "/tests/text/golden/" + name + ".png";
}

// Encodes the composed screen to PNG and passes it to check_golden_png; a failed encode ends only
// this helper, through ASSERT_TRUE.
void check_golden(Engine& engine, const std::string& name) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(encode_screen_png(engine, png));
  check_golden_png(png, golden_path(name), name);
}

TEST(GoldenText, MessagesWithTheSyntheticFont) {
  TextProgram p(kScript);
  // Ten frames let the script create both boxes and show its messages before the picture is taken.
  p.frames(10);
  // After a script error the picture would mean nothing, so no comparison is made.
  ASSERT_TRUE(p.errors().empty());
  check_golden(p.engine, "synthetic_messages");
}

TEST(GoldenText, MessagesWithThePinnedFonts) {
  std::string missing;
  std::unique_ptr<FontSource> fonts = pinned_fonts(missing);
  // A null source means the pinned font files are absent; missing then names them, and the test is
  // skipped rather than failed.
  if (!fonts) GTEST_SKIP() << "font files not installed: " << missing;
  TextProgram p(kScript, fonts.get());
  p.frames(10);
  ASSERT_TRUE(p.errors().empty());
  check_golden(p.engine, "pinned_font_messages");
}

// Text drawn into a picture by apply_image_effect, with the message display's current style.
const char kEffectScript[] = R"(
SYSTEM_START:
    set_display_object name = "box", priority = 1, image = "window.png", x = 6, y = 8
    set_text_style font_name = "DejaVu Sans", size = 20, colour = 0xFFE080
    apply_image_effect name = "box", draw_text = 1, text = "Effect Wg", x1 = 4, y1 = 6
    set_text_style font_name = "ＭＳ ゴシック", size = 16, smooth = 0, colour = 0x80C0FF
    apply_image_effect name = "box", draw_text = 1, text = "漢字 1x", x1 = 4, y1 = 34
    wait frames = 1000
)";

TEST(GoldenText, TextDrawnByTheImageEffectWithThePinnedFonts) {
  std::string missing;
  std::unique_ptr<FontSource> fonts = pinned_fonts(missing);
  if (!fonts) GTEST_SKIP() << "font files not installed: " << missing;
  TextProgram p(kEffectScript, fonts.get());
  // Only two frames are run, as this script shows no messages and draws its text with the effect
  // commands.
  p.frames(2);
  ASSERT_TRUE(p.errors().empty());
  check_golden(p.engine, "pinned_font_image_effect");
}

}  // namespace
}  // namespace mv::test
