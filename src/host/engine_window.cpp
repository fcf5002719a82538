/*
 * Keeps the records of the engine's windows and drives their platform windows. Start-up checks the
 * desktop, prepares record 0 and creates its hidden window; the frame loop shows it later, and the
 * event pump routes each platform event to the record whose handle it names. A record counts as
 * live only while its state is 1 and its handle is non-zero, and closing clears both before the
 * platform window is destroyed. A close box goes through the record's close mode, which may ask
 * the player, stop the engine or close only that window.
 */
#include "host/engine_window.h"

#include "common/error_report.h"
#include "graphics/presentation.h"
#include "host/engine_records.h"
#include "host/host_state.h"
#include "host/scripted_answers.h"
#include "host/subsystem_state.h"
#include "host/window_commands.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"
#include "services/menu_loop.h"

namespace mv {

template <>
WindowsState* new_state<WindowsState>() { return new WindowsState(); }
template <>
void delete_state<WindowsState>(WindowsState* state) noexcept { delete state; }

namespace {

constexpr uint32_t kModeChangeFailed = 105210;

// Converts a UTF-8 literal to CP932 before it is shown, matching the CP932 titles kept in the
// records.
std::string message(const char* utf8) { return utf8_to_cp932(utf8); }

}  // namespace

WindowsState::WindowsState() {
  // Each record carries its own slot number, which the event pump uses to turn a handle back into
  // an index.
  for (int i = 0; i < kEngineWindows; ++i) windows[size_t(i)].index = i;
}

WindowSystem& window_system(Engine& engine) {
  if (WindowSystem* platform = platform_window_system(engine)) return *platform;
  WindowsState& s = windows_state(engine);
  // The headless system is made once and kept in the state, so later calls return the same object.
  if (!s.fallback) s.fallback = std::make_unique<HeadlessWindowSystem>();
  return *s.fallback;
}

EngineWindow* window_of_handle(Engine& engine, WindowHandle handle) {
  // A zero handle never matches, even though records without a window hold zero; only records
  // whose state is 1 are searched.
  if (!handle) return nullptr;
  for (EngineWindow& w : windows_state(engine).windows)
    if (w.state == 1 && w.handle == handle) return &w;
  return nullptr;
}

void prepare_main_window(Engine& engine) {
  const StartupConfig& config = script_set(engine).config;
  EngineWindow& w = windows_state(engine).windows[0];
  w.index = 0;
  // Sizes below 1 from the configuration are raised to 1; a width of 0 becomes 1.
  w.width = std::max(config.width, 1);
  w.height = std::max(config.height, 1);
  w.title = config.title;
  w.close_mode = kCloseAsk;
  w.cancel_hide_on_move = w.cancel_hide_on_click = w.cancel_hide_on_wheel = true;
  w.prepared = true;
  w.state = 1;
}

std::string window_class_name(Engine& engine, int index) {
  // The instance name: the game folder with its separators turned into ':'.
  std::string name = host_state(engine).game_directory;
  // Example: a folder "/games/a" gives ":games:a", and index 2 then gives ":games:a_sub_2".
  for (char& c : name)
    if (c == '/' || c == '\\') c = ':';
  if (index > 0) name += "_sub_" + std::to_string(index);
  return name;
}

bool create_engine_window(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return false;
  const StartupConfig& config = script_set(engine).config;
  WindowsState& s = windows_state(engine);
  EngineWindow& w = s.windows[size_t(index)];
  bool framed = config.window_frame != 0;
  WindowSpec request;
  request.width = w.width;
  request.height = w.height;
  request.title = w.title;
  // Exact fit makes every window borderless. Otherwise an unframed configuration makes only window
  // 0 borderless, and the others get a caption that is resizable only for window 0, and only when
  // the configuration allows it.
  if (s.exact_fit) {
    request.frame = FrameStyle::borderless;
  } else if (index == 0 && !framed) {
    request.frame = FrameStyle::borderless;
  } else {
    request.frame = FrameStyle::captioned;
    request.resizable = index == 0 && config.resizable_frame != 0;
  }
  // Only an unframed main window is a tool window, and only a framed screen-saver build stays on
  // top. Unframed windows and window 0 are centred.
  request.tool_window = index == 0 && !framed;
  request.always_on_top = framed && s.screen_saver_build;
  request.centred = !framed || index == 0;
  request.x = w.x;
  request.y = w.y;
  request.class_name = window_class_name(engine, index);
  // The new window starts hidden and inactive; show_engine_window and the activation event set
  // these flags later.
  WindowHandle handle = window_system(engine).create_window(request);
  if (!handle) return false;
  w.handle = handle;
  w.active = false;
  w.shown = false;
  return true;
}

int open_main_window(Engine& engine) {
  WindowSystem& ws = window_system(engine);
  StartupConfig& config = script_set(engine).config;
  WindowsState& s = windows_state(engine);
  Dialogs* dialogs = platform_dialogs(engine);
  int desktop_width = ws.desktop_width(), desktop_height = ws.desktop_height();
  // A screen-saver build takes the desktop size, so the size check below passes and exact fit is
  // set.
  if (s.screen_saver_build) {
    config.width = desktop_width;
    config.height = desktop_height;
  }
  const std::string caption = message("エラー");
  if (desktop_width < config.width || desktop_height < config.height) {
    if (dialogs) dialogs->show_message(message("画面サイズが対応していません。"), caption);
    return -1;
  }
  // Example: a 1920 x 1080 desktop with a 640 x 480 game is not an exact fit, so window 0 keeps
  // the frame the configuration asks for.
  s.exact_fit = desktop_width == config.width && desktop_height == config.height;
  prepare_main_window(engine);
  if (!create_engine_window(engine, 0)) {
    // Record 0 is marked as having no window, so later show, close and event code pass it by.
    s.windows[0].state = -1;
    if (dialogs) dialogs->show_message(message("ウィンドウが生成できませんでした。"), caption);
    return -1;
  }
  return 0;
}

void show_engine_window(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return;
  EngineWindow& w = windows_state(engine).windows[size_t(index)];
  if (w.state != 1 || !w.handle) return;
  window_system(engine).show(w.handle);
  w.shown = true;
}

void close_engine_window(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return;
  EngineWindow& w = windows_state(engine).windows[size_t(index)];
  WindowHandle handle = w.handle;
  // The record forgets its window before the window goes, so nothing reaches a dead handle.
  w.state = -1;
  w.handle = 0;
  w.shown = false;
  // For window 0 this also clears the host's window_active flag.
  set_window_active(engine, index, false);
  WindowsState& s = windows_state(engine);
  // A pending drag of this window is dropped, so the next frame does not move a closed window.
  if (s.pending_drag == index + 1) s.pending_drag = 0;
  if (handle) window_system(engine).destroy_window(handle);
  // Destroying a window ends the engine unless it was closed on its own.
  if (w.close_mode != kCloseThisOnly) host_state(engine).running = false;
}

void show_cursor_for_box(Engine& engine) {
  windows_state(engine).windows[0].hide_timer_running = false;
  HostState& h = host_state(engine);
  // The platform cursor is shown only when the host believes it hidden, so repeated calls do not
  // repeat the platform call.
  if (!h.cursor_visible) {
    h.cursor_visible = true;
    window_system(engine).show_cursor(true);
  }
}

void handle_close_request(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return;
  WindowsState& s = windows_state(engine);
  HostState& h = host_state(engine);
  EngineWindow& w = s.windows[size_t(index)];
  switch (w.close_mode) {
    case kCloseReport:
      h.close_request = 1;
      return;
    case kCloseAsk: {
      show_cursor_for_box(engine);
      EngineWindow& main = s.windows[0];
      // The modal flag keeps frames from running while the question is open; it is cleared before
      // the answer is acted on.
      s.modal = true;
      const Dialogs::Answer answer = answer_yes_no(engine, message("終了します。よろしいですか？"), main.title, true);
      s.modal = false;
      // Any answer but yes leaves the window and the engine as they were.
      if (answer != Dialogs::Answer::yes) return;
      set_stop(engine, true);
      close_engine_window(engine, index);
      return;
    }
    case kCloseQuit:
      set_stop(engine, true);
      close_engine_window(engine, index);
      return;
    // Close mode 3 and any unknown value go straight to close_engine_window, which keeps the
    // engine running only for mode 3.
    default:
      close_engine_window(engine, index);
      return;
  }
}

int set_full_screen(Engine& engine, bool on) {
  WindowsState& s = windows_state(engine);
  // Asking for the mode already in effect does nothing and returns 0.
  if (s.full_screen == on) return 0;
  EngineWindow& w = s.windows[0];
  if (w.state != 1 || !w.handle) return -1;
  // A failed switch reports the mode-change error code. A failed switch to full screen returns -1
  // and stays windowed, while a failed switch back still records windowed mode and repaints.
  if (!window_system(engine).set_full_screen(w.handle, on)) {
    report_error_unlocated(engine, kModeChangeFailed, false);
    if (on) return -1;
  }
  s.full_screen = on;
  repaint_window(engine, 0);
  repaint_menu_strip(engine, 0);  // back in a window, the strip returns
  return 1;
}

void set_window_active(Engine& engine, int index, bool active) {
  if (index < 0 || index >= kEngineWindows) return;
  windows_state(engine).windows[size_t(index)].active = active;
  // Window 0's flag is mirrored into the host state, where the interpreter reads it.
  if (index == 0) host_state(engine).window_active = active;
}

bool pump_window_events(Engine& engine) {
  WindowSystem& ws = window_system(engine);
  HostState& h = host_state(engine);
  WindowEvent e;
  while (ws.poll_event(e)) {
    // A quit event stops the engine, but the loop keeps draining the queue, so events already
    // queued are still handled.
    if (e.kind == WindowEventKind::quit) {
      set_stop(engine, true);
      h.running = false;
      continue;
    }
    EngineWindow* w = window_of_handle(engine, e.window);
    if (!w) continue;  // a window that is not (or no longer) the engine's
    switch (e.kind) {
      case WindowEventKind::close_request: handle_close_request(engine, w->index); break;
      case WindowEventKind::activated:
        set_window_active(engine, w->index, true);
        repaint_window(engine, w->index);
        break;
      case WindowEventKind::deactivated: set_window_active(engine, w->index, false); break;
      case WindowEventKind::maximise_request: h.maximize_request = w->index + 1; break;
      case WindowEventKind::restored:
      case WindowEventKind::exposed:
        repaint_window(engine, w->index);
        repaint_menu_strip(engine, w->index);
        break;
      case WindowEventKind::files_dropped:
        // A new drop replaces the previous list, and the count matches its size.
        h.dropped_files = std::move(e.files);
        h.dropped_count = int64_t(h.dropped_files.size());
        break;
      case WindowEventKind::key_down: h.last_key = e.virtual_key; break;
      case WindowEventKind::mouse_move: h.mouse_moved = 0x80; break;
      case WindowEventKind::mouse_button_down: {
        int32_t x = 0, y = 0;
        // A click on a window's menu bar belongs to the menu, not to the game.
        if (e.virtual_key == 1 && ws.pointer_position(e.window, x, y) && take_menu_bar_click(engine, w->index, x, y))
          break;
        h.last_click = e.virtual_key;
        if (e.virtual_key == 1) drag_area_click(engine, w->index);
        break;
      }
      // The wheel amount is truncated to 16 bits.
      case WindowEventKind::wheel: h.wheel = int16_t(e.wheel); break;
      default: break;
    }
  }
  // The running flag may have been cleared during this pump by a quit event or by
  // close_engine_window.
  return h.running;
}

}  // namespace mv
