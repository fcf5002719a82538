#pragma once
// One engine per game: the first start of a game holds its lock for the whole run; a second
// start of the same game asks the holder to bring its main window forward and ends.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mv {

// A held lock. Released when destroyed.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // True when another start of the game has asked, since the last call, for the main window
  // to be restored and raised. Cheap: polled once per frame.
  virtual bool take_raise_request() = 0;
};

enum class LockOutcome : uint8_t {
  acquired,  // this start holds the lock
  held,      // another engine holds it and was asked to come forward: end quietly (0)
  unavailable,  // no lock can be had here: start anyway, with a warning
};

struct LockAttempt {
  LockOutcome outcome = LockOutcome::unavailable;
  std::unique_ptr<InstanceLock> lock;  // set when acquired
  std::string warning;                 // why the lock is unavailable
};

// Where the locks of a machine's engines are kept.
class InstanceLocks {
 public:
  virtual ~InstanceLocks() = default;
  // `key` names the game (its real folder, and the executable when that carries the data).
  virtual LockAttempt acquire(std::string_view key) = 0;
};

// 64-bit FNV-1a of the key, as the lock file's name (16 hex digits).
std::string instance_lock_name(std::string_view key);

// The real locks: `<dir>/<name>.lock` held with flock, and the socket `<dir>/<name>.sock` on
// which the holder takes raise requests. `dir` is $MV_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/mvengine, else /tmp/mvengine-<uid>; it must be a folder of this user with
// mode 0700 (made so when missing).
class PosixInstanceLocks final : public InstanceLocks {
 public:
  PosixInstanceLocks();
  explicit PosixInstanceLocks(std::string dir) : dir_(std::move(dir)) {}
  LockAttempt acquire(std::string_view key) override;
  const std::string& directory() const { return dir_; }

 private:
  std::string dir_;
};

// The in-process twin: a registry of held keys; a second acquire of a held key counts a raise
// request for the holder.
class MemoryInstanceLocks final : public InstanceLocks {
 public:
  LockAttempt acquire(std::string_view key) override;
  bool held(std::string_view key);

 private:
  friend class MemoryInstanceLock;
  std::mutex mutex_;
  std::map<std::string, int, std::less<>> raise_requests_;  // held keys -> pending requests
};

}  // namespace mv
