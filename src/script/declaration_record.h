#pragma once
// One record of the variable declaration file, read with bounds checks. The loader walks the
// file with it to check it; the variable table applies the records with it.
#include <cstddef>
#include <cstdint>

#include "common/le_reader.h"

namespace mv {

struct DeclarationRecord {
  static constexpr uint8_t kMaxDimensions = 8;
  uint8_t kind = 0;  // 1 global, 2 belongs to `script`; others are never applied
  uint16_t script = 0;
  uint16_t variable = 0;
  uint8_t type = 0;  // 1 integer, 2 real, 3 text expression, others have no value
  uint8_t dimension_count = 0;
  uint32_t sizes[kMaxDimensions] = {};
  int64_t integer_value = 0;
  double real_value = 0;
  const uint8_t* text_expression = nullptr;
  uint16_t text_expression_length = 0;
};

// The declaration count, at offset 8; the records start at offset 10.
inline constexpr size_t kDeclarationsStart = 10;

// Reads the record at the cursor and steps past it. False (and the cursor failed) when the
// record runs past the end of the file or names more than eight dimensions.
inline bool read_declaration(LeReader& r, DeclarationRecord& d) {
  d = DeclarationRecord{};
  d.kind = r.u8();
  d.script = r.u16();
  d.variable = r.u16();
  d.type = r.u8();
  d.dimension_count = r.u8();
  if (d.dimension_count > DeclarationRecord::kMaxDimensions) r.fail();
  for (uint8_t i = 0; i < d.dimension_count && r.ok(); ++i) d.sizes[i] = r.u32();
  if (d.type == 1) {
    d.integer_value = r.i64();
  } else if (d.type == 2) {
    d.real_value = r.f64();
  } else if (d.type == 3) {
    d.text_expression_length = r.u16();
    d.text_expression = r.bytes(d.text_expression_length);
  }
  return r.ok();
}

}  // namespace mv
