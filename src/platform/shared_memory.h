#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mv {

// A named block of memory shared with another process of the same user.
class SharedMemoryArea {
 public:
  virtual ~SharedMemoryArea() = default;
  virtual uint8_t* data() = 0;
  virtual size_t size() const = 0;
};

// Creates a new zero-filled area under `name` (a single component such as "/mv-area").
// The name must not exist yet (nobody can have prepared the area for us), only this user may
// open it, and the name is removed again when the area is destroyed. Null on failure.
std::unique_ptr<SharedMemoryArea> create_shared_memory(const std::string& name, size_t size);

// True when an area of that name exists (tests check that nothing is left behind).
bool shared_memory_exists(const std::string& name);

}  // namespace mv
