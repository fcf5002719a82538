/*
 * Gives each held key one in-process lock object. A later acquire of the same key reports the key
 * as held and counts a raise request, which the holder consumes with take_raise_request. Every
 * access to the shared map goes through the registry's mutex. Destroying the lock removes the key,
 * so the next acquire succeeds.
 */
#include "platform/instance_lock.h"

namespace mv {

class MemoryInstanceLock final : public InstanceLock {
 public:
  MemoryInstanceLock(MemoryInstanceLocks& registry, std::string key) : registry_(registry), key_(std::move(key)) {}
  ~MemoryInstanceLock() override {
    std::lock_guard<std::mutex> hold(registry_.mutex_);
    registry_.raise_requests_.erase(key_);
  }
  bool take_raise_request() override {
    std::lock_guard<std::mutex> hold(registry_.mutex_);
    auto it = registry_.raise_requests_.find(key_);
    // Several requests made since the last call collapse into a single true.
    if (it == registry_.raise_requests_.end() || it->second == 0) return false;
    it->second = 0;
    return true;
  }

 private:
  MemoryInstanceLocks& registry_;
  std::string key_;
};

LockAttempt MemoryInstanceLocks::acquire(std::string_view key) {
  LockAttempt attempt;
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = raise_requests_.find(key);
  if (it != raise_requests_.end()) {
    ++it->second;
    attempt.outcome = LockOutcome::held;
    return attempt;
  }
  raise_requests_.emplace(std::string(key), 0);
  attempt.outcome = LockOutcome::acquired;
  attempt.lock = std::make_unique<MemoryInstanceLock>(*this, std::string(key));
  return attempt;
}

bool MemoryInstanceLocks::held(std::string_view key) {
  std::lock_guard<std::mutex> hold(mutex_);
  return raise_requests_.find(key) != raise_requests_.end();
}

}  // namespace mv
