#pragma once
// The window system, its presenters and the message boxes as seen from the frame thread: every
// call made on another thread is handed to the main thread and waited for, so the platform is
// only ever used from the thread that opened it. The platform's events are gathered on the main
// thread (which keeps the windows answering while a frame runs) and queued for the engine.
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "host/main_thread_calls.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"

namespace mv {

class MainThreadPresenter;

class MainThreadWindowSystem final : public WindowSystem {
 public:
  MainThreadWindowSystem(WindowSystem& inner, MainThreadCalls& calls);
  ~MainThreadWindowSystem() override;

  // Main thread: moves the platform's pending events to the queue the engine drains and takes
  // a snapshot of the keyboard and of the pointer over each window, which the frame thread
  // then reads without a hand-over.
  void collect_events();

  int desktop_width() override;
  int desktop_height() override;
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
  void restore(WindowHandle window) override;
  Presenter* presenter(WindowHandle window, PresentPath path) override;
  // The first call of a drain first gathers what the platform holds at that moment, so an
  // engine that pumps sees every event raised before it pumped; the queue then empties.
  bool poll_event(WindowEvent& event) override;
  void keyboard_state(uint8_t keys[256]) override;
  bool pointer_position(WindowHandle window, int32_t& x, int32_t& y) override;
  void warp_pointer(WindowHandle window, int32_t x, int32_t y) override;
  void show_cursor(bool visible) override;
  void set_cursor_shape(int shape) override;
  int open_joysticks(int wanted) override;
  bool read_joystick(int index, JoystickReading& reading) override;
  void allow_screen_saver(bool allowed) override;
  void hide(WindowHandle window) override;
  void minimise(WindowHandle window) override;
  void set_stack_place(WindowHandle window, StackPlace place, WindowHandle sibling) override;
  void set_maximise_box(WindowHandle window, bool on) override;
  bool outer_rect(WindowHandle window, int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
  void set_shape(WindowHandle window, const std::vector<ShapeRect>& rects) override;
  void set_menu_strip(WindowHandle window, int32_t height) override;
  // The main thread follows the pointer until the button is up; the frame waits meanwhile.
  void begin_move(WindowHandle window) override;
  uintptr_t native_handle(WindowHandle window) override;
  void start_text_input(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void stop_text_input() override;

 private:
  WindowSystem& inner_;
  MainThreadCalls& calls_;
  std::mutex events_mutex_;
  std::deque<WindowEvent> events_;
  bool draining_ = false;
  std::mutex presenters_mutex_;
  // One stand-in per platform presenter; the engine asks for a window's presenter each time it
  // presents and keeps no pointer, so the stand-ins are also found by window and path.
  std::map<Presenter*, std::unique_ptr<MainThreadPresenter>> presenters_;
  std::map<std::pair<WindowHandle, PresentPath>, MainThreadPresenter*> by_window_;
  // Before a call that may replace the window's platform presenter (a new size, full screen,
  // a menu strip): the next request finds the new one.
  void forget_presenters(WindowHandle window);

  // Main thread, under input_mutex_: reads the keyboard and the pointer over every window.
  void take_input_locked();
  struct PointerSnapshot {
    bool inside = false;
    int32_t x = 0, y = 0;
  };
  std::mutex input_mutex_;
  bool keys_taken_ = false;
  uint8_t keys_[256] = {};
  std::map<WindowHandle, PointerSnapshot> pointers_;  // one per window read or made through here
};

class MainThreadPresenter final : public Presenter {
 public:
  MainThreadPresenter(Presenter& inner, PresentPath path, MainThreadCalls& calls)
      : inner_(inner), path_(path), calls_(calls) {}
  PresentPath path() const override;
  // The picture stays the caller's: the caller waits while the main thread copies it.
  bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) override;
  void clear_black() override;
  void refresh() override;
  bool read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override;

 private:
  Presenter& inner_;
  PresentPath path_;
  MainThreadCalls& calls_;
};

class MainThreadDialogs final : public Dialogs {
 public:
  MainThreadDialogs(Dialogs& inner, MainThreadCalls& calls) : inner_(inner), calls_(calls) {}
  void show_error(uint32_t number, std::string_view text) override;
  ErrorChoice show_error_dialog(const ErrorDialogRequest& request) override;
  void show_message(std::string_view text, std::string_view caption) override;
  // The asking thread waits for the answer without running anything meanwhile.
  Answer ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) override;
  Answer message_box(const MessageBoxRequest& request) override;

 private:
  Dialogs& inner_;
  MainThreadCalls& calls_;
};

class MainThreadClipboard final : public Clipboard {
 public:
  MainThreadClipboard(Clipboard& inner, MainThreadCalls& calls) : inner_(inner), calls_(calls) {}
  bool set_text(std::string_view utf8) override;
  std::optional<std::string> text() override;

 private:
  Clipboard& inner_;
  MainThreadCalls& calls_;
};

}  // namespace mv
