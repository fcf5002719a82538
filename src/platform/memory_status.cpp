/*
 * Turns the text of /proc/meminfo into byte counts and a load percentage. read_memory_status reads
 * the whole file and passes it to parse_meminfo, which takes the two kB fields through field_kb.
 */
#include "platform/memory_status.h"

#include <fstream>
#include <sstream>
#include <string>

namespace mv {
namespace {

// The number of kB after "Name:" at the start of a line; false when absent or malformed.
bool field_kb(std::string_view text, std::string_view name, uint64_t& kb) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // A line matches only when it starts with the exact name followed by a colon, so a longer name
    // sharing the prefix is skipped. The first matching line decides, and a malformed one fails
    // without looking further.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    size_t i = name.size() + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    uint64_t v = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      // Keeps v * 10 + 9 within UINT64_MAX / 1024, so the later multiplication by 1024 into bytes
      // cannot overflow.
      if (v > (UINT64_MAX / 1024 - 9) / 10) return false;
      v = v * 10 + uint64_t(line[i] - '0');
    }
    kb = v;
    return true;
  }
  return false;
}

}  // namespace

bool parse_meminfo(std::string_view text, MemoryStatus& status) {
  uint64_t total = 0, available = 0;
  if (!field_kb(text, "MemTotal", total) || !field_kb(text, "MemAvailable", available) || total == 0) return false;
  if (available > total) available = total;
  status.total = total * 1024;
  status.available = available * 1024;
  // Example: a total of 8000000 kB with 2000000 kB available gives 6000000 * 100 / 8000000 = 75.
  status.load = int64_t((total - available) * 100 / total);
  return true;
}

bool read_memory_status(MemoryStatus& status) {
  std::ifstream f("/proc/meminfo");
  if (!f) return false;
  std::stringstream text;
  text << f.rdbuf();
  return parse_meminfo(text.str(), status);
}

}  // namespace mv
