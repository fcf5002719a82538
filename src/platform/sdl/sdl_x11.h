#pragma once
// What SDL leaves to the X11 protocol itself: the window's class, restacking below a sibling,
// the maximise function hint and the window outline (the shape extension). Each call does
// nothing when the window is not an X11 window.
#include <string_view>
#include <vector>

#include "platform/window_system.h"

struct SDL_Window;

namespace mv {

// true when the window lives on an X11 display.
bool x11_window(SDL_Window* window);

// The X11 window id; 0 when the window is not an X11 window.
unsigned long x11_window_id(SDL_Window* window);

// WM_CLASS: instance and class both set to the name (UTF-8).
void x11_set_class(SDL_Window* window, std::string_view name);

// Raises, lowers, or puts the window just below `sibling` (through the window manager when
// one runs).
void x11_restack(SDL_Window* window, StackPlace place, SDL_Window* sibling);

// Offers or withdraws the window manager's maximise function (the Motif hints, whose
// decorations part SDL owns and which is kept).
void x11_set_maximise_box(SDL_Window* window, bool on);

// The bounding outline of the window from rectangles in window pixels; none hides it all.
void x11_set_shape(SDL_Window* window, const std::vector<ShapeRect>& rects);

}  // namespace mv
