#include <string>

#include "common/le_reader.h"
#include "host/engine_records.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"

namespace mv {

namespace {

constexpr uint8_t kJumpLabel = 24;
constexpr uint8_t kCallLabel = 25;
constexpr uint32_t kResolvedMark = 0x10000000;

// The label an argument record names, when its expression is a constant text; -1 otherwise.
int constant_label(Engine& engine, const ScriptImage& image, const uint8_t* record, std::string& name) {
  uint32_t length = load_u32(record + 4);
  uint32_t offset = load_u32(record + 8);
  uint32_t area = uint32_t(image.expression_size);
  if (!image.expressions || offset > area || length > area - offset) return -1;
  name.clear();
  size_t n = evaluate_text(engine, name, image.expressions + offset, length);
  if (expression_state(engine).failed) return -1;
  return find_label(engine, std::string_view(name.data(), n));
}

}  // namespace

// Jump and call instructions whose label is a constant text get the label index cached in
// their first record, so that they need no lookup by name at run time. Labels whose name
// needs a variable stay for run time.
void pre_resolve_labels(Engine& engine, int script) {
  if (script < 0 || size_t(script) >= script_set(engine).images.size()) return;
  ScriptImage& image = script_set(engine).images[size_t(script)];
  if (!image.code || image.code_size <= 0) return;
  // The code lies in the image's own buffer; the cache is written there.
  const uint8_t* begin = image.buffer.data();
  if (image.code < begin || image.code + image.code_size > begin + image.buffer.size()) return;
  uint8_t* code = image.buffer.data() + (image.code - begin);
  const uint32_t size = uint32_t(image.code_size);

  ExpressionState& ex = expression_state(engine);
  ex.labels_only = true;
  std::string name;
  uint32_t pos = 0;
  while (pos < size && size - pos >= uint32_t(kInstructionHeader)) {
    uint8_t opcode = code[pos];
    uint8_t count = code[pos + 1];
    uint32_t length = opcode == kMessageOpcode ? 10u : uint32_t(kInstructionHeader) + uint32_t(kArgumentRecord) * count;
    if (length > size - pos) break;  // an instruction running past the code ends the walk
    uint8_t* records = code + pos + kInstructionHeader;
    if (opcode == kJumpLabel && count >= 1) {
      int index = constant_label(engine, image, records, name);
      if (index >= 0 && uint32_t(index) < kResolvedMark) store_u32(records + 4, uint32_t(index) + kResolvedMark);
    } else if (opcode == kCallLabel && count != 0) {
      for (int i = 0; i < count; ++i) {
        uint8_t* record = records + kArgumentRecord * i;
        if (record[0] != 0) continue;
        store_u16(record + 2, 0);
        int index = constant_label(engine, image, record, name);
        if (index >= 0 && index <= 0xFFFF) store_u16(record + 2, uint16_t(index));
      }
    }
    pos += length;
  }
  ex.labels_only = false;
  ex.variable_used = false;
  ex.failed = false;
}

}  // namespace mv
