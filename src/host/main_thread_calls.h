#pragma once
// Calls handed to the main thread. The window system, its presenters and the message boxes
// belong to the thread that made them; another thread that needs them hands each call over
// and waits until the main thread has made it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace mv {

class MainThreadCalls {
 public:
  // The constructing thread is the main thread.
  MainThreadCalls() : main_(std::this_thread::get_id()) {}
  MainThreadCalls(const MainThreadCalls&) = delete;
  MainThreadCalls& operator=(const MainThreadCalls&) = delete;

  bool on_main_thread() const { return std::this_thread::get_id() == main_; }

  // Runs `call` on the main thread and returns once it has run there; on the main thread
  // itself it runs at once. The caller blocks meanwhile (it never spins). What the call throws
  // is thrown again in the caller.
  void run(const std::function<void()>& call);

  // Main thread: runs every call handed over so far; when there is none, waits up to
  // `timeout` for one (or for wake) and runs what came. Returns how many calls ran.
  int serve(std::chrono::milliseconds timeout);

  // Ends the main thread's current or next wait in serve early.
  void wake();

 private:
  struct Pending {
    const std::function<void()>* call = nullptr;
    bool done = false;
    std::exception_ptr error;  // what the call threw, thrown again in the caller
  };
  int run_pending(std::unique_lock<std::mutex>& lock);

  const std::thread::id main_;
  std::mutex mutex_;
  std::condition_variable to_main_;
  std::condition_variable to_callers_;
  std::deque<Pending*> pending_;
  bool woken_ = false;
};

}  // namespace mv
