#pragma once
// The classic look of menus, drawn by the engine into a picture of the window's game size:
// grey face, raised frames, a dark blue highlight, embossed grey captions for disabled items,
// check marks, submenu arrows and etched separators. Captions use the menu font
// ("ＭＳ Ｐゴシック" through the font list; the current font when the list lacks it).
#include <cstdint>

#include "services/menu_tracker.h"

namespace mv {

class Engine;
struct DisplayObject;

// The classic sizes with caption widths measured in the menu font.
MenuMetrics menu_metrics(Engine& engine);

// The bar across the target's top rows; `open_title` (or -1) is drawn pressed.
void draw_menu_bar(Engine& engine, DisplayObject& target, const Menu& bar, const MenuMetrics& metrics,
                   int open_title);

// The tracker's bar (in bar mode) and its open panels.
void draw_open_menus(Engine& engine, DisplayObject& target, const MenuTracker& tracker);

}  // namespace mv
