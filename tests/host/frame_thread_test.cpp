// Frame-thread mode over headless windows with real threads: the scripts run on a thread of
// their own and show the same pictures as without it, every platform call (windows, presenters,
// message boxes) is made on the main thread, the quit question holds the frames without
// spinning, and every way out (the question's Yes, an error, the frame limit) joins the frame
// thread and leaves no window behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "host/thread_states.h"
#include "host/window_runner.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "support/script_set_fixture.h"
#include "window_fixture.h"

namespace mv {
namespace {

// Counts the platform calls made off the main thread and logs what each window's presenter
// did. One lock covers the headless windows, so the test's own look at them (from the frame
// thread) and its events are safe from either thread.
class Recorder {
 public:
  Recorder() : main_(std::this_thread::get_id()) {}
  std::unique_lock<std::mutex> note(const char* what) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    if (std::this_thread::get_id() != main_) off_main_.push_back(what);
    return lock;
  }
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
  // Under the lock.
  int calls_ = 0;
  std::vector<std::string> off_main_;
  std::map<WindowHandle, std::vector<std::string>> window_log_;

 private:
  std::thread::id main_;
  std::mutex mutex_;
};

class RecordingPresenter final : public Presenter {
 public:
  RecordingPresenter(Presenter& inner, Recorder& r, WindowHandle w) : inner_(inner), r_(r), w_(w) {}
  PresentPath path() const override {
    auto l = r_.note("path");
    return inner_.path();
  }
  bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) override {
    auto l = r_.note("present");
    r_.window_log_[w_].push_back("present");
    return inner_.present(image, rects, count);
  }
  void clear_black() override {
    auto l = r_.note("clear_black");
    r_.window_log_[w_].push_back("black");
    inner_.clear_black();
  }
  void refresh() override {
    auto l = r_.note("refresh");
    r_.window_log_[w_].push_back("refresh");
    inner_.refresh();
  }
  bool read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override {
    auto l = r_.note("read_back");
    return inner_.read_back(pixels, width, height);
  }

 private:
  Presenter& inner_;
  Recorder& r_;
  WindowHandle w_;
};

class RecordingWindowSystem final : public WindowSystem {
 public:
  RecordingWindowSystem(HeadlessWindowSystem& inner, Recorder& r) : inner_(inner), r_(r) {}
  int desktop_width() override {
    auto l = r_.note("desktop_width");
    return inner_.desktop_width();
  }
  int desktop_height() override {
    auto l = r_.note("desktop_height");
    return inner_.desktop_height();
  }
  WindowHandle create_window(const WindowSpec& request) override {
    auto l = r_.note("create_window");
    return inner_.create_window(request);
  }
  void destroy_window(WindowHandle w) override {
    auto l = r_.note("destroy_window");
    r_.window_log_[w].push_back("destroy");
    inner_.destroy_window(w);
  }
  void set_title(WindowHandle w, std::string_view t) override { auto l = r_.note("set_title"); inner_.set_title(w, t); }
  void set_size(WindowHandle w, int32_t x, int32_t y) override { auto l = r_.note("set_size"); inner_.set_size(w, x, y); }
  void set_position(WindowHandle w, int32_t x, int32_t y) override {
    auto l = r_.note("set_position");
    inner_.set_position(w, x, y);
  }
  void set_frame_style(WindowHandle w, FrameStyle f) override {
    auto l = r_.note("set_frame_style");
    inner_.set_frame_style(w, f);
  }
  bool set_full_screen(WindowHandle w, bool on) override {
    auto l = r_.note("set_full_screen");
    return inner_.set_full_screen(w, on);
  }
  void show(WindowHandle w) override { auto l = r_.note("show"); inner_.show(w); }
  void activate(WindowHandle w) override { auto l = r_.note("activate"); inner_.activate(w); }
  bool minimised(WindowHandle w) override { auto l = r_.note("minimised"); return inner_.minimised(w); }
  Presenter* presenter(WindowHandle w, PresentPath path) override {
    auto l = r_.note("presenter");
    Presenter* p = inner_.presenter(w, path);
    if (!p) return nullptr;
    auto& mine = presenters_[p];
    if (!mine) mine = std::make_unique<RecordingPresenter>(*p, r_, w);
    return mine.get();
  }
  bool poll_event(WindowEvent& e) override { auto l = r_.note("poll_event"); return inner_.poll_event(e); }
  void keyboard_state(uint8_t keys[256]) override { auto l = r_.note("keyboard_state"); inner_.keyboard_state(keys); }
  bool pointer_position(WindowHandle w, int32_t& x, int32_t& y) override {
    auto l = r_.note("pointer_position");
    return inner_.pointer_position(w, x, y);
  }
  void warp_pointer(WindowHandle w, int32_t x, int32_t y) override {
    auto l = r_.note("warp_pointer");
    inner_.warp_pointer(w, x, y);
  }
  void show_cursor(bool v) override { auto l = r_.note("show_cursor"); inner_.show_cursor(v); }
  void set_cursor_shape(int s) override { auto l = r_.note("set_cursor_shape"); inner_.set_cursor_shape(s); }
  int open_joysticks(int n) override { auto l = r_.note("open_joysticks"); return inner_.open_joysticks(n); }
  bool read_joystick(int i, JoystickReading& j) override {
    auto l = r_.note("read_joystick");
    return inner_.read_joystick(i, j);
  }

  // The test's own event, from whichever thread runs the command that raises it.
  void push_event(WindowEvent e) {
    auto l = r_.lock();
    inner_.push_event(std::move(e));
  }

 private:
  HeadlessWindowSystem& inner_;
  Recorder& r_;
  std::map<Presenter*, std::unique_ptr<RecordingPresenter>> presenters_;
};

class RecordingDialogs final : public Dialogs {
 public:
  RecordingDialogs(HeadlessDialogs& inner, Recorder& r, Engine*& engine) : inner_(inner), r_(r), engine_(engine) {}
  void show_error(uint32_t number, std::string_view text) override {
    auto l = r_.note("show_error");
    inner_.show_error(number, text);
  }
  void show_message(std::string_view text, std::string_view caption) override {
    auto l = r_.note("show_message");
    inner_.show_message(text, caption);
  }
  // While the question is open nothing runs: no frame and no platform call (a frame thread
  // that spins on the modal flag would keep calling). The pause is short; it only gives a
  // spinning thread the chance to show itself.
  Answer ask_yes_no(std::string_view text, std::string_view caption, bool default_yes) override {
    uint64_t frames_before = engine_->frame->frame_counter;
    int calls_before;
    {
      auto l = r_.note("ask_yes_no");
      calls_before = r_.calls_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto l = r_.lock();
    if (engine_->frame->frame_counter != frames_before || r_.calls_ != calls_before) ++busy_while_asking;
    return inner_.ask_yes_no(text, caption, default_yes);
  }
  int busy_while_asking = 0;

 private:
  HeadlessDialogs& inner_;
  Recorder& r_;
  Engine*& engine_;
};

// What window 0 showed when each frame's script pass began, and on which thread it ran.
struct Seen {
  bool shown = false;
  int blue = -1;  // of the box's top-left pixel; -1 before anything was presented
  bool on_main = false;
  int key_a = 0;                // the keyboard snapshot's byte for 'A'
  int mouse_x = 0, mouse_y = 0;  // over window 0
  bool operator==(const Seen& o) const {
    return shown == o.shown && blue == o.blue && key_a == o.key_a && mouse_x == o.mouse_x && mouse_y == o.mouse_y;
  }
};

struct Harness {
  std::thread::id main = std::this_thread::get_id();
  VirtualClock clock{5000};
  HeadlessDialogs headless_dialogs{false};
  MemoryFileSystem fs;
  HeadlessWindowSystem headless_windows{1280, 720};
  Recorder recorder;
  RecordingWindowSystem windows{headless_windows, recorder};
  Engine* engine_ptr = nullptr;
  RecordingDialogs dialogs{headless_dialogs, recorder, engine_ptr};
  Engine engine{services()};
  std::vector<Seen> seen;
  PlatformServices services() {
    PlatformServices s{&clock, &dialogs, &fs};
    s.window_system = &windows;
    return s;
  }
};

enum : uint8_t { kPaint = 85, kClose = 86, kExpose = 87, kLook = 88, kHold = 89, kNoCommand = 90 };
Harness* g_harness = nullptr;

void look(Engine& e) {
  Seen s;
  s.on_main = std::this_thread::get_id() == g_harness->main;
  auto l = g_harness->recorder.lock();
  if (auto* w = g_harness->headless_windows.window(e.windows->windows[0].handle)) {
    s.shown = w->shown;
    if (!w->pixels.empty()) s.blue = w->pixels[(3 * size_t(w->request.width) + 2) * 4];
  }
  s.key_a = e.host->key_down['A'];
  s.mouse_x = e.host->mouse_x[0];
  s.mouse_y = e.host->mouse_y[0];
  g_harness->seen.push_back(s);
}

// The player holds 'A' and points at (10, 20): the next frame's input sees both.
int8_t hold_command(Engine& e) {
  look(e);
  auto l = g_harness->recorder.lock();
  g_harness->headless_windows.set_key('A', true);
  g_harness->headless_windows.set_pointer(e.windows->windows[0].handle, 10, 20);
  return -1;
}

// Paints an 8 x 8 box at (2, 3) in a colour of this frame.
int8_t paint_command(Engine& e) {
  look(e);
  test::paint_frame_box(e);
  return -1;
}

void push(Engine& e, WindowEventKind kind) {
  WindowEvent ev;
  ev.kind = kind;
  ev.window = e.windows->windows[0].handle;
  g_harness->windows.push_event(ev);
}

int8_t close_command(Engine& e) {
  look(e);
  push(e, WindowEventKind::close_request);
  return -1;
}

int8_t look_command(Engine& e) {
  look(e);
  return -1;
}

// The window asks for its picture again, as an uncovered or re-activated window does.
int8_t expose_command(Engine& e) {
  look(e);
  push(e, WindowEventKind::exposed);
  push(e, WindowEventKind::activated);
  return -1;
}

enum class Mode { plain, configured, forced };

struct ThreadedGame {
  Harness h;
  RunOutcome out;
  ThreadedGame(std::vector<uint8_t> opcodes, int64_t frame_limit, Mode mode,
               std::vector<Dialogs::Answer> answers = {}) {
    g_harness = &h;
    h.engine_ptr = &h.engine;
    h.headless_dialogs.script_answers(std::move(answers));
    mbn::ScriptSetDesc desc = test::small_script_set();
    desc.config.frame_thread_mode = mode == Mode::configured ? 1 : 0;
    mbn::CodeBuilder b;
    for (uint8_t op : opcodes) b.instruction(op, 1, {});
    desc.images[0] = {b.code(), b.expressions()};
    test::install(h.fs, desc);
    register_command(h.engine, kPaint, paint_command);
    register_command(h.engine, kClose, close_command);
    register_command(h.engine, kExpose, expose_command);
    register_command(h.engine, kLook, look_command);
    register_command(h.engine, kHold, hold_command);
    WindowLimits limits;
    limits.frame_limit = frame_limit;
    limits.frame_thread = mode == Mode::forced;
    limits.path = PathChoice::surface;  // no speed test on scratch windows
    out = run_windowed(h.engine, limits);
  }
  int8_t frame_thread_state() { return thread_state(h.engine, EngineThread::frame); }
  // The window's presenter log: what it last did before it was destroyed.
  std::vector<std::string> main_window_log() {
    auto l = h.recorder.lock();
    return h.recorder.window_log_.empty() ? std::vector<std::string>() : h.recorder.window_log_.begin()->second;
  }
  std::vector<std::string> off_main() {
    auto l = h.recorder.lock();
    return h.recorder.off_main_;
  }
};

// The last entries of a log, oldest first.
std::vector<std::string> tail(const std::vector<std::string>& log, size_t n) {
  return std::vector<std::string>(log.end() - std::ptrdiff_t(std::min(n, log.size())), log.end());
}

TEST(FrameThread, RunsTheScriptsOffTheMainThreadWithThePicturesOfAPlainRun) {
  ThreadedGame plain({kPaint, kPaint, kPaint, kPaint, kPaint, kPaint}, 4, Mode::plain);
  ASSERT_EQ(plain.h.seen.size(), 4u);
  EXPECT_EQ(plain.frame_thread_state(), -1);
  for (Mode mode : {Mode::configured, Mode::forced}) {
    SCOPED_TRACE(mode == Mode::configured ? "configured" : "forced");
    ThreadedGame r({kPaint, kPaint, kPaint, kPaint, kPaint, kPaint}, 4, mode);
    EXPECT_EQ(r.out.end, RunEnd::frames);
    EXPECT_EQ(r.out.frames, 4u);
    EXPECT_EQ(r.out.exit_status, 0);
    EXPECT_EQ(r.h.seen, plain.h.seen);  // shown after the first pass, each frame's colour presented
    for (const Seen& s : r.h.seen) EXPECT_FALSE(s.on_main);
    EXPECT_EQ(r.h.clock.now_ms(), plain.h.clock.now_ms());  // paced alike
    EXPECT_EQ(r.off_main(), std::vector<std::string>());
    EXPECT_EQ(r.frame_thread_state(), 1);
    // The last picture, then black, then the window goes.
    EXPECT_EQ(tail(r.main_window_log(), 2), (std::vector<std::string>{"black", "destroy"}));
    EXPECT_EQ(r.h.headless_windows.window_count(), 0u);
    // The platform is the engine's own again.
    EXPECT_EQ(r.h.engine.platform.window_system, &r.h.windows);
    EXPECT_EQ(r.h.engine.platform.dialogs, &r.h.dialogs);
  }
  for (const Seen& s : plain.h.seen) EXPECT_TRUE(s.on_main);
}

TEST(FrameThread, TheFramesSeeTheKeyboardAndPointerOfAPlainRun) {
  ThreadedGame plain({kPaint, kHold, kLook, kLook}, 4, Mode::plain);
  ThreadedGame r({kPaint, kHold, kLook, kLook}, 4, Mode::forced);
  ASSERT_EQ(r.h.seen.size(), 4u);
  EXPECT_EQ(r.h.seen, plain.h.seen);
  EXPECT_EQ(r.h.seen[2].key_a, 0x80);
  EXPECT_EQ(r.h.seen[2].mouse_x, 10);
  EXPECT_EQ(r.h.seen[2].mouse_y, 20);
  EXPECT_EQ(r.off_main(), std::vector<std::string>());
}

TEST(FrameThread, TheQuitQuestionHoldsTheFramesUntilItIsAnswered) {
  using A = Dialogs::Answer;
  // Frame 2 closes: No, the frames go on; frame 5 closes again: Yes ends the run.
  ThreadedGame r({kPaint, kClose, kPaint, kPaint, kClose, kPaint, kPaint, kPaint}, -1, Mode::forced, {A::no, A::yes});
  EXPECT_EQ(r.h.headless_dialogs.questions().size(), 2u);
  EXPECT_EQ(r.h.dialogs.busy_while_asking, 0);
  EXPECT_EQ(r.out.end, RunEnd::command);
  EXPECT_EQ(r.out.exit_status, 0);
  EXPECT_EQ(r.out.frames, 5u);
  EXPECT_EQ(r.h.seen.size(), 5u);
  EXPECT_EQ(r.off_main(), std::vector<std::string>());
  EXPECT_EQ(r.frame_thread_state(), 1);
  EXPECT_EQ(r.h.headless_windows.window_count(), 0u);
  EXPECT_FALSE(r.h.engine.windows->modal);
}

TEST(FrameThread, AnErrorOnTheFrameThreadEndsTheRunCleanly) {
  ThreadedGame r({kPaint, kNoCommand, kPaint}, -1, Mode::forced);
  EXPECT_EQ(r.out.end, RunEnd::error);
  EXPECT_EQ(r.out.exit_status, 1);
  EXPECT_EQ(r.out.frames, 2u);
  ASSERT_EQ(r.h.headless_dialogs.error_numbers().size(), 1u);  // shown from the main thread
  EXPECT_EQ(r.h.headless_dialogs.error_numbers()[0], 900050u);
  EXPECT_EQ(r.off_main(), std::vector<std::string>());
  EXPECT_EQ(r.frame_thread_state(), 1);
  EXPECT_EQ(tail(r.main_window_log(), 2), (std::vector<std::string>{"black", "destroy"}));
  EXPECT_EQ(r.h.headless_windows.window_count(), 0u);
}

TEST(FrameThread, AWindowsRepaintIsMadeBetweenFramesOnTheMainThread) {
  ThreadedGame r({kPaint, kPaint, kExpose, kPaint, kPaint}, 5, Mode::forced);
  ThreadedGame plain({kPaint, kPaint, kExpose, kPaint, kPaint}, 5, Mode::plain);
  EXPECT_EQ(r.out.frames, 5u);
  EXPECT_EQ(r.h.seen, plain.h.seen);
  EXPECT_EQ(r.off_main(), std::vector<std::string>());
  // The exposed and activated window was shown again whole, in addition to the frames' presents.
  EXPECT_EQ(r.main_window_log(), plain.main_window_log());
  auto presents = [](const std::vector<std::string>& log) { return std::count(log.begin(), log.end(), "present"); };
  ThreadedGame quiet({kPaint, kPaint, kLook, kPaint, kPaint}, 5, Mode::forced);
  EXPECT_EQ(presents(r.main_window_log()), presents(quiet.main_window_log()) + 2);
}

}  // namespace
}  // namespace mv
