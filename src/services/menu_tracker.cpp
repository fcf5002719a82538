/*
 * Lays out bars and panels and runs the state machine of an open menu. layout_bar and layout_panel
 * turn a model's menus into rectangles; MenuTracker keeps a stack of open panels, the open bar
 * title and, once finished, the chosen id. The caller opens it with open_popup or open_bar, feeds
 * MenuInput to handle until finished() is true, then reads choice() and quit_requested(). In
 * panels_, panel k+1 is the submenu of the highlighted item in panel k.
 */
#include "services/menu_tracker.h"

#include <algorithm>

namespace mv {

namespace {

int32_t caption_width(const MenuMetrics& m, std::string_view caption) {
  // Without a measuring function each byte counts as half the font size: 6 bytes at size 12 give
  // 36.
  return m.text_width ? m.text_width(caption) : int32_t(caption.size()) * (m.font_size / 2);
}

// Moves a span of `size` starting at `start` back inside 0 ... limit (its start wins when it
// is larger than the limit).
int32_t fit(int32_t start, int32_t size, int32_t limit) { return std::max(0, std::min(start, limit - size)); }

}  // namespace

std::vector<ControlRect> layout_bar(const Menu& bar, const MenuMetrics& metrics) {
  std::vector<ControlRect> titles;
  int32_t x = 0;
  for (const MenuItem& item : bar.items) {
    // Titles are laid side by side from x 0, each its caption plus padding on both sides.
    const int32_t w = caption_width(metrics, item.caption) + 2 * metrics.title_padding;
    titles.push_back({x, 0, w, metrics.bar_height});
    x += w;
  }
  return titles;
}

MenuPanel layout_panel(const MenuModel& model, int menu, const MenuMetrics& metrics, int32_t x, int32_t y,
                       int32_t area_width, int32_t area_height) {
  MenuPanel panel;
  panel.menu = menu;
  const Menu& m = model.menus[size_t(menu)];
  int32_t text = 0, height = 0;
  for (const MenuItem& item : m.items) {
    // Separators add height but never width; the width is both borders, the check column, the
    // widest caption and the arrow column.
    if (!item.separator) text = std::max(text, caption_width(metrics, item.caption));
    height += item.separator ? metrics.separator_height : metrics.item_height;
  }
  panel.rect.width = 2 * metrics.border + metrics.check_column + text + metrics.arrow_column;
  panel.rect.height = 2 * metrics.border + height;
  // For example x 300, width 120, area 400 gives min(300, 280), so 280; a panel wider than the
  // area starts at 0.
  panel.rect.x = fit(x, panel.rect.width, area_width);
  panel.rect.y = fit(y, panel.rect.height, area_height);
  int32_t top = panel.rect.y + metrics.border;
  for (const MenuItem& item : m.items) {
    const int32_t h = item.separator ? metrics.separator_height : metrics.item_height;
    panel.items.push_back({panel.rect.x + metrics.border, top, panel.rect.width - 2 * metrics.border, h});
    top += h;
  }
  return panel;
}

MenuTracker::MenuTracker(const MenuModel& model, MenuMetrics metrics, int32_t area_width, int32_t area_height)
    : model_(model), metrics_(std::move(metrics)), area_width_(area_width), area_height_(area_height) {}

void MenuTracker::open_popup(int32_t x, int32_t y) {
  bar_mode_ = false;
  panels_.clear();
  // An empty model ends at once with choice 0.
  if (model_.empty()) return finish(0);
  panels_.push_back(layout_panel(model_, 0, metrics_, x, y, area_width_, area_height_));
}

void MenuTracker::open_bar(int title) {
  bar_mode_ = true;
  if (model_.empty()) return finish(0);
  titles_ = layout_bar(model_.menus[0], metrics_);
  // A title outside the bar dismisses the menu.
  if (title < 0 || size_t(title) >= titles_.size()) return finish(0);
  const MenuItem& item = model_.menus[0].items[size_t(title)];
  // A title without a submenu acts at once: chosen if enabled, else dismissed.
  if (item.submenu < 0) {
    if (item.enabled) choose(item);
    else finish(0);
    return;
  }
  switch_title(title);
}

void MenuTracker::switch_title(int title) {
  open_title_ = title;
  panels_.clear();
  const MenuItem& item = model_.menus[0].items[size_t(title)];
  if (item.submenu < 0) return;
  const ControlRect& t = titles_[size_t(title)];
  // The dropdown opens just below its title, kept inside the area by layout_panel.
  panels_.push_back(layout_panel(model_, item.submenu, metrics_, t.x, t.y + t.height, area_width_, area_height_));
}

void MenuTracker::finish(uint32_t choice) {
  finished_ = true;
  choice_ = choice;
  // Clearing the panels and the open title leaves nothing for draw_open_menus to draw.
  panels_.clear();
  open_title_ = -1;
}

void MenuTracker::choose(const MenuItem& item) { finish(item.id); }

int MenuTracker::title_at(int32_t x, int32_t y) const {
  if (!bar_mode_) return -1;
  for (size_t i = 0; i < titles_.size(); ++i)
    if (titles_[i].contains(x, y)) return int(i);
  return -1;
}

void MenuTracker::enter_item(size_t panel, int item) {
  // Closes every panel deeper than this one before the new highlight and submenu.
  panels_.resize(panel + 1);
  MenuPanel& p = panels_[panel];
  const MenuItem& it = model_.menus[size_t(p.menu)].items[size_t(item)];
  // A separator cannot be highlighted, but entering it still closes deeper panels.
  p.highlighted = it.separator ? -1 : item;
  // A disabled item's submenu never opens.
  if (it.submenu < 0 || !it.enabled) return;
  const ControlRect& r = p.items[size_t(item)];
  // The submenu overlaps the parent's right border by one border width and is raised so its first
  // item lines up with item `r`.
  MenuPanel sub = layout_panel(model_, it.submenu, metrics_, p.rect.x + p.rect.width - metrics_.border,
                               r.y - metrics_.border, area_width_, area_height_);
  // A submenu that would cover its parent opens on the parent's left instead.
  if (sub.rect.x < p.rect.x + p.rect.width - metrics_.border && p.rect.x - sub.rect.width + metrics_.border >= 0)
    sub = layout_panel(model_, it.submenu, metrics_, p.rect.x - sub.rect.width + metrics_.border, r.y - metrics_.border,
                       area_width_, area_height_);
  panels_.push_back(std::move(sub));
}

void MenuTracker::handle(const MenuInput& input) {
  // Input after the end is ignored, so the choice cannot change.
  if (finished_) return;
  switch (input.kind) {
    case MenuInputKind::quit:
      quit_ = true;
      return finish(0);
    case MenuInputKind::focus_lost: return finish(0);
    case MenuInputKind::escape:
      // Escape closes the deepest panel and clears the highlight of the one now deepest; with none
      // left the menu is dismissed.
      if (!panels_.empty()) panels_.pop_back();
      if (panels_.empty()) return finish(0);
      panels_.back().highlighted = -1;
      return;
    case MenuInputKind::pointer_move:
    case MenuInputKind::button_down: break;
  }
  const bool click = input.kind == MenuInputKind::button_down;
  // The deepest panel under the pointer takes the event.
  for (size_t p = panels_.size(); p-- > 0;) {
    // A pointer inside a panel's rect is always consumed by that panel, even on its frame.
    if (!panels_[p].rect.contains(input.x, input.y)) continue;
    const std::vector<ControlRect>& items = panels_[p].items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].contains(input.x, input.y)) continue;
      const MenuItem& item = model_.menus[size_t(panels_[p].menu)].items[i];
      // Entering an item that already has its submenu open keeps it open.
      const bool open_already = panels_.size() > p + 1 && panels_[p].highlighted == int(i);
      if (!open_already) enter_item(p, int(i));
      // A click on an item with a submenu only opens it; disabled items are never chosen.
      if (click && item.enabled && item.submenu < 0) choose(item);
      return;
    }
    return;  // the panel's frame
  }
  // title_at gives -1 in popup mode, so there only panels react.
  const int title = title_at(input.x, input.y);
  if (title >= 0) {
    const MenuItem& item = model_.menus[0].items[size_t(title)];
    // A click on a title without a submenu chooses it; on the open dropdown's title, closes it.
    if (click && item.submenu < 0) return item.enabled ? choose(item) : finish(0);
    if (click && title == open_title_) return finish(0);
    // Moving over another title switches the open dropdown without a click.
    if (title != open_title_) switch_title(title);
    return;
  }
  // A click outside every panel and title dismisses; a move there changes nothing.
  if (click) finish(0);
}

}  // namespace mv
