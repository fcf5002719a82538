#include "host/frame_thread.h"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "host/engine.h"
#include "host/engine_window.h"
#include "host/main_thread_calls.h"
#include "host/main_thread_platform.h"
#include "host/thread_states.h"

namespace mv {

template <>
ThreadStates* new_state<ThreadStates>() { return new ThreadStates(); }
template <>
void delete_state<ThreadStates>(ThreadStates* state) noexcept { delete state; }
namespace {

// How long the main thread waits for a call before it gathers the platform's events again.
constexpr std::chrono::milliseconds kServeWait{2};

int8_t& state_byte(Engine& engine, EngineThread thread) {
  return thread == EngineThread::sound ? engine.thread_states->sound : engine.thread_states->frame;
}

void frame_thread_main(Engine& engine, const std::function<RunOutcome()>& frames, RunOutcome& outcome,
                       MainThreadCalls& calls) {
  set_thread_state(engine, EngineThread::frame, 0);
  try {
    outcome = frames();
  } catch (...) {
    // Nothing in the frames is meant to throw; if something does (memory), the run ends as
    // stopped instead of taking the process down with the main thread still waiting.
    engine.stop = true;
    outcome = RunOutcome();
    outcome.end = RunEnd::error;
    outcome.exit_status = 1;
  }
  set_thread_state(engine, EngineThread::frame, 1);
  calls.wake();
}

}  // namespace

int8_t thread_state(Engine& engine, EngineThread thread) {
  std::lock_guard<std::mutex> lock(engine.engine_lock);
  return state_byte(engine, thread);
}

void set_thread_state(Engine& engine, EngineThread thread, int8_t state) {
  std::lock_guard<std::mutex> lock(engine.engine_lock);
  state_byte(engine, thread) = state;
}

RunOutcome run_on_frame_thread(Engine& engine, const std::function<RunOutcome()>& frames) {
  MainThreadCalls calls;
  MainThreadWindowSystem windows(window_system(engine), calls);
  std::unique_ptr<MainThreadDialogs> dialogs;
  if (engine.platform.dialogs) dialogs = std::make_unique<MainThreadDialogs>(*engine.platform.dialogs, calls);
  std::unique_ptr<MainThreadClipboard> clipboard;
  if (engine.platform.clipboard)
    clipboard = std::make_unique<MainThreadClipboard>(*engine.platform.clipboard, calls);
  WindowSystem* own_windows = engine.platform.window_system;
  Dialogs* own_dialogs = engine.platform.dialogs;
  Clipboard* own_clipboard = engine.platform.clipboard;
  engine.platform.window_system = &windows;
  if (dialogs) engine.platform.dialogs = dialogs.get();
  if (clipboard) engine.platform.clipboard = clipboard.get();
  auto put_back = [&] {
    engine.platform.window_system = own_windows;
    engine.platform.dialogs = own_dialogs;
    engine.platform.clipboard = own_clipboard;
  };

  RunOutcome outcome;
  std::thread thread;
  try {
    thread = std::thread(frame_thread_main, std::ref(engine), std::cref(frames), std::ref(outcome), std::ref(calls));
  } catch (const std::system_error&) {
    put_back();
    return frames();
  }
  // The main loop of frame-thread mode: keep the windows answering and make the frame thread's
  // platform calls until it has finished (its last act is closing the main window).
  while (thread_state(engine, EngineThread::frame) != 1) {
    windows.collect_events();
    calls.serve(kServeWait);
  }
  thread.join();
  put_back();
  return outcome;
}

}  // namespace mv
