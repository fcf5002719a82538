// The label table (mvbin\mvl.mbn), bucketed by the top byte of each name's CRC-32.
#include <new>

#include "common/crc32.h"
#include "common/le_reader.h"
#include "host/engine_records.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"

namespace mv {
namespace {

constexpr size_t kMinLabelRecord = 13;  // empty name: length byte, CRC, position, script, depths
constexpr size_t kMaxLabelName = 255;

}  // namespace

int load_label_table(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kLabelTableFile, bytes) != 0) return -1;
  LeReader r(bytes.data(), bytes.size());
  r.skip(8);
  int32_t count = r.i32();
  uint32_t buckets[256] = {};
  for (uint32_t& b : buckets) b = r.u32();
  if (!r.ok() || count < 0 || size_t(count) > r.remaining() / kMinLabelRecord)
    return report_damaged(engine, kLabelTableFile);
  buckets[0] = 0;  // never read: the first bucket starts at the first label
  for (uint32_t b : buckets)
    if (b > uint32_t(count)) return report_damaged(engine, kLabelTableFile);

  std::vector<LabelEntry> labels;
  try {
    labels.resize(size_t(count));
    for (LabelEntry& label : labels) {
      uint8_t length = r.u8();
      const uint8_t* name = r.bytes(length);
      label.crc = r.u32();
      label.code_position = r.u32();
      label.script = r.u16();
      label.block_depth = r.u8();
      label.loop_depth = r.u8();
      if (!r.ok()) return report_damaged(engine, kLabelTableFile);
      label.name.assign(reinterpret_cast<const char*>(name), length);
    }
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(engine);
  }
  ScriptSet& set = script_set(engine);
  set.labels = std::move(labels);
  std::copy(std::begin(buckets), std::end(buckets), set.label_buckets);
  return 0;
}

int find_label(const Engine& engine, std::string_view name) {
  if (name.size() > kMaxLabelName) return -1;
  const ScriptSet& set = script_set(engine);
  uint32_t crc = crc32(name);
  // From the bucket's start to the end of the whole table, not only to the bucket's end.
  size_t start = (crc >> 24) == 0 ? 0 : set.label_buckets[crc >> 24];
  for (size_t i = start; i < set.labels.size(); ++i) {
    const LabelEntry& label = set.labels[i];
    if (label.crc == crc && label.name == name) return int(i);
  }
  return -1;
}

}  // namespace mv
