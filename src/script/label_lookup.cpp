#include "common/crc32.h"
#include "host/engine.h"
#include "script/compiled_set.h"

namespace mv {

// Label lookup: the bucket of the name's CRC top byte gives the first candidate; the scan
// runs to the end of the table. Weak, so that the label table loader's own definition wins
// when both are linked.
__attribute__((weak)) int find_label(const Engine& engine, std::string_view name) {
  if (name.size() >= 256) return -1;
  uint32_t crc = crc32(name);
  const std::vector<LabelEntry>& labels = engine.scripts.labels;
  uint32_t bucket = crc >> 24;
  size_t start = bucket == 0 ? 0 : engine.scripts.label_buckets[bucket];
  for (size_t i = start; i < labels.size(); ++i)
    if (labels[i].crc == crc && labels[i].name == name) return int(i);
  return -1;
}

}  // namespace mv
