#pragma once
// Block payloads. A variable: its type (1 integer, 2 real, 3 text), the dimension count (0 for
// one element), the extents, then the data: for numbers a byte count (8 per element) and the
// 8-byte values; for texts a byte count (length + 4 per element) and per element its length and
// bytes. An image: 688 (the record size), the pixel byte count P, a 688-byte record (zero but
// width at 600, height at 604 and bit depth at 628), then P bytes of 32-bit pixels, rows
// bottom-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/error_report.h"

namespace mv {

class Engine;
struct DisplayObject;

inline constexpr uint32_t kImageRecordSize = 688;
inline constexpr size_t kImageHeader = 8 + kImageRecordSize;

// What decoding a payload found wrong beyond the numbered errors: the payload does not add up
// (the "Load Error." box).
inline constexpr uint32_t kPayloadDamaged = 1;
inline constexpr uint32_t kErrorWrongType = 102120;  // reported with the declaration command's name

// The payload of a variable reference: the element, or the whole variable. 0, or 100010 when
// it is too large for the 32-bit fields or memory is short; 108010 for a missing variable.
uint32_t encode_variable_payload(Engine& engine, int variable, int64_t element, bool whole,
                                 std::vector<uint8_t>& out);
// The payload of a display object: its pixels as they are (zeros for an object never drawn).
uint32_t encode_image_payload(const DisplayObject& object, std::vector<uint8_t>& out);

// Stores a variable payload into the reference; nothing is stored unless the whole payload is
// sound and fits the reference. 0, kPayloadDamaged, kErrorWrongType, 900000 (a type or
// dimension count no variable has), 108070 (more than 40,000,000 data bytes), 108080 (another
// dimension count), 108090 (another extent), 108010 (no such variable).
uint32_t load_variable_payload(Engine& engine, const std::vector<uint8_t>& payload, int variable, int64_t element,
                               bool whole);

// The image a payload holds, checked: sides 1 ... 8192 and P = width x 4 x height.
struct StoredImage {
  int32_t width = 0, height = 0;
  uint8_t bit_depth = 0;
  const uint8_t* pixels = nullptr;  // width x 4 x height bytes inside the payload
};
// 0, kPayloadDamaged, or 108110 (record size, sides or pixel count wrong).
uint32_t check_image_payload(const std::vector<uint8_t>& payload, StoredImage& out);

}  // namespace mv
