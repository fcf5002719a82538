#pragma once
#include <cstdint>

namespace mv {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick it stands for.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t now_ms() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
};

// A clock that moves only when told to; sleeping advances it. Used headless and in tests.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start = 0) : now_(start) {}
  uint32_t now_ms() override { return now_; }
  void sleep_ms(uint32_t ms) override { now_ += ms; }
  void set(uint32_t ms) { now_ = ms; }
  void advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_;
};

// The monotonic clock of the machine.
class SystemClock final : public Clock {
 public:
  uint32_t now_ms() override;
  void sleep_ms(uint32_t ms) override;
};

}  // namespace mv
