#pragma once
// The machine's memory as the engine reports it to scripts: total and available physical
// memory in bytes, and the load (the percentage in use).
#include <cstdint>
#include <string_view>

namespace mv {

struct MemoryStatus {
  uint64_t total = 0;
  uint64_t available = 0;
  int64_t load = 0;  // 0 ... 100
};

// Reads MemTotal and MemAvailable (kB) from the text of /proc/meminfo; false when either is
// missing or the total is 0.
bool parse_meminfo(std::string_view text, MemoryStatus& status);

// The machine's memory now; false (status left as it was) when it cannot be read.
bool read_memory_status(MemoryStatus& status);

}  // namespace mv
