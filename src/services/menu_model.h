#pragma once
// Menu objects (nodes of the menu tree) and the menus built from them. A built menu is a copy:
// changing or deleting objects afterwards shows only after the next build.
#include <cstdint>
#include <string>
#include <vector>

#include "script/named_tree.h"

namespace mv {

// The payload of a menu tree node.
struct MenuObject final : NodePayload {
  MenuObject() : NodePayload(PayloadKind::menu) {}
  std::string caption;  // CP932; empty = separator
  int16_t present = 1;  // 0: left out of menus
  int16_t enabled = 1;  // 0: disabled and grey
  int16_t marked = 0;   // 1: check mark
  int64_t command_id = 0;
};

MenuObject* menu_object_of(const NamedNode* node);

struct MenuItem {
  std::string caption;  // CP932
  uint32_t id = 0;      // the low 32 bits of the object's command id
  bool enabled = true;
  bool marked = false;
  bool separator = false;  // an empty caption; never chosen
  int submenu = -1;        // index into MenuModel::menus, or -1
};

struct Menu {
  std::vector<MenuItem> items;
};

// menus[0] is the menu shown first (the bar, or the popup's own menu); submenus follow.
struct MenuModel {
  std::vector<Menu> menus;
  bool empty() const { return menus.empty(); }
};

// A table holds at most this many menus, the top one included.
inline constexpr int kMenusPerTable = 127;

// Fills `model` from the present children of `object` (a submenu for each child with children
// of its own). `first_number` is the table number of menus[0] (0 for the bar; 1 for popup and
// tray menus, whose table entry 0 is the holder menu). false, with `model` emptied, when a menu
// would take number 127 or more.
bool build_menu_model(const NamedNode& object, int first_number, MenuModel& model);

}  // namespace mv
