#pragma once
// The input dialog's look: laid out from its resource's dialog units with the base units of its
// font ("ＭＳ Ｐゴシック"), drawn in the classic style over a copy of window 0's picture with the
// engine's glyph renderer.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/control_rect.h"

namespace mv {

class Engine;
class LineEditor;
struct DisplayObject;

// The dialog font: its glyph size (10 points at 96 dots per inch) and base units (the average
// character width, half the size for a Japanese font, and the height).
struct DialogFont {
  int32_t size = 13;
  int32_t char_width = 6;
  int32_t char_height = 13;
};

// Everything in game coordinates of window 0.
struct InputDialogLayout {
  ControlRect frame;    // the whole dialog, border and caption bar included
  ControlRect caption;  // the caption bar
  ControlRect message, edit, ok;
};

// The resource: 155 x 84 units; the message at (7, 7) 141 x 24; the edit box at (7, 41) 141 x 14;
// OK at (51, 63) 50 x 14. A unit is char_width / 4 across and char_height / 8 down. The dialog
// is centred on the screen and shifted to keep its top-left corner on it.
InputDialogLayout layout_input_dialog(const DialogFont& font, int32_t screen_width, int32_t screen_height);

// Selects the dialog font for as long as it lives (the script's current font comes back after),
// and measures it.
class DialogFontScope {
 public:
  explicit DialogFontScope(Engine& engine);
  ~DialogFontScope();
  DialogFontScope(const DialogFontScope&) = delete;
  DialogFontScope& operator=(const DialogFontScope&) = delete;
  const DialogFont& font() const { return font_; }

 private:
  Engine& engine_;
  int32_t saved_;
  DialogFont font_;
};

struct InputDialogTexts {
  std::string_view caption;  // CP932
  std::string_view message;  // CP932
};

// Draws the dialog into `target` (a picture of window 0's size, pixels present). The edit box
// scrolls so that the caret shows; an IME composition is drawn underlined at the caret.
void draw_input_dialog(Engine& engine, const DialogFont& font, const InputDialogLayout& layout,
                       const InputDialogTexts& texts, const LineEditor& editor, DisplayObject& target);

// Where the caret is drawn (for the IME's candidate window).
ControlRect input_caret_rect(Engine& engine, const DialogFont& font, const InputDialogLayout& layout,
                            const LineEditor& editor);

}  // namespace mv
