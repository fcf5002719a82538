/*
 * Hands closures from other threads to the main thread. run queues a Pending record held on the
 * caller's stack and sleeps on to_callers_ until done is set. That record stays valid because the
 * caller returns only after that. serve drains the queue on the main thread, waiting briefly on
 * to_main_ when it is empty.
 */
#include "host/main_thread_calls.h"

namespace mv {

void MainThreadCalls::run(const std::function<void()>& call) {
  if (on_main_thread()) {
    call();
    return;
  }
  Pending p;
  p.call = &call;
  std::unique_lock<std::mutex> lock(mutex_);
  pending_.push_back(&p);
  to_main_.notify_one();
  to_callers_.wait(lock, [&] { return p.done; });
  if (p.error) std::rethrow_exception(p.error);
}

int MainThreadCalls::run_pending(std::unique_lock<std::mutex>& lock) {
  int ran = 0;
  while (!pending_.empty()) {
    Pending* p = pending_.front();
    pending_.pop_front();
    // The call runs outside the lock: it may take long (a message box) and other callers
    // may queue behind it meanwhile.
    lock.unlock();
    try {
      (*p->call)();
    } catch (...) {
      p->error = std::current_exception();
    }
    lock.lock();
    p->done = true;
    ++ran;
    to_callers_.notify_all();
  }
  return ran;
}

int MainThreadCalls::serve(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  int ran = run_pending(lock);
  // The wait is skipped when calls already ran or a wake arrived; woken_ is cleared each time, so
  // one wake ends one wait.
  if (ran == 0 && !woken_) {
    to_main_.wait_for(lock, timeout, [&] { return !pending_.empty() || woken_; });
    ran = run_pending(lock);
  }
  woken_ = false;
  return ran;
}

void MainThreadCalls::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  to_main_.notify_one();
}

}  // namespace mv
