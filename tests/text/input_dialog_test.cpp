// The input dialog: its edit box as a model (byte limit, double-byte characters kept whole, the
// caret, paste, the IME), its modal loop under injected window events, and its picture with the
// pinned fonts compared with a stored one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "graphics/display_object.h"
#include "graphics/image_decoding.h"
#include "graphics/screenshot.h"
#include "graphics/golden_files.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "platform/text_codec.h"
#include "real_font_files.h"
#include "services/input_dialog.h"
#include "services/input_dialog_view.h"
#include "services/line_editing.h"
#include "text_program.h"

namespace mv::test {
namespace {

const std::string kA = "\x82\xA0";       // あ
const std::string kSmallA = "\x82\x9F";  // ぁ: its trail byte lies in the lead byte range

TEST(LineEditing, TheLimitKeepsDoubleByteCharactersWhole) {
  LineEditor e("", 5);
  EXPECT_EQ(e.insert("ab" + kA + kA), 4u);  // the second あ would need 6 bytes
  EXPECT_EQ(e.text(), "ab" + kA);
  EXPECT_EQ(e.insert("cd"), 1u);
  EXPECT_EQ(e.text(), "ab" + kA + "c");
  EXPECT_EQ(e.insert(kA), 0u);

  // No limit given: the answer's 4095 bytes; a preset text is cut there on a boundary too.
  LineEditor full(std::string(4094, 'x') + kA, 0);
  EXPECT_EQ(full.text().size(), 4094u);
  EXPECT_EQ(full.insert(kA), 0u);
  EXPECT_EQ(full.insert("yz"), 1u);
  EXPECT_EQ(full.text().size(), kInputAnswerBytes);
  EXPECT_EQ(LineEditor("", 100000).limit(), kInputAnswerBytes);

  // A preset text may pass the typing limit, as a preset edit box does; typing adds nothing.
  LineEditor preset("abcdef", 3);
  EXPECT_EQ(preset.text(), "abcdef");
  EXPECT_EQ(preset.insert("g"), 0u);
}

TEST(LineEditing, CaretAndErasingStepOverWholeCharacters) {
  LineEditor e(kSmallA + kSmallA + "b", 0);
  e.left();
  EXPECT_EQ(e.caret(), 4u);
  e.left();
  EXPECT_EQ(e.caret(), 2u);  // not 3: the byte before is a trail byte
  e.backspace();
  EXPECT_EQ(e.text(), kSmallA + "b");
  EXPECT_EQ(e.caret(), 0u);
  e.erase_forward();
  EXPECT_EQ(e.text(), "b");
  e.end();
  e.right();
  EXPECT_EQ(e.caret(), 1u);
  e.home();
  e.insert(kA);
  EXPECT_EQ(e.text(), kA + "b");
  EXPECT_EQ(e.caret(), 2u);
}

TEST(LineEditing, PasteGivesItsFirstLineAndNoControlBytes) {
  LineEditor e("", 0);
  e.insert("a\tb\r\nsecond line");
  EXPECT_EQ(e.text(), "ab");
  e.insert(std::string("c") + "\x82");  // half a character at the end of a paste is dropped
  EXPECT_EQ(e.text(), "abc");
}

// Window 0 of a headless run made a window on the engine's headless window system, as a
// windowed run has it; null when that failed.
HeadlessWindowSystem* give_window(Engine& engine) {
  if (!create_engine_window(engine, 0)) return nullptr;
  show_engine_window(engine, 0);
  attach_window_screens(engine);
  return dynamic_cast<HeadlessWindowSystem*>(&window_system(engine));
}

// A headless engine with a window 0, the dialog's owner.
struct DialogEngine {
  explicit DialogEngine(FontSource* fonts = nullptr) : program(kScript, fonts) {
    windows = give_window(program.engine);
    program.frames(2);
    handle = windows_state(program.engine).windows[0].handle;
  }
  void push(WindowEventKind kind, int vk = 0, const std::string& text = "") {
    WindowEvent e;
    e.kind = kind;
    e.window = handle;
    e.virtual_key = vk;
    e.text = text;
    windows->push_event(e);
  }
  static constexpr const char* kScript = R"(
SYSTEM_START:
    wait frames = 100000
)";
  TextProgram program;
  HeadlessWindowSystem* windows = nullptr;
  WindowHandle handle = 0;
};

TEST(InputDialogLoop, EscapeIsIgnoredTheImeCommitsAndEnterEnds) {
  DialogEngine d;
  ASSERT_TRUE(d.program.started);
  ASSERT_NE(d.windows, nullptr);
  ASSERT_NE(d.handle, 0u);
  input_dialog_state(d.program.engine).paste_text = [] { return std::string("P\r\nQ"); };
  d.push(WindowEventKind::key_down, 0x1B);                      // Escape: nothing
  d.push(WindowEventKind::text_composition, 0, kA);            // composing
  d.push(WindowEventKind::key_down, 0x0D);                      // Enter belongs to the IME now
  d.push(WindowEventKind::text_input, 0, kA + kA);              // committed
  d.push(WindowEventKind::close_request);                       // the close box does nothing
  d.windows->set_key(0x11, true);
  d.push(WindowEventKind::key_down, 0x56);                      // Ctrl+V
  d.push(WindowEventKind::key_down, 0x0D);
  InputDialogRequest request;
  request.default_text = "x";
  request.limit = 6;
  std::optional<std::string> answer = run_input_dialog(d.program.engine, request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "x" + kA + kA + "P");
  EXPECT_EQ(d.windows->text_input_window(), 0u);  // text input is off again
  EXPECT_FALSE(d.program.engine.stop);
}

TEST(InputDialogLoop, OkByThePointerAndEndedByQuit) {
  DialogEngine d;
  ASSERT_NE(d.handle, 0u);
  InputDialogLayout layout;
  {
    DialogFontScope scope(d.program.engine);
    layout = layout_input_dialog(scope.font(), 320, 240);
  }
  d.windows->set_pointer(d.handle, layout.ok.x + 2, layout.ok.y + 2);
  d.push(WindowEventKind::mouse_button_down, 2);  // the right button presses nothing
  d.push(WindowEventKind::mouse_button_down, 1);
  InputDialogRequest request;
  request.default_text = "keep";
  EXPECT_EQ(run_input_dialog(d.program.engine, request), std::optional<std::string>("keep"));

  d.push(WindowEventKind::text_input, 0, "typed");
  d.push(WindowEventKind::quit);
  EXPECT_EQ(run_input_dialog(d.program.engine, request), std::nullopt);
  EXPECT_TRUE(d.program.engine.stop);
}

TEST(InputDialogLoop, CommandSixStoresTheTextAndTheAnswer) {
  TextProgram p(R"(
global text name = "none"
global int ok = 0
global real real_ok = 0.0
SYSTEM_START:
    message_box input_dialog = 1, caption = "c", message = "m", default_text = "ab", max_length = 3, input = name, answer = ok
    message_box input_dialog = 1, answer = real_ok
    wait frames = 100000
)");
  HeadlessWindowSystem* windows = give_window(p.engine);
  ASSERT_NE(windows, nullptr);
  WindowEvent e;
  e.window = windows_state(p.engine).windows[0].handle;
  for (auto [kind, vk, text] : {std::tuple{WindowEventKind::text_input, 0, std::string("cd")},
                                std::tuple{WindowEventKind::key_down, 0x0D, std::string()},
                                std::tuple{WindowEventKind::key_down, 0x0D, std::string()}}) {
    e.kind = kind;
    e.virtual_key = vk;
    e.text = text;
    windows->push_event(e);
  }
  p.frames(3);
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.text(1000), "abc");
  EXPECT_EQ(p.integer(1001), 1);
  EXPECT_EQ(read_real_element(p.engine, 1002, 0), 1.0);
}

TEST(InputDialogPicture, JapaneseTextWithThePinnedFonts) {
  std::string missing;
  std::unique_ptr<FontSource> fonts = pinned_fonts(missing);
  if (!fonts) GTEST_SKIP() << "font files not installed: " << missing;
  DialogEngine d(fonts.get());
  Engine& engine = d.program.engine;
  DisplayObject picture;
  ASSERT_TRUE(allocate_pixels(picture, 320, 240));
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) std::memcpy(picture.pixel_at(x, y), "\xA5\x6E\x3A\xFF", 4);
  LineEditor editor(utf8_to_cp932("山田太郎"), 0);
  editor.set_composition(utf8_to_cp932("です"));
  const std::string caption = utf8_to_cp932("名前の入力");
  const std::string message = utf8_to_cp932("お名前を入力してください。\r\n（全角8文字まで）");
  {
    DialogFontScope scope(engine);
    draw_input_dialog(engine, scope.font(), layout_input_dialog(scope.font(), 320, 240), {caption, message}, editor,
                      picture);
  }
  std::vector<uint8_t> png, stored;
  ASSERT_TRUE(encode_png_rgb(picture, png));
  if (!read_or_update_golden("input_dialog_pinned_fonts", png, stored)) return;
  DecodedImage want;
  ASSERT_EQ(decode_png(stored.data(), stored.size(), want), 0u);
  ASSERT_EQ(want.width, 320);
  ASSERT_EQ(want.height, 240);
  int differing = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x)
      if (std::memcmp(want.row_from_top(y) + 4 * x, picture.pixel_at(x, y), 3) != 0 && ++differing <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " differs";
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace mv::test
