#pragma once
// An open menu as a state machine: where its bar titles and panels lie (in the window's game
// coordinates, shifted to fit the window) and how pointer, Escape, focus and quit events move
// it until an item is chosen or the menu is dismissed. It draws nothing and reads no device:
// the events are handed in.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "services/control_rect.h"
#include "services/menu_model.h"

namespace mv {

// Sizes of the classic look, and the width of a caption in the menu font.
struct MenuMetrics {
  int32_t font_size = 12;
  int32_t bar_height = 19;
  int32_t item_height = 18;
  int32_t separator_height = 9;
  int32_t border = 3;       // frame around a panel's items
  int32_t check_column = 18;  // left of the captions: the check mark
  int32_t arrow_column = 18;  // right of the captions: the submenu arrow
  int32_t title_padding = 6;  // each side of a bar title
  std::function<int32_t(std::string_view)> text_width;
};

// One open panel (a dropdown, popup or submenu) and where its items lie.
struct MenuPanel {
  int menu = 0;  // index into the model
  ControlRect rect;
  std::vector<ControlRect> items;
  int highlighted = -1;
};

enum class MenuInputKind : uint8_t { pointer_move, button_down, escape, focus_lost, quit };

struct MenuInput {
  MenuInputKind kind = MenuInputKind::pointer_move;
  int32_t x = 0, y = 0;  // pointer events: the window's game coordinates
};

// The titles of a bar along the window's top edge.
std::vector<ControlRect> layout_bar(const Menu& bar, const MenuMetrics& metrics);
// A panel for menu `menu` with its top-left corner at (x, y), moved back inside the area.
MenuPanel layout_panel(const MenuModel& model, int menu, const MenuMetrics& metrics, int32_t x, int32_t y,
                       int32_t area_width, int32_t area_height);

class MenuTracker {
 public:
  MenuTracker(const MenuModel& model, MenuMetrics metrics, int32_t area_width, int32_t area_height);

  // Opens menus[0] as a popup at (x, y).
  void open_popup(int32_t x, int32_t y);
  // Bar mode: menus[0] is the bar; opens the dropdown of title `title` (a title without a
  // submenu is chosen at once when it is enabled).
  void open_bar(int title);

  void handle(const MenuInput& input);

  bool finished() const { return finished_; }
  // The chosen item's id; 0 when the menu was dismissed.
  uint32_t choice() const { return choice_; }
  bool quit_requested() const { return quit_; }

  const MenuModel& model() const { return model_; }
  const MenuMetrics& metrics() const { return metrics_; }
  bool bar_mode() const { return bar_mode_; }
  int open_title() const { return open_title_; }
  const std::vector<ControlRect>& titles() const { return titles_; }
  const std::vector<MenuPanel>& panels() const { return panels_; }

 private:
  void finish(uint32_t choice);
  void choose(const MenuItem& item);
  void switch_title(int title);
  // Highlights item `item` of panel `panel`, closing deeper panels and opening its submenu.
  void enter_item(size_t panel, int item);
  int title_at(int32_t x, int32_t y) const;

  const MenuModel& model_;
  MenuMetrics metrics_;
  int32_t area_width_, area_height_;
  bool bar_mode_ = false;
  std::vector<ControlRect> titles_;
  int open_title_ = -1;
  std::vector<MenuPanel> panels_;
  bool finished_ = false;
  bool quit_ = false;
  uint32_t choice_ = 0;
};

}  // namespace mv
