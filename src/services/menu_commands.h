#pragma once
// The menu commands (43 item, 44 popup, 45 delete, 46 information), the tray icon command (75)
// and building a window's menu bar from the menu tree.
#include <cstddef>
#include <cstdint>

namespace mv {

class Engine;

void register_menu_commands(Engine& engine);

// The menu tree's start-up group "M0", unless it exists already.
void create_menu_root(Engine& engine);

// Builds window `index`'s bar from its record's menu name (empty: no bar). 0, or -1 when the
// menu object is missing (reported, 101250) or has too many submenus (no bar).
int build_menu_bar(Engine& engine, int index);

// The longest tray tip in bytes.
inline constexpr size_t kTrayTipBytes = 63;

// Removes a shown tray icon (the main window is going away).
void remove_tray_icon(Engine& engine);

int8_t menu_item(Engine& engine);
int8_t popup_menu(Engine& engine);
int8_t delete_menu(Engine& engine);
int8_t menu_info(Engine& engine);
int8_t tray_icon_command(Engine& engine);

}  // namespace mv
