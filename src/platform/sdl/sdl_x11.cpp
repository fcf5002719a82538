/*
 * Reaches the X11 window behind an SDL window through SDL's window-manager info and sets what SDL
 * has no call for. Each entry point first resolves the window with x11_of and returns quietly when
 * it is not on X11. Each change is flushed at once, so it reaches the server without waiting for
 * the next event round.
 */
#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <string>

namespace mv {
namespace {

struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

// Fills `out` only when SDL reports the X11 subsystem; the version must be set before
// SDL_GetWindowWMInfo.
bool x11_of(SDL_Window* window, X11Window& out) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  out.display = info.info.x11.display;
  out.window = info.info.x11.window;
  return out.display && out.window;
}

// The Motif window-manager hints, as the property stores them.
struct MotifHints {
  // Five fields, matching the five format-32 items of the property, which Xlib exchanges as longs.
  unsigned long flags = 0, functions = 0, decorations = 0;
  long input_mode = 0;
  unsigned long status = 0;
};
constexpr unsigned long kHintFunctions = 1, kHintDecorations = 2;
constexpr unsigned long kFunctionMove = 4, kFunctionMinimise = 8, kFunctionMaximise = 16,
                        kFunctionClose = 32;

}  // namespace

bool x11_window(SDL_Window* window) {
  X11Window x;
  return x11_of(window, x);
}

unsigned long x11_window_id(SDL_Window* window) {
  X11Window x;
  return x11_of(window, x) ? x.window : 0;
}

void x11_set_class(SDL_Window* window, std::string_view name) {
  X11Window x;
  if (!x11_of(window, x)) return;
  std::string text(name);
  XClassHint* hint = XAllocClassHint();
  if (!hint) return;
  // Both fields point into `text`, which outlives XSetClassHint; XFree releases only the hint
  // struct.
  hint->res_name = text.data();
  hint->res_class = text.data();
  XSetClassHint(x.display, x.window, hint);
  XFree(hint);
  XFlush(x.display);
}

void x11_restack(SDL_Window* window, StackPlace place, SDL_Window* sibling) {
  X11Window x;
  if (!x11_of(window, x)) return;
  XWindowChanges changes{};
  unsigned mask = CWStackMode;
  // bottom lowers the window and other places raise it. behind places it just below the sibling,
  // and the call gives up when the sibling is not on X11.
  changes.stack_mode = place == StackPlace::bottom ? Below : Above;
  if (place == StackPlace::behind) {
    X11Window s;
    if (!x11_of(sibling, s)) return;
    changes.sibling = s.window;
    changes.stack_mode = Below;
    mask |= CWSibling;
  }
  // Sent to the window manager as a request when one manages the window, applied otherwise.
  XReconfigureWMWindow(x.display, x.window, DefaultScreen(x.display), mask, &changes);
  XFlush(x.display);
}

void x11_set_maximise_box(SDL_Window* window, bool on) {
  X11Window x;
  if (!x11_of(window, x)) return;
  Atom atom = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
  MotifHints hints;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Existing hints are read first so that the decorations SDL set survive; of their flags, only
  // the decorations bit is kept.
  if (XGetWindowProperty(x.display, x.window, atom, 0, 5, False, atom, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (format == 32 && count == 5) {
      const long* v = reinterpret_cast<const long*>(data);
      hints.flags = static_cast<unsigned long>(v[0]) & kHintDecorations;
      hints.decorations = static_cast<unsigned long>(v[2]);
    }
    XFree(data);
  }
  hints.flags |= kHintFunctions;
  // Move, minimise and close are always offered; maximise only when `on`.
  hints.functions = kFunctionMove | kFunctionMinimise | kFunctionClose | (on ? kFunctionMaximise : 0);
  XChangeProperty(x.display, x.window, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
  XFlush(x.display);
}

void x11_set_shape(SDL_Window* window, const std::vector<ShapeRect>& rects) {
  X11Window x;
  if (!x11_of(window, x)) return;
  int event_base = 0, error_base = 0;
  // Without the shape extension the outline is left as it is.
  if (!XShapeQueryExtension(x.display, &event_base, &error_base)) return;
  std::vector<XRectangle> xrects;
  xrects.reserve(rects.size());
  for (const ShapeRect& r : rects) {
    XRectangle xr;
    // Coordinates are narrowed into X's 16-bit rectangle fields.
    xr.x = short(r.left);
    xr.y = short(r.top);
    xr.width = static_cast<unsigned short>(r.right - r.left);
    xr.height = static_cast<unsigned short>(r.bottom - r.top);
    xrects.push_back(xr);
  }
  // ShapeSet replaces the whole bounding shape, so an empty list leaves nothing of the window
  // visible.
  XShapeCombineRectangles(x.display, x.window, ShapeBounding, 0, 0, xrects.data(), int(xrects.size()), ShapeSet,
                          Unsorted);
  XFlush(x.display);
}

}  // namespace mv
