// One engine per game: the flock-held lock with its raise socket, its in-process twin, and the
// detached launcher that must not carry the lock into the programs it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/launcher.h"
#include "platform/memory_status.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Raise requests arrive over a socket: the holder polls a little while, as it would per frame.
bool raise_arrives(InstanceLock& lock) {
  // Up to 200 polls 5 ms apart give the raise request about one second to cross the socket before
  // the check fails.
  for (int i = 0; i < 200; ++i) {
    if (lock.take_raise_request()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(InstanceLock, SecondStartOfAGameAsksTheHolderAndOtherGamesRunBesideIt) {
  test::TempDir dir;
  // Locks live under dir/run, which acquire creates itself, as the access check below shows.
  PosixInstanceLocks locks(dir.path() + "/run");
  LockAttempt first = locks.acquire("/games/a");
  ASSERT_EQ(first.outcome, LockOutcome::acquired) << first.warning;
  EXPECT_EQ(::access((dir.path() + "/run").c_str(), F_OK), 0);
  EXPECT_FALSE(first.lock->take_raise_request());

  // A second PosixInstanceLocks object on the same folder stands in for another process: the key
  // is already held, so it gets no lock and instead sends one raise request to the holder.
  PosixInstanceLocks elsewhere(dir.path() + "/run");  // another process's view
  LockAttempt second = elsewhere.acquire("/games/a");
  EXPECT_EQ(second.outcome, LockOutcome::held);
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(raise_arrives(*first.lock));
  EXPECT_FALSE(first.lock->take_raise_request());  // one request, taken once

  // A different key is locked independently, even from the process that was refused for /games/a.
  LockAttempt other = elsewhere.acquire("/games/b");
  EXPECT_EQ(other.outcome, LockOutcome::acquired);

  // Resetting the holder's lock releases it, so the same key can be acquired again.
  first.lock.reset();
  LockAttempt again = elsewhere.acquire("/games/a");
  EXPECT_EQ(again.outcome, LockOutcome::acquired);
}

TEST(InstanceLock, AFolderOthersCanEnterIsNotUsed) {
  test::TempDir dir;
  const std::string run = dir.path() + "/run";
  // A run folder created beforehand with mode 0755 can be read by others, so acquire refuses it
  // and its warning mentions that the folder is not private.
  ASSERT_EQ(::mkdir(run.c_str(), 0755), 0);
  LockAttempt a = PosixInstanceLocks(run).acquire("/games/a");
  EXPECT_EQ(a.outcome, LockOutcome::unavailable);
  EXPECT_NE(a.warning.find("private"), std::string::npos) << a.warning;
  // A symbolic link is refused too, even though its target is created with mode 0700.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
  ::mkdir((dir.path() + "/elsewhere").c_str(), 0700);
  EXPECT_EQ(PosixInstanceLocks(dir.path() + "/link").acquire("/games/a").outcome, LockOutcome::unavailable);
}

TEST(InstanceLock, ARunningEditorStartedByTheHolderKeepsNoLock) {
  test::TempDir dir;
  PosixInstanceLocks locks(dir.path() + "/run");
  LockAttempt held = locks.acquire("/games/a");
  ASSERT_EQ(held.outcome, LockOutcome::acquired);
  PosixLauncher launcher;
  // The detached sleep child is still running when the lock is released, so the reacquire below
  // only succeeds if the child inherited no lock. Starting a missing program returns false.
  ASSERT_TRUE(launcher.start_detached({"sleep", "3"}));
  EXPECT_FALSE(launcher.start_detached({"/nonexistent/editor"}));
  held.lock.reset();
  EXPECT_EQ(locks.acquire("/games/a").outcome, LockOutcome::acquired);
}

TEST(InstanceLock, TheTwinCountsRequestsForItsHolder) {
  MemoryInstanceLocks locks;
  LockAttempt first = locks.acquire("k");
  ASSERT_EQ(first.outcome, LockOutcome::acquired);
  // The refused attempt counts as the single raise request taken below.
  EXPECT_EQ(locks.acquire("k").outcome, LockOutcome::held);
  EXPECT_EQ(locks.acquire("other").outcome, LockOutcome::acquired);  // released at once
  EXPECT_TRUE(first.lock->take_raise_request());
  EXPECT_FALSE(first.lock->take_raise_request());
  first.lock.reset();
  EXPECT_FALSE(locks.held("k"));
}

TEST(InstanceLock, NamesAreFixedHashesOfTheKey) {
  // Even the empty key gets a fixed 16-character name.
  EXPECT_EQ(instance_lock_name(""), "cbf29ce484222325");
  EXPECT_EQ(instance_lock_name("/games/a").size(), 16u);
  EXPECT_NE(instance_lock_name("/games/a"), instance_lock_name("/games/b"));
}

TEST(Launcher, RenderedCommandLinesReadBackAsTheArguments) {
  // Arguments that need no quoting are joined with single spaces. Others are wrapped in single
  // quotes, with each embedded quote written as '\'' and an empty argument written as ''.
  EXPECT_EQ(render_command_line({"/usr/bin/ed", "+3", "/g/a.txt"}), "/usr/bin/ed +3 /g/a.txt");
  EXPECT_EQ(render_command_line({"ed", "/my game/it's %d.txt", ""}), "ed '/my game/it'\\''s %d.txt' ''");
}

TEST(MemoryStatus, MeminfoFields) {
  MemoryStatus s;
  // kB values are multiplied by 1024, so 1000 kB becomes 1024000 bytes. Load is the percentage in
  // use: (1000 - 250) / 1000 = 75.
  ASSERT_TRUE(parse_meminfo("MemTotal:       1000 kB\nMemFree: 10 kB\nMemAvailable:    250 kB\n", s));
  EXPECT_EQ(s.total, 1024000u);
  EXPECT_EQ(s.available, 256000u);
  EXPECT_EQ(s.load, 75);
  // A zero total, a missing MemAvailable line and a number that overflows are all rejected.
  EXPECT_FALSE(parse_meminfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n", s));
  EXPECT_FALSE(parse_meminfo("MemTotal: 100 kB\n", s));
  EXPECT_FALSE(parse_meminfo("MemTotal: 99999999999999999999999 kB\nMemAvailable: 1 kB\n", s));
  // Field names must match exactly, so MemTotalX is skipped.
  ASSERT_TRUE(parse_meminfo("MemTotalX: 5 kB\nMemTotal: 100 kB\nMemAvailable: 400 kB\n", s));
  EXPECT_EQ(s.load, 0);  // more available than there is: none in use
}

}  // namespace
}  // namespace mv
