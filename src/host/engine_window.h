#pragma once
// The engine's four top-level windows: window 0 is the main window made at start-up, 1 ... 3
// come from the window command. Each shows a screen display object. The window system's events
// (close box, activation, maximise, dropped files, keys, pointer, wheel) land here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/event_pump.h"
#include "platform/window_system.h"

namespace mv {

class Engine;
struct DisplayObject;

inline constexpr int kEngineWindows = 4;

// What the close box does.
enum CloseMode : uint8_t {
  kCloseReport = 0,     // only sets the close request that scripts read
  kCloseAsk = 1,        // asks the player before quitting
  kCloseQuit = 2,       // quits without asking
  kCloseThisOnly = 3,   // closes this window; the engine keeps running
};

struct EngineWindow {
  int index = 0;
  int32_t x = 0, y = 0;  // position asked for by the window command
  int32_t width = 128, height = 128;  // client size in game pixels
  bool prepared = false;
  uint8_t close_mode = kCloseAsk;
  std::string title;  // CP932
  DisplayObject* screen = nullptr;  // the picture shown; owned by the display tree
  std::string menu_name;
  bool cleared = false;  // something was drawn since the window was last painted black
  WindowHandle handle = 0;
  int state = -1;  // -1 no window, 1 the window exists
  bool active = false;
  bool shown = false;
  // The cursor auto-hide of this window (only window 0's is used).
  bool cancel_hide_on_move = true, cancel_hide_on_click = true, cancel_hide_on_wheel = true;
  bool hide_timer_running = false;
  uint32_t hide_timer_start = 0;
};

struct WindowsState {
  std::array<EngineWindow, kEngineWindows> windows;
  bool full_screen = false;
  bool exact_fit = false;  // the desktop has exactly the main window's size
  bool modal = false;      // the quit question is open: no frame runs
  bool block_screen_saver = true;
  bool screen_saver_build = false;
  // Used when the engine was given no window system (headless runs).
  std::unique_ptr<HeadlessWindowSystem> fallback;
  int pending_drag = 0;  // index + 1 of the window the next frame moves with the pointer

  WindowsState();
};

// The engine's window system: the platform's, or a headless one made on first use.
WindowSystem& window_system(Engine& engine);

// The window with this handle, or null.
EngineWindow* window_of_handle(Engine& engine, WindowHandle handle);

// Prepares record 0 from the configuration: size, title, close mode 1 (ask), the auto-hide
// cancel flags on, window state 1.
void prepare_main_window(Engine& engine);

// The X11 class of a window: the instance name (the game folder with ':' for its
// separators), followed by "_sub_" and the index for windows 1 ... 3.
std::string window_class_name(Engine& engine, int index);

// Creates the (hidden) window of a record from its size and title and the configuration's frame
// settings; false when the window system refused.
bool create_engine_window(Engine& engine, int index);

// The start-up part of the main window: the screen check (a desktop smaller than the game is
// refused with a message, an equal one sets the exact-fit flag), preparing record 0 and
// creating its window. 0, or -1 after the message was shown.
int open_main_window(Engine& engine);

// Shows a window (the frame loop shows window 0 after the first script pass).
void show_engine_window(Engine& engine, int index);

// Closes a window as the close box does once the close was allowed: the record has no window any
// more and its handle is cleared. Unless its close mode is 3 this ends the engine (the running
// flag is cleared).
void close_engine_window(Engine& engine, int index);

// A box or dialog needs the pointer: window 0's auto-hide ends and the cursor comes back.
void show_cursor_for_box(Engine& engine);

// The close box of a window, by its close mode: report, ask, quit or close only this window.
void handle_close_request(Engine& engine, int index);

// Switches window 0 between windowed and full-screen display: 1 switched, 0 already in that
// mode, -1 the switch failed (the window stays windowed).
int set_full_screen(Engine& engine, bool on);

// Sets a window's active flag; window 0's is the one the interpreter waits for.
void set_window_active(Engine& engine, int index, bool active);

// Handles every pending window event. false once the engine must end (the main window was
// closed or the application was asked to quit).
bool pump_window_events(Engine& engine);

// The event pump an engine's platform services take (`PlatformServices::events`).
class WindowEventPump final : public EventPump {
 public:
  explicit WindowEventPump(Engine& engine) : engine_(engine) {}
  bool pump() override { return pump_window_events(engine_); }

 private:
  Engine& engine_;
};

}  // namespace mv
