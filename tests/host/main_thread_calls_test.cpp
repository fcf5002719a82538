// Calls handed to the main thread run there, one at a time, while their callers wait; what a
// call throws reaches its caller; a wake ends the main thread's wait without a call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/main_thread_calls.h"
#include "host/main_thread_platform.h"

namespace mv {
namespace {

TEST(MainThreadCalls, CallsFromOtherThreadsRunOnTheMainThreadWhileTheirCallersWait) {
  MainThreadCalls calls;
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> ran_on;  // touched only by the calls: no lock of its own
  std::atomic<int> finished{0};
  std::vector<int> seen_by_caller[2];
  auto caller = [&](int who) {
    for (int i = 0; i < 50; ++i) {
      int value = -1;
      calls.run([&] {
        ran_on.push_back(std::this_thread::get_id());
        value = i;
      });
      seen_by_caller[who].push_back(value);  // the call has run when run returns
    }
    ++finished;
    calls.wake();
  };
  std::thread a(caller, 0), b(caller, 1);
  while (finished.load() < 2) calls.serve(std::chrono::milliseconds(2));
  a.join();
  b.join();
  ASSERT_EQ(ran_on.size(), 100u);
  for (std::thread::id id : ran_on) EXPECT_EQ(id, main);
  for (const auto& values : seen_by_caller) {
    ASSERT_EQ(values.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(values[size_t(i)], i);
  }
  // On the main thread a call runs at once.
  bool direct = false;
  calls.run([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(MainThreadCalls, AThrowingCallThrowsInItsCallerAndAWakeEndsTheWait) {
  MainThreadCalls calls;
  std::atomic<bool> done{false};
  bool caught = false;
  std::thread t([&] {
    try {
      calls.run([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    done = true;
    calls.wake();
  });
  while (!done.load()) calls.serve(std::chrono::milliseconds(2));
  t.join();
  EXPECT_TRUE(caught);
  // A wake given before the wait ends it at once, even with a long timeout.
  calls.wake();
  EXPECT_EQ(calls.serve(std::chrono::hours(1)), 0);
}

// The clipboard belongs to the main thread: the frame thread's copy and read are made there.
TEST(MainThreadCalls, TheClipboardIsUsedOnTheMainThreadOnly) {
  struct OwnThreadClipboard final : Clipboard {
    std::thread::id owner = std::this_thread::get_id();
    int foreign = 0;
    MemoryClipboard inner;
    bool set_text(std::string_view utf8) override {
      foreign += std::this_thread::get_id() != owner;
      return inner.set_text(utf8);
    }
    std::optional<std::string> text() override {
      foreign += std::this_thread::get_id() != owner;
      return inner.text();
    }
  } platform;
  MainThreadCalls calls;
  MainThreadClipboard clipboard(platform, calls);
  std::optional<std::string> before, after;
  std::atomic<bool> done{false};
  std::thread frames([&] {
    before = clipboard.text();
    clipboard.set_text("コピー");
    after = clipboard.text();
    done = true;
    calls.wake();
  });
  while (!done) calls.serve(std::chrono::milliseconds(2));
  frames.join();
  EXPECT_EQ(platform.foreign, 0);
  EXPECT_EQ(before, std::nullopt);
  EXPECT_EQ(after, std::optional<std::string>("コピー"));
}

}  // namespace
}  // namespace mv
