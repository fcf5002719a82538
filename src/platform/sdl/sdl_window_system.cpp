/*
 * Implements the engine's window system on SDL2. Each engine window is an SdlWindow record in
 * windows_, found by its SDL window id, which is also its WindowHandle. Sizes are kept in game
 * pixels and become window pixels through the scale option, the shown menu strip and a Viewport
 * fitted to the real window size. Presenters, shapes and pointer coordinates all pass through that
 * viewport. Events are pulled from SDL's queue and translated one at a time, with file drops
 * gathered between begin and complete events. The SdlDialogs methods all share show_box, which
 * converts CP932 text to UTF-8 and turns a box that cannot be shown into a fallback answer.
 */
#include "platform/sdl/sdl_window_system.h"

#include <cstdlib>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/box_rules.h"
#include "platform/sdl/sdl_presenters.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/text_codec.h"
#include "platform/viewport.h"

namespace mv {

namespace {

// These cap a single drop: files past this count are discarded, and each name is cut to
// kMaxPathBytes bytes after conversion to CP932.
constexpr size_t kMaxDroppedFiles = 65536;
constexpr size_t kMaxPathBytes = 260;

// State for one window. width and height are the game size before scaling and are at least 1; in
// full screen the real window can be larger. has_path and path record the first presenter path
// that succeeded, and every later presenter reuses it.
struct SdlWindow {
  SDL_Window* window = nullptr;
  WindowHandle handle = 0;
  int32_t width = 0, height = 0;  // game size
  bool full_screen = false;
  bool has_path = false;
  PresentPath path = PresentPath::surface;
  // Owned here. It is reset whenever the game size or the shown strip changes, and presenter()
  // rebuilds it on the next call.
  std::unique_ptr<Presenter> presenter;
  bool shaped = false;
  // Only filled when shaped is set, which happens only on X11. apply_shape rescales these
  // rectangles whenever the viewport changes.
  std::vector<ShapeRect> shape;  // game pixels
  int32_t strip = 0;             // menu strip rows above the picture, shown only in a window
  // Full screen hides the strip, so everything sized from shown_strip() leaves it out there.
  int32_t shown_strip() const { return full_screen ? 0 : strip; }
};

class SdlWindowSystem final : public WindowSystem {
 public:
  explicit SdlWindowSystem(const SdlOptions& options) : options_(options) {
    // The scale is kept in 1..16. For example, a 320x240 game at scale 3 opens as 960x720 before
    // any strip is added.
    options_.scale = std::clamp(options_.scale, 1, 16);
    // SDL starts with text input on; the engine turns it on only while a dialog edits text.
    SDL_StopTextInput();
  }

  // Each presenter is reset before its window is destroyed, because a renderer presenter draws
  // into that window. Joysticks and cached cursors are released before the subsystems shut down.
  ~SdlWindowSystem() override {
    for (auto& w : windows_) {
      w->presenter.reset();
      SDL_DestroyWindow(w->window);
    }
    for (SDL_Joystick* j : joysticks_) SDL_JoystickClose(j);
    for (SDL_Cursor* c : cursors_)
      if (c) SDL_FreeCursor(c);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
  }

  // Names the driver, the display (WAYLAND_DISPLAY first, then DISPLAY, else empty) and the scale.
  // With the x11 driver, display :0 and scale 2 this gives "x11 :0 x2".
  std::string display_identity() override {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    return std::string(driver ? driver : "?") + " " + (display ? display : "") + " x" + std::to_string(options_.scale);
  }

  int desktop_width() override { return desktop_mode().w; }
  int desktop_height() override { return desktop_mode().h; }

  // Windows start hidden, so they can be sized and placed before show(). Sizes below 1 become 1,
  // and the SDL window is that times the scale, with no strip yet. Returns 0 when SDL cannot make
  // the window, otherwise the SDL window id.
  WindowHandle create_window(const WindowSpec& request) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (request.frame == FrameStyle::borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (request.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (request.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (request.tool_window) flags |= SDL_WINDOW_SKIP_TASKBAR;
    int x = request.centred ? int(SDL_WINDOWPOS_CENTERED) : request.x;
    int y = request.centred ? int(SDL_WINDOWPOS_CENTERED) : request.y;
    std::string title = cp932_to_utf8(request.title);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, std::max(1, request.width) * options_.scale,
                                          std::max(1, request.height) * options_.scale, flags);
    if (!window) return 0;
    auto w = std::make_unique<SdlWindow>();
    w->window = window;
    w->handle = SDL_GetWindowID(window);
    w->width = std::max(1, request.width);
    w->height = std::max(1, request.height);
    // The class name reaches X11 only; on other drivers x11_set_class returns without effect.
    if (!request.class_name.empty()) x11_set_class(window, cp932_to_utf8(request.class_name));
    windows_.push_back(std::move(w));
    return windows_.back()->handle;
  }

  void destroy_window(WindowHandle handle) override {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->handle == handle; });
    if (it == windows_.end()) return;
    (*it)->presenter.reset();  // the renderer goes before its window
    SDL_DestroyWindow((*it)->window);
    windows_.erase(it);
  }

  void set_title(WindowHandle handle, std::string_view cp932) override {
    if (SdlWindow* w = find(handle)) SDL_SetWindowTitle(w->window, cp932_to_utf8(cp932).c_str());
  }

  // In full screen the window keeps the display size and only the viewport changes. The shape is
  // re-applied because its window pixels follow the new game size.
  void set_size(WindowHandle handle, int32_t width, int32_t height) override {
    SdlWindow* w = find(handle);
    if (!w) return;
    w->width = std::max(1, width);
    w->height = std::max(1, height);
    w->presenter.reset();  // the next presenter is made for the new size, on the same path
    if (!w->full_screen) set_window_size(*w);
    apply_shape(*w);
  }

  void set_menu_strip(WindowHandle handle, int32_t height) override {
    SdlWindow* w = find(handle);
    // A negative height counts as 0, and an unchanged strip is a no-op. In full screen the new
    // value is only recorded: it is not shown there, so nothing needs rebuilding until the window
    // leaves full screen.
    if (!w || std::max(height, 0) == w->strip) return;
    w->strip = std::max(height, 0);
    if (w->full_screen) return;
    w->presenter.reset();
    set_window_size(*w);
    apply_shape(*w);
  }

  void set_position(WindowHandle handle, int32_t x, int32_t y) override {
    if (SdlWindow* w = find(handle)) SDL_SetWindowPosition(w->window, x, y);
  }

  void set_frame_style(WindowHandle handle, FrameStyle frame) override {
    if (SdlWindow* w = find(handle)) SDL_SetWindowBordered(w->window, frame == FrameStyle::captioned ? SDL_TRUE : SDL_FALSE);
  }

  // Uses desktop-sized full screen, so the display mode is not switched. If SDL fails, the stored
  // state stays as it was and false is returned. The presenter is rebuilt only when a strip exists
  // and the mode really changes, since shown_strip() differs only then. Leaving full screen
  // restores the client size from the game size.
  bool set_full_screen(WindowHandle handle, bool on) override {
    SdlWindow* w = find(handle);
    if (!w) return false;
    if (SDL_SetWindowFullscreen(w->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    if (w->strip && w->full_screen != on) w->presenter.reset();  // the strip shows only in a window
    w->full_screen = on;
    if (!on) set_window_size(*w);
    apply_shape(*w);
    return true;
  }

  void show(WindowHandle handle) override {
    if (SdlWindow* w = find(handle)) SDL_ShowWindow(w->window);
  }

  void activate(WindowHandle handle) override {
    if (SdlWindow* w = find(handle)) SDL_RaiseWindow(w->window);
  }

  bool minimised(WindowHandle handle) override {
    SdlWindow* w = find(handle);
    return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) != 0;
  }

  void restore(WindowHandle handle) override {
    if (SdlWindow* w = find(handle)) SDL_RestoreWindow(w->window);
  }

  // Returns the cached presenter if there is one. Otherwise it makes one on the requested path, or
  // on the path already fixed for this window. If making it fails, has_path stays unset and null
  // is returned, so a later call can try another path.
  Presenter* presenter(WindowHandle handle, PresentPath path) override {
    SdlWindow* w = find(handle);
    if (!w) return nullptr;
    if (w->presenter) return w->presenter.get();
    // A window keeps its first path for good: SDL must not see a renderer and the window
    // surface on the same window.
    if (w->has_path) path = w->path;
    w->presenter = path == PresentPath::renderer
                       ? make_renderer_presenter(w->window, w->width, w->height, w->shown_strip())
                       : make_surface_presenter(w->window, w->width, w->height, w->shown_strip());
    if (w->presenter) {
      w->has_path = true;
      w->path = path;
    }
    return w->presenter.get();
  }

  // Drains SDL's queue until one event translates into an engine event. Events with no engine
  // meaning are consumed and dropped. false means the queue ran empty.
  bool poll_event(WindowEvent& event) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (translate(e, event)) return true;
    }
    return false;
  }

  // Fills a 256-entry key table. The keyboard comes from SDL's scancode state mapped for the
  // configured layout. Mouse buttons come from the global state at indices 1, 2, 4, 5 and 6, each
  // set to 0x80 while held.
  void keyboard_state(uint8_t keys[256]) override {
    std::fill(keys, keys + 256, uint8_t(0));
    int count = 0;
    const Uint8* down = SDL_GetKeyboardState(&count);
    virtual_keys_from_usages(down, count, options_.layout, keys);
    int x = 0, y = 0;
    Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
    if (buttons & SDL_BUTTON_LMASK) keys[1] = 0x80;
    if (buttons & SDL_BUTTON_RMASK) keys[2] = 0x80;
    if (buttons & SDL_BUTTON_MMASK) keys[4] = 0x80;
    if (buttons & SDL_BUTTON_X1MASK) keys[5] = 0x80;
    if (buttons & SDL_BUTTON_X2MASK) keys[6] = 0x80;
  }

  // Gives the pointer in game pixels. false is returned only for an unknown handle.
  bool pointer_position(WindowHandle handle, int32_t& x, int32_t& y) override {
    SdlWindow* w = find(handle);
    if (!w) return false;
    int lx = 0, ly = 0;
    SDL_Window* focus = SDL_GetMouseFocus();
    if (focus == w->window || (!focus && last_motion_window_ == w->handle)) {
      // Over the window (or dragging from it) SDL knows the position relative to the window
      // itself, which stays right even where the reported window position does not.
      SDL_GetMouseState(&lx, &ly);
    } else {
      // Here the position is global coordinates minus the window position. For example, a pointer
      // at 500,400 over a window at 100,50 gives 400,350 window pixels, which the viewport then
      // maps to game pixels.
      int gx = 0, gy = 0, wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(w->window, &wx, &wy);
      lx = gx - wx;
      ly = gy - wy;
    }
    window_to_game(viewport(*w), lx, ly, x, y);
    return true;
  }

  void warp_pointer(WindowHandle handle, int32_t x, int32_t y) override {
    SdlWindow* w = find(handle);
    if (!w) return;
    int wx = 0, wy = 0;
    // The game point goes through the current viewport, so the strip rows and the scaling are
    // included.
    game_to_window(viewport(*w), x, y, wx, wy);
    SDL_WarpMouseInWindow(w->window, wx, wy);
  }

  void show_cursor(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  // Shapes outside 0..12 fall back to entry 0. Each SDL cursor is created on first use and kept in
  // cursors_ until destruction. If creation fails, the current cursor stays and creation is tried
  // again on the next call.
  void set_cursor_shape(int shape) override {
    static const SDL_SystemCursor kShapes[13] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_WAITARROW};
    if (shape < 0 || shape > 12) shape = 0;
    if (!cursors_[size_t(shape)]) cursors_[size_t(shape)] = SDL_CreateSystemCursor(kShapes[shape]);
    if (cursors_[size_t(shape)]) SDL_SetCursor(cursors_[size_t(shape)]);
  }

  // Opens devices in SDL order until `wanted` are open, skipping any that fail to open.
  // Already-open joysticks count toward the total. Returns the number now open.
  int open_joysticks(int wanted) override {
    int available = SDL_NumJoysticks();
    for (int i = 0; i < available && int(joysticks_.size()) < wanted; ++i)
      if (SDL_Joystick* j = SDL_JoystickOpen(i)) joysticks_.push_back(j);
    return int(joysticks_.size());
  }

  void allow_screen_saver(bool allowed) override {
    if (allowed)
      SDL_EnableScreenSaver();
    else
      SDL_DisableScreenSaver();
  }

  void hide(WindowHandle handle) override {
    if (SdlWindow* w = find(handle)) SDL_HideWindow(w->window);
  }

  void minimise(WindowHandle handle) override {
    if (SdlWindow* w = find(handle)) SDL_MinimizeWindow(w->window);
  }

  void set_stack_place(WindowHandle handle, StackPlace place, WindowHandle sibling) override {
    SdlWindow* w = find(handle);
    if (!w) return;
    // Always-on-top is set for topmost and cleared for every other place. Places other than
    // topmost and not_topmost then restack through X11; a missing sibling is passed as null.
    SDL_SetWindowAlwaysOnTop(w->window, place == StackPlace::topmost ? SDL_TRUE : SDL_FALSE);
    if (place == StackPlace::topmost || place == StackPlace::not_topmost) return;
    SdlWindow* s = find(sibling);
    x11_restack(w->window, place, s ? s->window : nullptr);
  }

  void set_maximise_box(WindowHandle handle, bool on) override {
    if (SdlWindow* w = find(handle)) x11_set_maximise_box(w->window, on);
  }

  bool outer_rect(WindowHandle handle, int32_t& x, int32_t& y, int32_t& width, int32_t& height) override {
    SdlWindow* w = find(handle);
    if (!w) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The frame sizes are added around the client rectangle. When SDL cannot report them they
    // count as 0, so the result is the client rectangle itself.
    if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(w->window, &wx, &wy);
    SDL_GetWindowSize(w->window, &ww, &wh);
    x = wx - left;
    y = wy - top;
    width = ww + left + right;
    height = wh + top + bottom;
    return true;
  }

  void set_shape(WindowHandle handle, const std::vector<ShapeRect>& rects) override {
    SdlWindow* w = find(handle);
    if (!w) return;
    // Shapes need X11. On other drivers the call is ignored, the window stays unshaped and a
    // warning is printed the first time only.
    if (!x11_window(w->window)) {
      if (!shape_warned_)
        std::fprintf(stderr, "mvengine: window shapes are unsupported on the %s video driver\n",
                     sdl_video_driver().c_str());
      shape_warned_ = true;
      return;
    }
    w->shaped = true;
    w->shape = rects;
    apply_shape(*w);
  }

  uintptr_t native_handle(WindowHandle handle) override {
    SdlWindow* w = find(handle);
    const unsigned long id = w ? x11_window_id(w->window) : 0;
    // Gives the X11 window id when there is one. Otherwise, and also for an unknown handle, it
    // gives the engine handle itself.
    return id ? uintptr_t(id) : handle;
  }

  void begin_move(WindowHandle handle) override {
    SdlWindow* w = find(handle);
    if (!w) return;
    int start_x = 0, start_y = 0, wx = 0, wy = 0;
    // Nothing happens unless the left button is already down.
    if (!(SDL_GetGlobalMouseState(&start_x, &start_y) & SDL_BUTTON_LMASK)) return;
    SDL_GetWindowPosition(w->window, &wx, &wy);
    // The window follows the pointer itself, so no window manager is needed; events that
    // arrive meanwhile stay queued for the engine.
    for (;;) {
      // Every 5 ms the window moves by the pointer's offset from its start. For example, starting
      // at 200,200 with the window at 50,50, a pointer at 230,210 puts the window at 80,60. The
      // loop blocks the caller until the button is released.
      SDL_Delay(5);
      SDL_PumpEvents();
      int x = 0, y = 0;
      Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
      SDL_SetWindowPosition(w->window, wx + x - start_x, wy + y - start_y);
      if (!(buttons & SDL_BUTTON_LMASK)) break;
    }
  }
  void start_text_input(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override {
    SdlWindow* w = find(window);
    const int s = options_.scale;
    // The candidate area is scaled from game pixels, with the strip rows added above. An unknown
    // window counts as having no strip.
    SDL_Rect area{x * s, (y + (w ? w->shown_strip() : 0)) * s, width * s, height * s};
    SDL_SetTextInputRect(&area);
    SDL_StartTextInput();
  }
  void stop_text_input() override { SDL_StopTextInput(); }

  bool read_joystick(int index, JoystickReading& reading) override {
    if (index < 0 || size_t(index) >= joysticks_.size()) return false;
    SDL_Joystick* j = joysticks_[size_t(index)];
    if (!SDL_JoystickGetAttached(j)) return false;
    reading = {};
    auto axis = [&](int n) {
      if (n >= SDL_JoystickNumAxes(j)) return 0;
      // Axes go from SDL's -32768..32767 to -1000..1000: 16384 gives 500, and -32768 gives -1000.
      // An axis the device lacks reads 0.
      return std::clamp(int32_t(SDL_JoystickGetAxis(j, n)) * 1000 / 32767, -1000, 1000);
    };
    reading.x = axis(0);
    reading.y = axis(1);
    // At most 32 buttons fit the bitmask. The first hat becomes bits 1 up, 2 down, 4 left and 8
    // right, so a diagonal sets two bits.
    int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < buttons; ++b)
      if (SDL_JoystickGetButton(j, b)) reading.buttons |= 1u << b;
    if (SDL_JoystickNumHats(j) > 0) {
      Uint8 hat = SDL_JoystickGetHat(j, 0);
      reading.hat = uint8_t(((hat & SDL_HAT_UP) ? 1 : 0) | ((hat & SDL_HAT_DOWN) ? 2 : 0) |
                            ((hat & SDL_HAT_LEFT) ? 4 : 0) | ((hat & SDL_HAT_RIGHT) ? 8 : 0));
    }
    return true;
  }

 private:
  SdlWindow* find(WindowHandle handle) {
    for (auto& w : windows_)
      if (w->handle == handle) return w.get();
    return nullptr;
  }

  // The desktop mode of display 0, or 1024x768 when SDL cannot report it.
  SDL_DisplayMode desktop_mode() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      mode.w = 1024;
      mode.h = 768;
    }
    return mode;
  }

  // The client area: the game size and the strip above it, times the scale.
  void set_window_size(SdlWindow& w) {
    // For example, a 320x240 game with a 20-row strip at scale 2 becomes 640x520.
    SDL_SetWindowSize(w.window, w.width * options_.scale, (w.height + w.shown_strip()) * options_.scale);
  }

  // The outline in window pixels: each game rectangle covers its scaled pixels of the picture;
  // the menu strip always shows.
  void apply_shape(SdlWindow& w) {
    // An unshaped window keeps its full outline.
    if (!w.shaped) return;
    const Viewport v = viewport(w);
    std::vector<ShapeRect> shown;
    shown.reserve(w.shape.size() + 1);
    // The strip rectangle sits at negative game y, directly above the picture, across the full
    // game width.
    if (v.strip) {
      WindowRect c = game_rect_to_window(v, 0, -v.strip, w.width, v.strip);
      shown.push_back({c.x, c.y, c.x + c.width, c.y + c.height});
    }
    for (const ShapeRect& r : w.shape) {
      // A ShapeRect holds edges, so it becomes x, y, width and height for the viewport and then
      // edges again.
      WindowRect c = game_rect_to_window(v, r.left, r.top, r.right - r.left, r.bottom - r.top);
      shown.push_back({c.x, c.y, c.x + c.width, c.y + c.height});
    }
    x11_set_shape(w.window, shown);
  }

  // Uses the window's real size, so in full screen the picture is fitted to the display with no
  // strip.
  Viewport viewport(SdlWindow& w) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w.window, &ww, &wh);
    return fit_viewport(w.width, w.height, ww, wh, w.shown_strip());
  }

  // Resets out and fills it from one SDL event. false means the event has no engine meaning, and
  // poll_event moves on to the next one.
  bool translate(const SDL_Event& e, WindowEvent& out) {
    out = WindowEvent{};
    switch (e.type) {
      case SDL_QUIT:
        out.kind = WindowEventKind::quit;
        return true;
      case SDL_WINDOWEVENT:
        out.window = e.window.windowID;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.kind = WindowEventKind::close_request; return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = WindowEventKind::activated; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = WindowEventKind::deactivated; return true;
          case SDL_WINDOWEVENT_MINIMIZED: out.kind = WindowEventKind::minimised; return true;
          case SDL_WINDOWEVENT_RESTORED: out.kind = WindowEventKind::restored; return true;
          case SDL_WINDOWEVENT_MAXIMIZED:
            // The engine decides what maximising means; the window keeps its size.
            if (SdlWindow* w = find(out.window)) SDL_RestoreWindow(w->window);
            out.kind = WindowEventKind::maximise_request;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A new window size changes the viewport, so the outline is recomputed before a redraw
            // is reported.
            if (SdlWindow* w = find(out.window)) apply_shape(*w);
            out.kind = WindowEventKind::exposed;
            return true;
          case SDL_WINDOWEVENT_EXPOSED: out.kind = WindowEventKind::exposed; return true;
          default: return false;
        }
      case SDL_KEYDOWN:
        out.kind = WindowEventKind::key_down;
        out.window = e.key.windowID;
        out.virtual_key = virtual_key_of_usage(int(e.key.keysym.scancode), options_.layout);
        // Keys with no virtual-key mapping produce no event.
        return out.virtual_key != 0;
      case SDL_MOUSEMOTION:
        out.kind = WindowEventKind::mouse_move;
        out.window = e.motion.windowID;
        // pointer_position uses this to keep window-relative coordinates while SDL reports no
        // focus window.
        last_motion_window_ = e.motion.windowID;
        return true;
      case SDL_MOUSEBUTTONDOWN:
        out.kind = WindowEventKind::mouse_button_down;
        out.window = e.button.windowID;
        // Only left, right and middle presses are reported, as 1, 2 and 4. Other buttons and every
        // release are dropped.
        out.virtual_key = e.button.button == SDL_BUTTON_LEFT    ? 1
                          : e.button.button == SDL_BUTTON_RIGHT ? 2
                          : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                 : 0;
        return out.virtual_key != 0;
      case SDL_MOUSEWHEEL: {
        // Flipped wheels are turned back, and each notch counts 120. For example, y = 2 gives 240;
        // the result is clamped to 16 bits.
        int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (y == 0) return false;
        out.kind = WindowEventKind::wheel;
        out.window = e.wheel.windowID;
        out.wheel = std::clamp(y * 120, -32768, 32767);
        return true;
      }
      case SDL_DROPBEGIN:
        // Files are gathered from here until SDL_DROPCOMPLETE delivers them all as one event.
        dropping_ = true;
        dropped_.clear();
        return false;
      case SDL_DROPFILE: {
        if (e.drop.file) {
          std::string name = utf8_to_cp932(e.drop.file);
          // SDL hands over the name string, so it is freed here once converted.
          SDL_free(e.drop.file);
          if (name.size() > kMaxPathBytes) name.resize(kMaxPathBytes);
          if (dropped_.size() < kMaxDroppedFiles) dropped_.push_back(std::move(name));
        }
        if (dropping_) return false;
        // A drop without a begin event: deliver each file as it comes.
        out.kind = WindowEventKind::files_dropped;
        out.window = e.drop.windowID;
        out.files = std::move(dropped_);
        dropped_.clear();
        return true;
      }
      case SDL_DROPTEXT:
        // Dropped text is ignored, but its string still has to be freed.
        SDL_free(e.drop.file);
        return false;
      case SDL_DROPCOMPLETE:
        dropping_ = false;
        // A drop that brought no files produces no event.
        if (dropped_.empty()) return false;
        out.kind = WindowEventKind::files_dropped;
        out.window = e.drop.windowID;
        out.files = std::move(dropped_);
        dropped_.clear();
        return true;
      case SDL_TEXTINPUT:
        out.kind = WindowEventKind::text_input;
        out.window = e.text.windowID;
        out.text = utf8_to_cp932(e.text.text);
        return true;
      case SDL_TEXTEDITING:
        out.kind = WindowEventKind::text_composition;
        out.window = e.edit.windowID;
        out.text = utf8_to_cp932(e.edit.text);
        return true;
      default: return false;
    }
  }

  SdlOptions options_;
  std::vector<std::unique_ptr<SdlWindow>> windows_;
  std::vector<SDL_Joystick*> joysticks_;
  // Cursors created on demand, one per shape index of set_cursor_shape.
  SDL_Cursor* cursors_[13] = {};
  // True between SDL_DROPBEGIN and SDL_DROPCOMPLETE; dropped_ collects the files meanwhile.
  bool dropping_ = false;
  std::vector<std::string> dropped_;
  // The window id of the latest mouse motion event.
  WindowHandle last_motion_window_ = 0;
  // Keeps the unsupported-shape warning to one print per window system.
  bool shape_warned_ = false;
};

// The SDL message box with `&` accelerators removed (SDL would draw them literally).
// `closed` is the answer of a box closed without a button (the close box); a box that cannot be
// shown answers `fallback`.
int show_box(Uint32 flags, std::string_view text, std::string_view caption, const SDL_MessageBoxButtonData* buttons,
                int count, int fallback, uint32_t owner = 0, std::optional<int> closed = std::nullopt) {
  auto strip = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
  };
  std::string message = cp932_to_utf8(text);
  // An empty caption is replaced by a fixed CP932 title before conversion.
  std::string title = strip(cp932_to_utf8(caption.empty() ? std::string_view("\x83\x47\x83\x89\x81\x5B") : caption));
  SDL_MessageBoxData data{flags, owner ? SDL_GetWindowFromID(owner) : nullptr, title.c_str(), message.c_str(), count, buttons, nullptr};
  int chosen = -1;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) return fallback;
  // chosen < 0 means no button was pressed. That case answers `closed` if given, otherwise
  // `fallback`.
  return chosen < 0 ? closed.value_or(fallback) : chosen;
}

}  // namespace

// The hints are set before the subsystems start, so they apply from the first window on.
std::unique_ptr<WindowSystem> open_sdl_window_system(const SdlOptions& options, std::string* error) {
  // A plain software framebuffer: a GL-backed one costs ~200 ms at start and buys nothing.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Closing the last window then adds no SDL_QUIT; it arrives only as a close_request.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Joystick input keeps arriving while no window has focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Full-screen windows stay up when focus moves away.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  // File drop events are enabled here so that translate receives them.
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  return std::make_unique<SdlWindowSystem>(options);
}

// Empty when no video driver is initialised.
std::string sdl_video_driver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

uint32_t SdlClock::now_ms() { return SDL_GetTicks(); }
void SdlClock::sleep_ms(uint32_t ms) { SDL_Delay(ms); }

void SdlDialogs::show_error(uint32_t number, std::string_view text) {
  std::string utf8 = cp932_to_utf8(text);
  // The report goes to stderr first, so it stays even when no box can be shown; the answer is
  // ignored.
  std::fprintf(stderr, "error %06u\n%s\n", unsigned(number), utf8.c_str());
  static const SDL_MessageBoxButtonData kOk[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
  show_box(SDL_MESSAGEBOX_ERROR, text, "", kOk, 1, 0);
}

ErrorChoice SdlDialogs::show_error_dialog(const ErrorDialogRequest& request) {
  std::string utf8 = cp932_to_utf8(request.text);
  std::fprintf(stderr, "error %06u\n%s\n", unsigned(request.number), utf8.c_str());
  constexpr int kExit = 0, kEdit = 1;
  // The edit button appears for default_choice or shown. It takes Return only for default_choice
  // without retry; otherwise Return and Escape both go to exit. So default_choice with retry shows
  // both buttons, and Return exits.
  const bool edit = request.edit == EditButton::default_choice || request.edit == EditButton::shown;
  const bool edit_default = request.edit == EditButton::default_choice && !request.retry;
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (edit)
    buttons[count++] = {edit_default ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : 0u, kEdit, "編集"};
  buttons[count++] = {Uint32(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) |
                          (edit_default ? 0u : Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT)),
                      kExit, "終了"};
  // A closed box and a box that cannot be shown both answer exit.
  int chosen = show_box(SDL_MESSAGEBOX_ERROR, request.text, request.caption, buttons, count, kExit, request.owner);
  return chosen == kEdit ? ErrorChoice::edit : ErrorChoice::exit;
}

void SdlDialogs::show_message(std::string_view text, std::string_view caption) {
  static const SDL_MessageBoxButtonData kOk[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
  // Fallback -1 marks a box that could not be shown or was closed without a button; in that case
  // the text goes to stderr.
  if (show_box(SDL_MESSAGEBOX_INFORMATION, text, caption, kOk, 1, -1) < 0) {
    std::string utf8 = cp932_to_utf8(text);
    std::fprintf(stderr, "message\n%s\n", utf8.c_str());
  }
}

Dialogs::Answer SdlDialogs::ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) {
  static const SDL_MessageBoxButtonData kYesNo[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
                                                    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"}};
  // The fallback follows default_yes, so a box that is closed or cannot be shown gives the default
  // answer.
  int chosen = show_box(SDL_MESSAGEBOX_INFORMATION, text, caption, kYesNo, 2, default_yes ? 1 : 0);
  return chosen == 1 ? Answer::yes : Answer::no;
}

Dialogs::Answer SdlDialogs::message_box(const MessageBoxRequest& request) {
  // Button ids are the answers; the texts stay alive in the static table of box_button_text.
  const std::vector<Answer> answers = box_buttons(request.buttons);
  const Answer fallback = box_default_answer(request.buttons, request.default_button);
  const std::optional<Answer> escape = box_escape_answer(request.buttons);
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  for (Answer a : answers) {
    Uint32 flags = 0;
    // The default answer takes Return and the escape answer takes Escape; one button can carry
    // both.
    if (a == fallback) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (escape && a == *escape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[count++] = {flags, int(a), box_button_text(a).data()};
  }
  Uint32 style = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (request.icon) {
    case BoxIcon::warning: style |= SDL_MESSAGEBOX_WARNING; break;
    case BoxIcon::error: style |= SDL_MESSAGEBOX_ERROR; break;
    case BoxIcon::none: break;
    // Unlisted icon values get the information style.
    default: style |= SDL_MESSAGEBOX_INFORMATION; break;
  }
  // Closing the box answers box_close_answer. A box that cannot be shown answers the default.
  const int chosen = show_box(style, request.text, request.caption, buttons, count, int(fallback),
                                       request.owner, int(box_close_answer(request.buttons)));
  return Answer(chosen);
}

}  // namespace mv
