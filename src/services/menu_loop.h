#pragma once
// Open menus at run time. A menu runs a modal loop of its own: the window's events are pumped
// and drawn over the window's picture while no frame runs. The frame opens what was asked for
// since the last one (a popup from the popup command, the tray menu after a right click on the
// icon, a bar title clicked) and handles the tray icon's clicks.
#include <cstdint>

namespace mv {

class Engine;
class MenuTracker;

// Runs the open menu of window `index` until it ends; the chosen id, or 0 when it was
// dismissed. A quit request ends the engine as well. With no player (a headless run whose
// event queue is empty) the menu is dismissed.
uint32_t run_menu_loop(Engine& engine, int index, MenuTracker& tracker);

// Opens the pending menu, if any, and records its result as the menu command (the id's low
// 16 bits; a dismissed popup records 0).
void open_pending_menu(Engine& engine);

// The tray icon's clicks: left button down brings window 0 forward; a double click restores it
// as well; the right button's release brings it forward and opens the tray menu next frame.
void handle_tray_clicks(Engine& engine);

// A left click at (x, y) in window `index`'s game coordinates: when it falls on a title of the
// window's bar (shown while the pointer is over the top rows) the next frame opens that title
// and true is returned, so that scripts never see the click.
bool take_menu_bar_click(Engine& engine, int index, int32_t x, int32_t y);

// Shown as a window, a window with a bar has a strip of the bar's height above its picture,
// where the bar always shows; the pointer there has negative y. Full screen, the bar covers
// the picture's top rows while the pointer is over them. Gives each window its strip when its
// bar was built or cleared.
void show_menu_bars(Engine& engine);

// The rows of window `index`'s strip above its picture (0: none).
int32_t menu_strip_rows(Engine& engine, int index);
// Draws window `index`'s bar into its strip again (after the window was uncovered).
void repaint_menu_strip(Engine& engine, int index);

// Per frame: tray clicks, the bars, then the pending menu.
void menu_frame(Engine& engine);

}  // namespace mv
