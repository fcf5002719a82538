#include "services/menu_loop.h"

#include <algorithm>
#include <cstring>

#include "graphics/display_object.h"
#include "graphics/presentation.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "host/scripted_answers.h"
#include "platform/clock.h"
#include "platform/window_system.h"
#include "services/menu_drawing.h"
#include "services/menu_state.h"
#include "services/menu_tracker.h"

namespace mv {

namespace {

constexpr int32_t kEscapeKey = 0x1B;
constexpr uint32_t kIdleWaitMs = 10;

// Shows the window's picture with the open menus drawn over it. With a strip the tracker's
// area is the strip and the picture below it, presented as the two parts.
void present_with_menus(Engine& engine, int index, const MenuTracker& tracker) {
  EngineWindow& w = windows_state(engine).windows[size_t(index)];
  Presenter* presenter = window_presenter(engine, index);
  if (!presenter) return;
  DisplayObject picture;
  const int32_t width = w.screen ? w.screen->width : w.width, height = w.screen ? w.screen->height : w.height;
  const int32_t strip = menu_strip_rows(engine, index);
  if (!allocate_pixels(picture, width, height + strip)) return;
  // Bottom-up rows: the picture first, the strip above it.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  std::memset(picture.pixels.get(), 0, bytes + size_t(width) * size_t(strip) * 4);
  if (w.screen && w.screen->pixels) std::memcpy(picture.pixels.get(), w.screen->pixels.get(), bytes);
  // A popup leaves the bar in the strip as it was.
  if (strip && !tracker.bar_mode())
    draw_menu_bar(engine, picture, menu_state(engine).bars[size_t(index)].menus[0], tracker.metrics(), -1);
  draw_open_menus(engine, picture, tracker);
  const int32_t x = w.screen ? int32_t(w.screen->x) : 0, y = w.screen ? int32_t(w.screen->y) : 0;
  const PresentRect rects[2] = {{x, y, 0, 0, width, height}, {x, y - strip, 0, height, width, strip}};
  const BottomUpImage image{picture.pixels.get(), width, height + strip};
  presenter->present(image, rects, strip ? 2 : 1);
}

// The tracker's input for a window event; false when the event means nothing to an open menu.
bool menu_input_of(Engine& engine, const WindowEvent& e, WindowHandle window, int32_t strip, MenuInput& input) {
  if (e.kind == WindowEventKind::quit) {
    input.kind = MenuInputKind::quit;
    return true;
  }
  if (e.window != window) {
    // A click into another engine window closes the menu.
    input.kind = MenuInputKind::focus_lost;
    return e.kind == WindowEventKind::mouse_button_down || e.kind == WindowEventKind::activated;
  }
  switch (e.kind) {
    case WindowEventKind::mouse_move:
    case WindowEventKind::mouse_button_down:
      input.kind = e.kind == WindowEventKind::mouse_move ? MenuInputKind::pointer_move : MenuInputKind::button_down;
      if (!window_system(engine).pointer_position(window, input.x, input.y)) input.x = input.y = -1;
      else input.y += strip;  // the tracker counts rows from the strip's top
      return true;
    case WindowEventKind::key_down:
      input.kind = MenuInputKind::escape;
      return e.virtual_key == kEscapeKey;
    case WindowEventKind::deactivated:
    case WindowEventKind::close_request:
    case WindowEventKind::minimised:
      input.kind = MenuInputKind::focus_lost;
      return true;
    default: return false;
  }
}

void record_menu_command(Engine& engine, uint32_t id) { host_state(engine).menu_command = int64_t(id & 0xFFFF); }

}  // namespace

uint32_t run_menu_loop(Engine& engine, int index, MenuTracker& tracker) {
  MenuState& s = menu_state(engine);
  // Answers given on the command line come before the player.
  if (std::optional<int> answer = s.scripted_choice ? s.scripted_choice() : next_menu_answer(engine))
    return uint32_t(*answer);
  WindowsState& ws = windows_state(engine);
  const WindowHandle window = ws.windows[size_t(index)].handle;
  const bool was_modal = ws.modal;
  ws.modal = true;
  WindowSystem& system = window_system(engine);
  Clock* clock = platform_clock(engine);
  const bool player = frame_state(engine).windowed;
  const int32_t strip = menu_strip_rows(engine, index);
  while (!tracker.finished()) {
    present_with_menus(engine, index, tracker);
    WindowEvent e;
    bool any = false;
    while (!tracker.finished() && system.poll_event(e)) {
      any = true;
      MenuInput input;
      if (menu_input_of(engine, e, window, strip, input)) tracker.handle(input);
      else if (e.kind == WindowEventKind::exposed) present_with_menus(engine, index, tracker);
    }
    if (tracker.finished()) break;
    // Nobody can answer a menu that no player sees.
    if (!player || !window) tracker.handle({MenuInputKind::focus_lost, 0, 0});
    else if (!any && clock) clock->sleep_ms(kIdleWaitMs);
  }
  ws.modal = was_modal;
  if (tracker.quit_requested()) {
    set_stop(engine, true);
    host_state(engine).running = false;
  }
  repaint_window(engine, index);
  repaint_menu_strip(engine, index);
  return tracker.choice();
}

void open_pending_menu(Engine& engine) {
  MenuState& s = menu_state(engine);
  const PendingMenu pending = s.pending;
  s.pending = PendingMenu::none;
  if (pending == PendingMenu::none) return;
  const int index = pending == PendingMenu::bar ? s.pending_window : 0;
  const EngineWindow& w = windows_state(engine).windows[size_t(index)];
  const MenuModel& model = pending == PendingMenu::popup  ? s.popup
                           : pending == PendingMenu::tray ? s.tray_menu
                                                          : s.bars[size_t(index)];
  const int32_t width = w.screen ? w.screen->width : w.width, height = w.screen ? w.screen->height : w.height;
  const int32_t strip = menu_strip_rows(engine, index);
  MenuTracker tracker(model, menu_metrics(engine), width, height + strip);
  if (pending == PendingMenu::bar) tracker.open_bar(s.pending_title);
  else tracker.open_popup(s.pending_x, s.pending_y + strip);
  const uint32_t choice = run_menu_loop(engine, index, tracker);
  // A dismissed bar leaves the last command as it was.
  if (choice != 0 || pending != PendingMenu::bar) record_menu_command(engine, choice);
}

void handle_tray_clicks(Engine& engine) {
  TrayIcon& tray = tray_icon(engine);
  TrayClick click;
  while (tray.poll_click(click)) {
    const WindowHandle main = windows_state(engine).windows[0].handle;
    WindowSystem& system = window_system(engine);
    if (main) {
      if (click == TrayClick::double_click) system.restore(main);
      system.activate(main);
      repaint_window(engine, 0);
    }
    MenuState& s = menu_state(engine);
    if (click != TrayClick::right_up || s.tray_menu.empty()) continue;
    s.pending = PendingMenu::tray;
    s.pending_x = s.pending_y = 0;
    if (main) system.pointer_position(main, s.pending_x, s.pending_y);
  }
}

bool take_menu_bar_click(Engine& engine, int index, int32_t x, int32_t y) {
  if (index < 0 || index >= kEngineWindows) return false;
  MenuState& s = menu_state(engine);
  const MenuModel& bar = s.bars[size_t(index)];
  if (bar.empty()) return false;
  const MenuMetrics metrics = menu_metrics(engine);
  y += menu_strip_rows(engine, index);  // rows from the bar's top
  if (y < 0 || y >= metrics.bar_height) return false;
  const std::vector<ControlRect> titles = layout_bar(bar.menus[0], metrics);
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i].contains(x, y)) {
      s.pending = PendingMenu::bar;
      s.pending_window = index;
      s.pending_title = int(i);
      return true;
    }
  return true;  // the rest of the bar: nothing opens, and the game does not see the click
}

int32_t menu_strip_rows(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return 0;
  const MenuState& s = menu_state(engine);
  const WindowsState& ws = windows_state(engine);
  const EngineWindow& w = ws.windows[size_t(index)];
  // Only window 0 goes full screen; there the bar covers the picture instead.
  if (!w.handle || s.strip_window[size_t(index)] != w.handle || (index == 0 && ws.full_screen)) return 0;
  return std::max(s.strip_rows[size_t(index)], 0);
}

void repaint_menu_strip(Engine& engine, int index) {
  const int32_t strip = menu_strip_rows(engine, index);
  Presenter* presenter = strip ? window_presenter(engine, index) : nullptr;
  if (!presenter) return;
  const EngineWindow& w = windows_state(engine).windows[size_t(index)];
  const MenuMetrics metrics = menu_metrics(engine);
  DisplayObject picture;
  if (!allocate_pixels(picture, std::max(w.width, 1), strip)) return;
  draw_menu_bar(engine, picture, menu_state(engine).bars[size_t(index)].menus[0], metrics, -1);
  const PresentRect rect{0, -strip, 0, 0, picture.width, strip};
  const BottomUpImage image{picture.pixels.get(), picture.width, strip};
  presenter->present(image, &rect, 1);
}

void show_menu_bars(Engine& engine) {
  MenuState& s = menu_state(engine);
  WindowSystem& system = window_system(engine);
  const MenuMetrics metrics = menu_metrics(engine);
  for (int i = 0; i < kEngineWindows; ++i) {
    EngineWindow& w = windows_state(engine).windows[size_t(i)];
    const MenuModel& bar = s.bars[size_t(i)];
    // A bar built or cleared since the last frame adds or removes the strip.
    const int32_t rows = bar.empty() ? 0 : metrics.bar_height;
    // A new window starts without a strip: only a bar needs the platform told.
    const bool changed =
        s.strip_window[size_t(i)] != w.handle ? rows != 0 : s.strip_rows[size_t(i)] != rows;
    if (w.handle && changed) {
      const bool had = menu_strip_rows(engine, i) != 0;
      system.set_menu_strip(w.handle, rows);
      s.strip_window[size_t(i)] = w.handle;
      s.strip_rows[size_t(i)] = rows;
      if (had || rows) {
        repaint_window(engine, i);
        repaint_menu_strip(engine, i);
      }
    }
    const bool was_shown = s.bar_shown[size_t(i)];
    if (menu_strip_rows(engine, i)) continue;  // the strip shows the bar
    int32_t x = -1, y = -1;
    const bool over = w.handle && !bar.empty() && system.pointer_position(w.handle, x, y) && y >= 0 &&
                      y < metrics.bar_height && x >= 0 && x < w.width;
    s.bar_shown[size_t(i)] = over;
    if (over) {
      // Drawn every frame while shown: the frame's redraw may have painted over it.
      Presenter* presenter = window_presenter(engine, i);
      DisplayObject strip;
      if (!presenter || !allocate_pixels(strip, std::max(w.width, 1), metrics.bar_height)) continue;
      draw_menu_bar(engine, strip, bar.menus[0], metrics, -1);
      const PresentRect rect{0, 0, 0, 0, strip.width, strip.height};
      const BottomUpImage image{strip.pixels.get(), strip.width, strip.height};
      presenter->present(image, &rect, 1);
    } else if (was_shown) {
      repaint_window(engine, i);  // the rows under the bar come back
    }
  }
}

void menu_frame(Engine& engine) {
  handle_tray_clicks(engine);
  show_menu_bars(engine);
  open_pending_menu(engine);
}

}  // namespace mv
