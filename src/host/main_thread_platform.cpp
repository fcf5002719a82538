#include "host/main_thread_platform.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace mv {
namespace {

// Runs `f` on the main thread and hands back its result.
template <class F>
auto on_main(MainThreadCalls& calls, F&& f) -> decltype(f()) {
  // A void call needs no result slot, so it is passed straight to run.
  if constexpr (std::is_void_v<decltype(f())>) {
    calls.run(f);
  } else {
    // The result must be default-constructible; it is written on the main thread and read here
    // only after run has returned.
    decltype(f()) result{};
    calls.run([&] { result = f(); });
    return result;
  }
}

}  // namespace

MainThreadWindowSystem::MainThreadWindowSystem(WindowSystem& inner, MainThreadCalls& calls)
    : inner_(inner), calls_(calls) {}

MainThreadWindowSystem::~MainThreadWindowSystem() = default;

// Runs on the main thread. The event lock is taken per event, so a reader in poll_event can pop
// between pushes.
void MainThreadWindowSystem::collect_events() {
  WindowEvent e;
  while (inner_.poll_event(e)) {
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.push_back(std::move(e));
    // Resets the moved-from event so each poll fills a fresh one.
    e = WindowEvent();
  }
  std::lock_guard<std::mutex> lock(input_mutex_);
  take_input_locked();
}

// The caller holds input_mutex_. This refreshes the keyboard bytes and every known window's
// pointer, with inside taken from the inner read's result.
void MainThreadWindowSystem::take_input_locked() {
  inner_.keyboard_state(keys_);
  keys_taken_ = true;
  for (auto& [window, pointer] : pointers_) pointer.inside = inner_.pointer_position(window, pointer.x, pointer.y);
}

int MainThreadWindowSystem::desktop_width() { return on_main(calls_, [&] { return inner_.desktop_width(); }); }
int MainThreadWindowSystem::desktop_height() { return on_main(calls_, [&] { return inner_.desktop_height(); }); }

// A new window gets a pointer snapshot at once, so pointer reads from other threads need no
// handoff for it.
WindowHandle MainThreadWindowSystem::create_window(const WindowSpec& request) {
  return on_main(calls_, [&] {
    WindowHandle window = inner_.create_window(request);
    std::lock_guard<std::mutex> lock(input_mutex_);
    if (window) {
      PointerSnapshot& p = pointers_[window];
      p.inside = inner_.pointer_position(window, p.x, p.y);
    }
    return window;
  });
}

void MainThreadWindowSystem::forget_presenters(WindowHandle window) {
  std::lock_guard<std::mutex> lock(presenters_mutex_);
  for (auto it = by_window_.begin(); it != by_window_.end();)
    it = it->first.first == window ? by_window_.erase(it) : std::next(it);
}

// The cache is cleared before the window goes, so no lookup can return a presenter for it
// meanwhile.
void MainThreadWindowSystem::destroy_window(WindowHandle window) {
  forget_presenters(window);
  on_main(calls_, [&] {
    inner_.destroy_window(window);
    std::lock_guard<std::mutex> lock(input_mutex_);
    pointers_.erase(window);
  });
}

void MainThreadWindowSystem::set_title(WindowHandle window, std::string_view cp932) {
  on_main(calls_, [&] { inner_.set_title(window, cp932); });
}

void MainThreadWindowSystem::set_size(WindowHandle window, int32_t width, int32_t height) {
  forget_presenters(window);
  on_main(calls_, [&] {
    inner_.set_size(window, width, height);
    std::lock_guard<std::mutex> lock(input_mutex_);
    take_input_locked();  // pointer positions are in the new game size
  });
}

void MainThreadWindowSystem::set_position(WindowHandle window, int32_t x, int32_t y) {
  on_main(calls_, [&] { inner_.set_position(window, x, y); });
}

void MainThreadWindowSystem::set_frame_style(WindowHandle window, FrameStyle frame) {
  on_main(calls_, [&] { inner_.set_frame_style(window, frame); });
}

bool MainThreadWindowSystem::set_full_screen(WindowHandle window, bool on) {
  forget_presenters(window);
  return on_main(calls_, [&] {
    bool done = inner_.set_full_screen(window, on);
    std::lock_guard<std::mutex> lock(input_mutex_);
    take_input_locked();  // the pointer maps through the new scale
    return done;
  });
}

void MainThreadWindowSystem::show(WindowHandle window) { on_main(calls_, [&] { inner_.show(window); }); }
void MainThreadWindowSystem::activate(WindowHandle window) { on_main(calls_, [&] { inner_.activate(window); }); }

bool MainThreadWindowSystem::minimised(WindowHandle window) {
  return on_main(calls_, [&] { return inner_.minimised(window); });
}

void MainThreadWindowSystem::restore(WindowHandle window) {
  on_main(calls_, [&] { inner_.restore(window); });
}

// A cache hit needs no handoff. On a miss, inner_path records the path the inner presenter
// reports, which may differ from the one asked for.
Presenter* MainThreadWindowSystem::presenter(WindowHandle window, PresentPath path) {
  {
    std::lock_guard<std::mutex> lock(presenters_mutex_);
    auto known = by_window_.find({window, path});
    if (known != by_window_.end()) return known->second;
  }
  PresentPath inner_path = path;
  Presenter* inner = on_main(calls_, [&] {
    Presenter* p = inner_.presenter(window, path);
    if (p) inner_path = p->path();
    return p;
  });
  // A null result is not cached, so the next request asks the inner system again.
  if (!inner) return nullptr;
  std::lock_guard<std::mutex> lock(presenters_mutex_);
  std::unique_ptr<MainThreadPresenter>& stand_in = presenters_[inner];
  if (!stand_in) stand_in = std::make_unique<MainThreadPresenter>(*inner, inner_path, calls_);
  by_window_[{window, path}] = stand_in.get();
  return stand_in.get();
}

// Only the first call of a drain gathers on the main thread; later calls pop the queue until it is
// empty, which re-arms gathering. Example: with 3 events gathered, calls 1 to 3 return them, call
// 4 returns false, and call 5 gathers again.
bool MainThreadWindowSystem::poll_event(WindowEvent& event) {
  bool gather;
  {
    std::lock_guard<std::mutex> lock(events_mutex_);
    gather = !draining_;
    draining_ = true;
  }
  if (gather) on_main(calls_, [&] { collect_events(); });
  std::lock_guard<std::mutex> lock(events_mutex_);
  if (events_.empty()) {
    draining_ = false;
    return false;
  }
  event = std::move(events_.front());
  events_.pop_front();
  return true;
}

// Off the main thread, the last snapshot is returned once one exists; on the main thread, or
// before the first snapshot, the inner system is asked directly.
void MainThreadWindowSystem::keyboard_state(uint8_t keys[256]) {
  if (!calls_.on_main_thread()) {
    std::lock_guard<std::mutex> lock(input_mutex_);
    if (keys_taken_) {
      std::copy(std::begin(keys_), std::end(keys_), keys);
      return;
    }
  }
  on_main(calls_, [&] { inner_.keyboard_state(keys); });
}

// A window with a snapshot is answered from it off the main thread, with x and y copied and inside
// returned.
bool MainThreadWindowSystem::pointer_position(WindowHandle window, int32_t& x, int32_t& y) {
  if (!calls_.on_main_thread()) {
    std::lock_guard<std::mutex> lock(input_mutex_);
    auto known = pointers_.find(window);
    if (known != pointers_.end()) {
      x = known->second.x, y = known->second.y;
      return known->second.inside;
    }
  }
  // The first read of a window made before the stand-in existed starts its snapshots.
  return on_main(calls_, [&] {
    bool inside = inner_.pointer_position(window, x, y);
    std::lock_guard<std::mutex> lock(input_mutex_);
    pointers_[window] = {inside, x, y};
    return inside;
  });
}

// The snapshot is refreshed inside the same handoff.
void MainThreadWindowSystem::warp_pointer(WindowHandle window, int32_t x, int32_t y) {
  on_main(calls_, [&] {
    inner_.warp_pointer(window, x, y);
    std::lock_guard<std::mutex> lock(input_mutex_);
    take_input_locked();  // a read right after the warp sees it
  });
}

void MainThreadWindowSystem::show_cursor(bool visible) { on_main(calls_, [&] { inner_.show_cursor(visible); }); }
void MainThreadWindowSystem::set_cursor_shape(int shape) { on_main(calls_, [&] { inner_.set_cursor_shape(shape); }); }

int MainThreadWindowSystem::open_joysticks(int wanted) {
  return on_main(calls_, [&] { return inner_.open_joysticks(wanted); });
}

// Joystick readings have no snapshot, so each read is a handoff.
bool MainThreadWindowSystem::read_joystick(int index, JoystickReading& reading) {
  return on_main(calls_, [&] { return inner_.read_joystick(index, reading); });
}

void MainThreadWindowSystem::allow_screen_saver(bool allowed) {
  on_main(calls_, [&] { inner_.allow_screen_saver(allowed); });
}

void MainThreadWindowSystem::hide(WindowHandle window) { on_main(calls_, [&] { inner_.hide(window); }); }
void MainThreadWindowSystem::minimise(WindowHandle window) { on_main(calls_, [&] { inner_.minimise(window); }); }

void MainThreadWindowSystem::set_stack_place(WindowHandle window, StackPlace place, WindowHandle sibling) {
  on_main(calls_, [&] { inner_.set_stack_place(window, place, sibling); });
}

void MainThreadWindowSystem::set_maximise_box(WindowHandle window, bool on) {
  on_main(calls_, [&] { inner_.set_maximise_box(window, on); });
}

bool MainThreadWindowSystem::outer_rect(WindowHandle window, int32_t& x, int32_t& y, int32_t& width,
                                        int32_t& height) {
  return on_main(calls_, [&] { return inner_.outer_rect(window, x, y, width, height); });
}

void MainThreadWindowSystem::set_shape(WindowHandle window, const std::vector<ShapeRect>& rects) {
  on_main(calls_, [&] { inner_.set_shape(window, rects); });
}

void MainThreadWindowSystem::set_menu_strip(WindowHandle window, int32_t height) {
  forget_presenters(window);
  on_main(calls_, [&] {
    inner_.set_menu_strip(window, height);
    std::lock_guard<std::mutex> lock(input_mutex_);
    take_input_locked();  // the picture moved under the pointer
  });
}

uintptr_t MainThreadWindowSystem::native_handle(WindowHandle window) {
  return on_main(calls_, [&] { return inner_.native_handle(window); });
}

void MainThreadWindowSystem::begin_move(WindowHandle window) {
  on_main(calls_, [&] {
    inner_.begin_move(window);
    std::lock_guard<std::mutex> lock(input_mutex_);
    take_input_locked();  // the window moved under the pointer
  });
}

void MainThreadWindowSystem::start_text_input(WindowHandle window, int32_t x, int32_t y, int32_t width,
                                              int32_t height) {
  on_main(calls_, [&] { inner_.start_text_input(window, x, y, width, height); });
}

void MainThreadWindowSystem::stop_text_input() {
  on_main(calls_, [&] { inner_.stop_text_input(); });
}

// ---- presenter ----

PresentPath MainThreadPresenter::path() const { return path_; }

// The frame thread blocks until the main thread has presented, so the image and rects it lends
// stay valid for the call.
bool MainThreadPresenter::present(const BottomUpImage& image, const PresentRect* rects, size_t count) {
  return on_main(calls_, [&] { return inner_.present(image, rects, count); });
}

void MainThreadPresenter::clear_black() { on_main(calls_, [&] { inner_.clear_black(); }); }
void MainThreadPresenter::refresh() { on_main(calls_, [&] { inner_.refresh(); }); }

bool MainThreadPresenter::read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
  return on_main(calls_, [&] { return inner_.read_back(pixels, width, height); });
}

// ---- dialogs ----

void MainThreadDialogs::show_error(uint32_t number, std::string_view text) {
  // Dialog calls block their caller until the main thread's box is closed.
  on_main(calls_, [&] { inner_.show_error(number, text); });
}

ErrorChoice MainThreadDialogs::show_error_dialog(const ErrorDialogRequest& request) {
  return on_main(calls_, [&] { return inner_.show_error_dialog(request); });
}

void MainThreadDialogs::show_message(std::string_view text, std::string_view caption) {
  on_main(calls_, [&] { inner_.show_message(text, caption); });
}

Dialogs::Answer MainThreadDialogs::ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) {
  return on_main(calls_, [&] { return inner_.ask_yes_no(text, caption, default_yes); });
}

// ---- clipboard ----

bool MainThreadClipboard::set_text(std::string_view utf8) {
  return on_main(calls_, [&] { return inner_.set_text(utf8); });
}

// The optional result is built on the main thread and handed back after run returns.
std::optional<std::string> MainThreadClipboard::text() {
  return on_main(calls_, [&] { return inner_.text(); });
}

Dialogs::Answer MainThreadDialogs::message_box(const MessageBoxRequest& request) {
  return on_main(calls_, [&] { return inner_.message_box(request); });
}

}  // namespace mv
