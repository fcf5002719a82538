/*
 * Lays out the text-input dialog and paints it into a pixel buffer. layout_input_dialog turns
 * fixed dialog units into pixels using the font's base units. draw_input_dialog then paints the
 * frame, caption, wrapped message, edit box and OK button with fill and edge, and draws text glyph
 * by glyph with alpha blending. edit_view is shared by the drawing code and by input_caret_rect,
 * so the painted caret and the caret given to the IME agree. DialogFontScope switches the engine's
 * current font while it lives and restores the saved one when it is destroyed.
 */
#include "services/input_dialog_view.h"

#include <algorithm>

#include "common/cp932.h"
#include "graphics/display_object.h"
#include "platform/text_codec.h"
#include "services/line_editing.h"
#include "text/font_list.h"
#include "text/glyph_renderer.h"
#include "text/text_state.h"

namespace mv {
namespace {

// The classic colours.
constexpr uint32_t kFace = 0xD4D0C8, kHighlight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040;
// Colours are written as 0xRRGGBB. fill stores them as blue, green and red bytes, followed by an
// alpha of 255.
constexpr uint32_t kCaption = 0x0A246A, kWindow = 0xFFFFFF, kText = 0x000000;
// The distance in pixels from the frame's outside to its caption bar and client area.
constexpr int32_t kBorder = 3;

// Clipped to the target: a rectangle partly off the picture fills only the part that lies on it,
// and a zero or negative width or height fills nothing.
void fill(DisplayObject& target, const ControlRect& r, uint32_t colour) {
  const int32_t x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, target.width);
  const int32_t y0 = std::max(r.y, 0), y1 = std::min(r.y + r.height, target.height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* p = target.pixel_at(x, y);
      p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16), p[3] = 255;
    }
}

// A one-pixel edge: light on the top and left, dark on the bottom and right.
void edge(DisplayObject& target, const ControlRect& r, uint32_t light, uint32_t dark) {
  fill(target, {r.x, r.y, r.width, 1}, light);
  fill(target, {r.x, r.y, 1, r.height}, light);
  fill(target, {r.x, r.y + r.height - 1, r.width, 1}, dark);
  fill(target, {r.x + r.width - 1, r.y, 1, r.height}, dark);
}

// Shrinks the rectangle by `by` on every side, so a rectangle 10 wide inset by 3 is 4 wide.
ControlRect inset(const ControlRect& r, int32_t by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

const ReducedGlyph* glyph_of(Engine& engine, std::string_view ch, const DialogFont& font) {
  // text_width, draw_text and wrap all measure through this one lookup, so a character with no
  // glyph counts as zero wide in all three.
  return current_glyph(engine, ch, font.size, false, 1);
}

int32_t text_width(Engine& engine, std::string_view text, const DialogFont& font) {
  int32_t w = 0;
  for (size_t i = 0; i < text.size();) {
    // Steps one character at a time, so a double-byte character is looked up as a single glyph.
    const size_t n = char_length_at(text, i);
    if (const ReducedGlyph* g = glyph_of(engine, text.substr(i, n), font)) w += g->metrics.advance;
    i += n;
  }
  return w;
}

// Draws a line of text from (x, y), its glyphs cut at `clip`; returns the x after it.
int32_t draw_text(Engine& engine, DisplayObject& target, std::string_view text, int32_t x, int32_t y,
                  uint32_t colour, const DialogFont& font, const ControlRect& clip) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = char_length_at(text, i);
    const ReducedGlyph* g = glyph_of(engine, text.substr(i, n), font);
    i += n;
    if (!g) continue;
    const int32_t size = font.size;
    // A glyph's alpha is read as size x size bytes, row by row. The row bound stops early when the
    // alpha buffer is shorter than that.
    for (int32_t r = 0; r < size && size_t(r * size) < g->alpha.size(); ++r) {
      const int32_t py = y + r;
      if (py < clip.y || py >= clip.y + clip.height || py < 0 || py >= target.height) continue;
      for (int32_t c = 0; c < size; ++c) {
        const int32_t px = x + c;
        if (px < clip.x || px >= clip.x + clip.width || px < 0 || px >= target.width) continue;
        const uint32_t a = g->alpha[size_t(r) * size_t(size) + size_t(c)];
        if (!a) continue;
        uint8_t* p = target.pixel_at(px, py);
        for (int ch = 0; ch < 3; ++ch) {
          const uint32_t to = (colour >> (8 * ch)) & 0xFF;
          // Moves each colour channel toward the text colour by a / 255, with rounding, and leaves
          // the alpha byte as it is. With a = 128, a white channel of 255 and black text, the
          // result is (255 * 127 + 127) / 255 = 127.
          p[ch] = uint8_t((p[ch] * (255 - a) + to * a + 127) / 255);
        }
      }
    }
    x += g->metrics.advance;
  }
  return x;
}

// The message's lines: broken at line breaks and wherever the next character would pass `width`.
std::vector<std::string_view> wrap(Engine& engine, std::string_view text, int32_t width, const DialogFont& font) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  int32_t w = 0;
  while (i < text.size()) {
    const size_t n = char_length_at(text, i);
    // A CR LF pair counts as one break, and each break ends a line even when that line is empty,
    // so "a\n\nb" gives three lines.
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
      w = 0;
      continue;
    }
    const ReducedGlyph* g = glyph_of(engine, text.substr(i, n), font);
    const int32_t advance = g ? g->metrics.advance : 0;
    // The i > start test keeps at least one character on each line. A glyph wider than the message
    // box therefore gets a line of its own instead of producing endless empty lines.
    if (w + advance > width && i > start) {
      lines.push_back(text.substr(start, i - start));
      start = i;
      w = 0;
    }
    w += advance;
    i += n;
  }
  // The last line is pushed even when it is empty, so an empty message still gives one line and a
  // trailing break gives an empty last line.
  lines.push_back(text.substr(start));
  return lines;
}

void draw_centred(Engine& engine, DisplayObject& target, std::string_view text, const ControlRect& box,
                  const DialogFont& font) {
  const int32_t w = text_width(engine, text, font);
  // Centred both ways and clipped to the box. For text wider than the box, (box.width - w) / 2
  // goes negative and both ends are cut.
  draw_text(engine, target, text, box.x + (box.width - w) / 2, box.y + (box.height - font.size) / 2, kText, font, box);
}

// The edit box's inner area and how far its text is scrolled so the caret shows.
struct EditView {
  ControlRect inner;
  int32_t scroll = 0;
  int32_t caret_x = 0;  // from the text's start
};

EditView edit_view(Engine& engine, const DialogFont& font, const InputDialogLayout& layout, const LineEditor& editor) {
  EditView v;
  v.inner = inset(layout.edit, 3);
  // The caret is drawn after the composition, so the composition's width counts toward caret_x.
  v.caret_x = text_width(engine, std::string_view(editor.text()).substr(0, editor.caret()), font) +
              text_width(engine, editor.composition(), font);
  // Scrolls only as far as needed to keep the caret's column inside the box. With an inner width
  // of 100 and a caret_x of 130, scroll is 31 and the caret lands on the last column.
  v.scroll = std::max(0, v.caret_x - (v.inner.width - 1));
  return v;
}

}  // namespace

InputDialogLayout layout_input_dialog(const DialogFont& font, int32_t screen_width, int32_t screen_height) {
  // A dialog unit is a quarter of the character width across and an eighth of the character height
  // down. With char_width 6, the 155-unit frame is 155 * 6 / 4 = 232 pixels wide before the
  // border.
  auto across = [&](int32_t units) { return units * font.char_width / 4; };
  auto down = [&](int32_t units) { return units * font.char_height / 8; };
  // The caption bar is the character height plus 6 pixels. The caption rectangle below is one
  // pixel shorter, leaving a gap of frame colour under it.
  const int32_t caption_height = font.char_height + 6;
  InputDialogLayout l;
  l.frame.width = across(155) + 2 * kBorder;
  l.frame.height = down(84) + 2 * kBorder + caption_height;
  // Centred, but a dialog larger than the screen keeps its top-left corner at 0 rather than at a
  // negative position.
  l.frame.x = std::max(0, (screen_width - l.frame.width) / 2);
  l.frame.y = std::max(0, (screen_height - l.frame.height) / 2);
  l.caption = {l.frame.x + kBorder, l.frame.y + kBorder, l.frame.width - 2 * kBorder, caption_height - 1};
  const int32_t cx = l.frame.x + kBorder, cy = l.frame.y + kBorder + caption_height;
  auto place = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    return ControlRect{cx + across(x), cy + down(y), across(w), down(h)};
  };
  l.message = place(7, 7, 141, 24);
  l.edit = place(7, 41, 141, 14);
  l.ok = place(51, 63, 50, 14);
  return l;
}

DialogFontScope::DialogFontScope(Engine& engine) : engine_(engine) {
  FontList& fonts = text_state(engine).fonts;
  // Only the index of the current font is saved. The destructor writes it back, so the dialog font
  // stays selected for exactly the scope's lifetime.
  saved_ = fonts.current;
  select_font_by_name(fonts, utf8_to_cp932("ＭＳ Ｐゴシック"));
  // A Japanese font's average character is its half-width cell. Measuring letters here would
  // count the padding the renderer adds to variable-pitch advances and make the dialog too wide.
  font_.char_width = font_.size / 2;
}

DialogFontScope::~DialogFontScope() { text_state(engine_).fonts.current = saved_; }

void draw_input_dialog(Engine& engine, const DialogFont& font, const InputDialogLayout& layout,
                       const InputDialogTexts& texts, const LineEditor& editor, DisplayObject& target) {
  // With no pixels, nothing is drawn. run_input_dialog allocates the target before it calls this.
  if (!target.pixels) return;
  const ControlRect& f = layout.frame;
  fill(target, f, kFace);
  edge(target, f, kFace, kDark);
  // Two nested edges make the raised border: the outer one in face and dark colours, the inner one
  // in highlight and shadow.
  edge(target, inset(f, 1), kHighlight, kShadow);
  fill(target, layout.caption, kCaption);
  draw_text(engine, target, texts.caption, layout.caption.x + 3, layout.caption.y + (layout.caption.height - font.size) / 2,
            kHighlight, font, layout.caption);

  // The message, centred line by line.
  const std::vector<std::string_view> lines = wrap(engine, texts.message, layout.message.width, font);
  // Lines sit 2 pixels apart, and they are clipped to the message rectangle, so lines beyond its
  // height are cut off.
  const int32_t line_height = font.char_height + 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t w = text_width(engine, lines[i], font);
    draw_text(engine, target, lines[i], layout.message.x + (layout.message.width - w) / 2,
              layout.message.y + int32_t(i) * line_height, kText, font, layout.message);
  }

  // The edit box: sunken, white, the text scrolled to show the caret, the composition underlined.
  edge(target, layout.edit, kShadow, kHighlight);
  // Drawing the edges with the light and dark colours swapped gives the sunken look. The white
  // fill then covers everything inside the two edges.
  edge(target, inset(layout.edit, 1), kDark, kFace);
  const EditView v = edit_view(engine, font, layout, editor);
  fill(target, inset(layout.edit, 2), kWindow);
  const int32_t ty = v.inner.y + (v.inner.height - font.size) / 2;
  const std::string_view text = editor.text();
  // Drawing starts scroll pixels to the left of the inner box, so text before the visible part
  // falls outside the clip.
  int32_t x = v.inner.x - v.scroll;
  // The text is drawn in three parts: before the caret, the composition, and after the caret. This
  // places the composition inside the text at the caret without it being part of the text.
  x = draw_text(engine, target, text.substr(0, editor.caret()), x, ty, kText, font, v.inner);
  if (!editor.composition().empty()) {
    const int32_t start = x;
    x = draw_text(engine, target, editor.composition(), x, ty, kText, font, v.inner);
    const int32_t left = std::max(start, v.inner.x), right = std::min(x, v.inner.x + v.inner.width);
    // The underline sits one pixel row below the glyph cell and is clipped horizontally to the
    // inner box.
    if (right > left) fill(target, {left, ty + font.size, right - left, 1}, kText);
  }
  // The caret is a bar one pixel wide at the same x that input_caret_rect reports. It is drawn
  // before the rest of the text, so any glyph pixels after it can blend over it.
  fill(target, {v.inner.x + v.caret_x - v.scroll, ty, 1, font.size}, kText);
  draw_text(engine, target, text.substr(editor.caret()), x, ty, kText, font, v.inner);

  // OK, the default button: a black outline around the raised button.
  fill(target, layout.ok, kDark);
  const ControlRect button = inset(layout.ok, 1);
  fill(target, button, kFace);
  edge(target, button, kHighlight, kDark);
  edge(target, inset(button, 1), kHighlight, kShadow);
  draw_centred(engine, target, "OK", button, font);
}

ControlRect input_caret_rect(Engine& engine, const DialogFont& font, const InputDialogLayout& layout,
                            const LineEditor& editor) {
  const EditView v = edit_view(engine, font, layout, editor);
  // The rectangle spans the full inner height at the caret's on-screen x, as the window system's
  // start_text_input expects.
  return {v.inner.x + v.caret_x - v.scroll, v.inner.y, 1, v.inner.height};
}

}  // namespace mv
