#pragma once
// Top-level windows, their events, the keyboard, the pointer and joysticks. Window handles
// are non-zero numbers; 0 is no window. Positions reported to the engine are in the window's
// game coordinates: a window shown scaled or in full screen maps them back to its game size.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/presenter.h"

namespace mv {

using WindowHandle = uint32_t;

enum class FrameStyle : uint8_t {
  captioned,   // title bar, close and minimise boxes
  borderless,  // no frame at all
};

struct WindowSpec {
  int32_t width = 128, height = 128;  // the game size of the client area
  std::string title;                  // CP932
  FrameStyle frame = FrameStyle::captioned;
  bool resizable = false;
  bool centred = true;  // else placed at (x, y)
  int32_t x = 0, y = 0;
  bool always_on_top = false;
  bool tool_window = false;  // kept off the task bar
  std::string class_name;     // the X11 WM_CLASS (CP932); empty leaves the toolkit's own
};

enum class WindowEventKind : uint8_t {
  close_request,  // the close box (or the system's close command)
  activated,
  deactivated,
  maximise_request,
  minimised,
  restored,
  exposed,  // uncovered or resized: the picture must be shown again
  files_dropped,
  key_down,
  mouse_move,
  mouse_button_down,
  wheel,
  quit,  // the application was asked to end (a signal, the session closing)
  text_input,        // text typed or committed by the IME, while text input is on
  text_composition,  // the IME's text being composed (empty when it ends), while text input is on
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::quit;
  WindowHandle window = 0;
  int32_t virtual_key = 0;  // key_down: the virtual-key number; mouse_button_down: 1 left, 2 right, 4 middle
  int32_t wheel = 0;        // wheel: +120 per notch away from the user
  std::vector<std::string> files;  // files_dropped: CP932 paths
  std::string text;                // text_input, text_composition: CP932
};

// A joystick's reading: axes scaled to -1000 ... 1000, buttons as bits 0 ... 31, the first
// hat as up/down/left/right bits 0 ... 3.
struct JoystickReading {
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  uint8_t hat = 0;
};

// One rectangle of a window's outline in game pixels, rows counted from the top.
struct ShapeRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom one past the last pixel
};

// Where the window command puts a window in the stacking order.
enum class StackPlace : uint8_t { topmost, not_topmost, top, bottom, behind };

class WindowSystem : public Display {
 public:
  // What tells this display apart from others for what is measured on it (the video driver,
  // the display's name, the scale); empty when nothing is worth keeping.
  virtual std::string display_identity() { return {}; }
  // Creates a hidden window; 0 on failure.
  virtual WindowHandle create_window(const WindowSpec& request) = 0;
  // Destroys the window and its presenter; an unknown handle is ignored.
  virtual void destroy_window(WindowHandle window) = 0;
  virtual void set_title(WindowHandle window, std::string_view cp932) = 0;
  // The game size of the client area (the shown size is this times the scale).
  virtual void set_size(WindowHandle window, int32_t width, int32_t height) = 0;
  virtual void set_position(WindowHandle window, int32_t x, int32_t y) = 0;
  virtual void set_frame_style(WindowHandle window, FrameStyle frame) = 0;
  // Full screen at the desktop's resolution, the game picture scaled with its aspect ratio kept;
  // false when the switch failed.
  virtual bool set_full_screen(WindowHandle window, bool on) = 0;
  virtual void show(WindowHandle window) = 0;
  virtual void activate(WindowHandle window) = 0;
  virtual bool minimised(WindowHandle window) = 0;
  // Brings a minimised window back to its normal size.
  virtual void restore(WindowHandle window) { (void)window; }

  // The window's presenter on the given path, created on first use. A window keeps the path of
  // its first presenter; asking for the other one returns the existing presenter. Null for an
  // unknown window or when the path cannot be set up.
  virtual Presenter* presenter(WindowHandle window, PresentPath path) = 0;

  // The next pending event; false when none is left.
  virtual bool poll_event(WindowEvent& event) = 0;

  // Keyboard and mouse button snapshot as 256 virtual-key bytes, bit 7 set while down.
  virtual void keyboard_state(uint8_t keys[256]) = 0;
  // The pointer in the window's game coordinates (it may lie outside the window); false when
  // it is unknown.
  virtual bool pointer_position(WindowHandle window, int32_t& x, int32_t& y) = 0;
  // Moves the pointer to a game position of the window.
  virtual void warp_pointer(WindowHandle window, int32_t x, int32_t y) = 0;
  virtual void show_cursor(bool visible) = 0;
  // The pointer shape over the engine's windows: 0 arrow, 1 I-beam, 2 wait, 3 cross,
  // 4 up arrow, 5 NW-SE, 6 NE-SW, 7 W-E, 8 N-S, 9 all directions, 10 forbidden, 11 hand,
  // 12 arrow with wait.
  virtual void set_cursor_shape(int shape) = 0;

  // Opens up to `wanted` joysticks; returns how many are open.
  virtual int open_joysticks(int wanted) = 0;
  virtual bool read_joystick(int index, JoystickReading& reading) = 0;

  // Whether the desktop's screen saver may start while the engine runs (blocked at first).
  virtual void allow_screen_saver(bool allowed) { (void)allowed; }

  // ---- placing and shaping windows (the window command) ----
  virtual void hide(WindowHandle window) { (void)window; }
  virtual void minimise(WindowHandle window) { (void)window; }
  // topmost keeps the window above all others; any other place first ends that (not_topmost
  // does nothing more), then raises it (top), lowers it (bottom) or puts it just below
  // `sibling` (behind).
  virtual void set_stack_place(WindowHandle window, StackPlace place, WindowHandle sibling) {
    (void)window, (void)place, (void)sibling;
  }
  virtual void set_maximise_box(WindowHandle window, bool on) { (void)window, (void)on; }
  // The frame's outer rectangle in screen pixels; false when unknown.
  virtual bool outer_rect(WindowHandle window, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    (void)window, (void)x, (void)y, (void)width, (void)height;
    return false;
  }
  // The window's visible outline in game pixels (no rectangles: nothing shows), kept across
  // scale and full-screen changes.
  virtual void set_shape(WindowHandle window, const std::vector<ShapeRect>& rects) { (void)window, (void)rects; }
  // A strip of `height` game rows above the picture for the window's menu bar (0: none). In a
  // window the client area grows by it and the picture shows below it: pointer positions over
  // it have negative y, and presented rows with negative y land in it. Full screen shows no
  // strip (the bar then covers the picture's top rows).
  virtual void set_menu_strip(WindowHandle window, int32_t height) { (void)window, (void)height; }
  // Moves the window with the pointer until the left button is up (a drag started by a click).
  virtual void begin_move(WindowHandle window) { (void)window; }
  // The desktop's own id of the window (an X11 window id), for plug-ins; the engine's handle
  // where there is none.
  virtual uintptr_t native_handle(WindowHandle window) { return window; }
  // Text input (typing and the IME), off unless started: the window gets text_input and
  // text_composition events; the IME shows its candidates near the area (game coordinates).
  virtual void start_text_input(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
    (void)window, (void)x, (void)y, (void)width, (void)height;
  }
  virtual void stop_text_input() {}
};

// Windows that exist only as records: tests feed events, keys, pointer positions and
// joysticks, and read back what was presented (kept top-down, BGRA, per window).
class HeadlessWindowSystem final : public WindowSystem {
 public:
  HeadlessWindowSystem(int desktop_width = HeadlessDisplay::kDefaultWidth,
                       int desktop_height = HeadlessDisplay::kDefaultHeight);
  ~HeadlessWindowSystem() override;

  int desktop_width() override { return desktop_width_; }
  int desktop_height() override { return desktop_height_; }

  WindowHandle create_window(const WindowSpec& request) override;
  void destroy_window(WindowHandle window) override;
  void set_title(WindowHandle window, std::string_view cp932) override;
  void set_size(WindowHandle window, int32_t width, int32_t height) override;
  void set_position(WindowHandle window, int32_t x, int32_t y) override;
  void set_frame_style(WindowHandle window, FrameStyle frame) override;
  bool set_full_screen(WindowHandle window, bool on) override;
  void show(WindowHandle window) override;
  void activate(WindowHandle window) override;
  bool minimised(WindowHandle window) override;
  void restore(WindowHandle window) override { set_minimised(window, false); }
  Presenter* presenter(WindowHandle window, PresentPath path) override;
  bool poll_event(WindowEvent& event) override;
  void keyboard_state(uint8_t keys[256]) override;
  bool pointer_position(WindowHandle window, int32_t& x, int32_t& y) override;
  void warp_pointer(WindowHandle window, int32_t x, int32_t y) override;
  void show_cursor(bool visible) override { cursor_visible_ = visible; ++cursor_changes_; }
  void set_cursor_shape(int shape) override { cursor_shape_ = shape; }
  int open_joysticks(int wanted) override;
  bool read_joystick(int index, JoystickReading& reading) override;
  void hide(WindowHandle window) override;
  void minimise(WindowHandle window) override { set_minimised(window, true); }
  void set_stack_place(WindowHandle window, StackPlace place, WindowHandle sibling) override;
  void set_maximise_box(WindowHandle window, bool on) override;
  bool outer_rect(WindowHandle window, int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
  void set_shape(WindowHandle window, const std::vector<ShapeRect>& rects) override;
  void set_menu_strip(WindowHandle window, int32_t height) override;
  void begin_move(WindowHandle window) override;
  void start_text_input(WindowHandle window, int32_t, int32_t, int32_t, int32_t) override {
    text_input_window_ = window;
  }
  void stop_text_input() override { text_input_window_ = 0; }

  // ---- for tests ----
  struct Window {
    WindowHandle handle = 0;
    WindowSpec request;
    bool shown = false;
    bool full_screen = false;
    bool is_minimised = false;
    int32_t pointer_x = -1, pointer_y = -1;
    std::unique_ptr<Presenter> presenter;
    std::vector<uint8_t> pixels;  // top-down BGRA of the game size
    int32_t strip = 0;                  // menu strip rows (kept in full screen, where none shows)
    std::vector<uint8_t> strip_pixels;  // top-down BGRA, game width x the shown strip
    int presents = 0;
    std::vector<PresentRect> last_rects;
    bool topmost = false;
    bool maximise_box = false;
    bool shaped = false;
    std::vector<ShapeRect> shape;
    int moves_begun = 0;
  };
  Window* window(WindowHandle handle);
  size_t window_count() const { return windows_.size(); }
  void push_event(WindowEvent event) { events_.push_back(std::move(event)); }
  void set_key(int virtual_key, bool down) { keys_[virtual_key & 0xFF] = down ? 0x80 : 0; }
  void set_pointer(WindowHandle window, int32_t x, int32_t y);
  void set_minimised(WindowHandle window, bool on);
  std::vector<JoystickReading>& joysticks() { return joysticks_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_changes() const { return cursor_changes_; }
  int cursor_shape() const { return cursor_shape_; }
  // Handles from the bottom of the stacking order to the top; topmost windows stay above.
  std::vector<WindowHandle> stacking() const;
  WindowHandle text_input_window() const { return text_input_window_; }

 private:
  int desktop_width_, desktop_height_;
  WindowHandle next_handle_ = 1;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<WindowEvent> events_;
  size_t next_event_ = 0;
  uint8_t keys_[256] = {};
  std::vector<JoystickReading> joysticks_;
  int open_joysticks_ = 0;
  bool cursor_visible_ = true;
  int cursor_changes_ = 0;
  int cursor_shape_ = 0;
  WindowHandle text_input_window_ = 0;
};

}  // namespace mv
