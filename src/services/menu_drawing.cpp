/*
 * Paints menu bars and open menu panels pixel by pixel into a DisplayObject, using fixed colours,
 * one-pixel frames, small '#' patterns for check marks and arrows, and glyphs from the glyph
 * renderer. Each text measurement or draw selects the menu font through a MenuFont guard and puts
 * the script's font back afterwards. menu_metrics gives the tracker a width function built on the
 * same measuring, so layout and drawing agree on caption widths. draw_open_menus draws the bar
 * first and then the panels in the tracker's order, so each submenu lands on top of its parent.
 */
#include "services/menu_drawing.h"

#include <algorithm>
#include <string>

#include "common/cp932.h"
#include "graphics/display_object.h"
#include "host/engine_records.h"
#include "text/font_list.h"
#include "text/glyph_renderer.h"
#include "text/text_state.h"

namespace mv {

namespace {

constexpr uint32_t kFace = 0xD4D0C8, kLight = 0xFFFFFF, kShadow = 0x808080, kDarkShadow = 0x404040;
constexpr uint32_t kHighlight = 0x0A246A, kText = 0x000000, kHighlightText = 0xFFFFFF;

// "ＭＳ Ｐゴシック" in CP932.
const std::string kMenuFont = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// Selects the menu font for the glyph renderer while it lives; the script's font comes back.
class MenuFont {
 public:
  // The current font index is saved before selecting by name, so the destructor restores exactly
  // what the script had, whatever select_font_by_name did.
  explicit MenuFont(Engine& engine) : fonts_(text_state(engine).fonts), saved_(fonts_.current) {
    select_font_by_name(fonts_, kMenuFont);
  }
  ~MenuFont() { fonts_.current = saved_; }
  // Copying is deleted so that only one guard restores the saved font.
  MenuFont(const MenuFont&) = delete;
  MenuFont& operator=(const MenuFont&) = delete;

 private:
  FontList& fonts_;
  int32_t saved_;
};

// Walks the text one character at a time, taking each length from char_length_at, so a double-byte
// character reaches the renderer whole.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = char_length_at(text, i);
    f(text.substr(i, n));
    i += n;
  }
}

// Measures without drawing by summing each glyph's advance at `size`; the guard keeps the menu
// font selected for the whole string.
int32_t text_width(Engine& engine, std::string_view text, int32_t size) {
  MenuFont font(engine);
  int32_t w = 0;
  for_each_char(text, [&](std::string_view c) { w += render_glyph(engine, c, size, false, 0).advance; });
  return w;
}

void draw_text(Engine& engine, DisplayObject& target, std::string_view text, int32_t size, int32_t x, int32_t y,
               uint32_t colour) {
  MenuFont font(engine);
  // draw_glyph's result is added to x, so each character starts where the previous one ended.
  for_each_char(text, [&](std::string_view c) { x += draw_glyph(engine, c, colour, size, false, 0, x, y, 0, &target); });
}

// Pixels outside the target are skipped, so rectangles and lines may overhang it; the colour's
// lowest byte is stored first and the fourth byte is always 255.
void put(DisplayObject& t, int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  uint8_t* p = t.pixel_at(x, y);
  p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16), p[3] = 255;
}

// Half-open on the right and bottom: a zero or negative width or height fills nothing.
void fill(DisplayObject& t, const ControlRect& r, uint32_t colour) {
  for (int32_t y = r.y; y < r.y + r.height; ++y)
    for (int32_t x = r.x; x < r.x + r.width; ++x) put(t, x, y, colour);
}

// Both ends are inclusive, unlike fill.
void hline(DisplayObject& t, int32_t x0, int32_t x1, int32_t y, uint32_t colour) {
  for (int32_t x = x0; x <= x1; ++x) put(t, x, y, colour);
}
void vline(DisplayObject& t, int32_t x, int32_t y0, int32_t y1, uint32_t colour) {
  for (int32_t y = y0; y <= y1; ++y) put(t, x, y, colour);
}

// A frame one pixel wide: `top_left` on the top and left edges, `bottom_right` on the others.
void edge(DisplayObject& t, const ControlRect& r, uint32_t top_left, uint32_t bottom_right) {
  // The last column and row inside the rect: x 10 with width 4 gives right 13.
  const int32_t right = r.x + r.width - 1, bottom = r.y + r.height - 1;
  hline(t, r.x, right, r.y, top_left);
  vline(t, r.x, r.y, bottom, top_left);
  hline(t, r.x, right, bottom, bottom_right);
  vline(t, right, r.y, bottom, bottom_right);
}

// Shrinks on every side: width 100 inset by 1 becomes 98, starting one pixel further in.
ControlRect inset(const ControlRect& r, int32_t by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

// Each row string is read up to its terminating zero; only '#' plots, so other characters leave
// the background showing.
void draw_pattern(DisplayObject& t, const char* const* rows, int count, int32_t x, int32_t y, uint32_t colour) {
  for (int row = 0; row < count; ++row)
    for (int col = 0; rows[row][col]; ++col)
      if (rows[row][col] == '#') put(t, x + col, y + row, colour);
}

void draw_check(DisplayObject& t, int32_t x, int32_t y, uint32_t colour) {
  static const char* const kCheck[] = {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."};
  draw_pattern(t, kCheck, 7, x, y, colour);
}

void draw_arrow(DisplayObject& t, int32_t x, int32_t y, uint32_t colour) {
  static const char* const kArrow[] = {"#...", "##..", "###.", "####", "###.", "##..", "#..."};
  draw_pattern(t, kArrow, 7, x, y, colour);
}

void draw_panel(Engine& engine, DisplayObject& t, const MenuModel& model, const MenuPanel& panel, const MenuMetrics& m) {
  // The outer frame and the inner one just inside it together make the raised two-pixel border.
  fill(t, panel.rect, kFace);
  edge(t, panel.rect, kFace, kDarkShadow);
  edge(t, inset(panel.rect, 1), kLight, kShadow);
  // panel.items holds one rect per item of this menu, in the same order, as layout_panel builds
  // them.
  const Menu& menu = model.menus[size_t(panel.menu)];
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& item = menu.items[i];
    const ControlRect& r = panel.items[i];
    if (item.separator) {
      // A dark line over a light line, centred in the separator's rect.
      const int32_t y = r.y + r.height / 2 - 1;
      hline(t, r.x + 1, r.x + r.width - 2, y, kShadow);
      hline(t, r.x + 1, r.x + r.width - 2, y + 1, kLight);
      continue;
    }
    const bool lit = panel.highlighted == int(i);
    if (lit) fill(t, r, kHighlight);
    const uint32_t ink = !item.enabled ? kShadow : lit ? kHighlightText : kText;
    // Captions start after the check column and are centred vertically: for example an item 20
    // high with font size 12 puts the text 4 rows down.
    const int32_t text_x = r.x + m.check_column, text_y = r.y + (r.height - m.font_size) / 2;
    // Marks are 7 rows tall and are centred the same way as the caption.
    const int32_t mark_y = r.y + (r.height - 7) / 2;
    // A disabled item not under the pointer is etched: a light copy one pixel down and right.
    const bool etched = !item.enabled && !lit;
    // The light copy is drawn first, so the grey caption, mark and arrow drawn next sit over it.
    if (etched) {
      draw_text(engine, t, item.caption, m.font_size, text_x + 1, text_y + 1, kLight);
      if (item.marked) draw_check(t, r.x + 6, mark_y + 1, kLight);
      // The arrow pattern is 4 columns wide, drawn near the right edge inside the arrow column.
      if (item.submenu >= 0) draw_arrow(t, r.x + r.width - 11, mark_y + 1, kLight);
    }
    draw_text(engine, t, item.caption, m.font_size, text_x, text_y, ink);
    if (item.marked) draw_check(t, r.x + 5, mark_y, ink);
    if (item.submenu >= 0) draw_arrow(t, r.x + r.width - 12, mark_y, ink);
  }
}

}  // namespace

MenuMetrics menu_metrics(Engine& engine) {
  MenuMetrics m;
  // The engine is captured by reference, so the returned metrics must not be used once the engine
  // is gone; the size is copied.
  const int32_t size = m.font_size;
  m.text_width = [&engine, size](std::string_view text) { return text_width(engine, text, size); };
  return m;
}

void draw_menu_bar(Engine& engine, DisplayObject& target, const Menu& bar, const MenuMetrics& metrics,
                   int open_title) {
  // The face fills the target's whole width across the bar's rows, past the last title.
  fill(target, {0, 0, target.width, metrics.bar_height}, kFace);
  const std::vector<ControlRect> titles = layout_bar(bar, metrics);
  for (size_t i = 0; i < titles.size(); ++i) {
    const MenuItem& item = bar.items[i];
    const ControlRect& r = titles[i];
    // The open title is drawn sunken: shadow on top and left, light on the others, with its
    // caption moved one pixel right and down.
    if (int(i) == open_title) edge(target, r, kShadow, kLight);
    const int32_t pressed = int(i) == open_title ? 1 : 0;
    const int32_t x = r.x + metrics.title_padding + pressed, y = r.y + (r.height - metrics.font_size) / 2 + pressed;
    if (!item.enabled) draw_text(engine, target, item.caption, metrics.font_size, x + 1, y + 1, kLight);
    draw_text(engine, target, item.caption, metrics.font_size, x, y, item.enabled ? kText : kShadow);
  }
}

void draw_open_menus(Engine& engine, DisplayObject& target, const MenuTracker& tracker) {
  // Only in bar mode is menus[0] the bar; the panels come after it so a dropdown overlaps the bar.
  if (tracker.bar_mode() && !tracker.model().empty())
    draw_menu_bar(engine, target, tracker.model().menus[0], tracker.metrics(), tracker.open_title());
  for (const MenuPanel& panel : tracker.panels()) draw_panel(engine, target, tracker.model(), panel, tracker.metrics());
}

}  // namespace mv
