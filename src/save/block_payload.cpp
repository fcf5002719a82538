/*
 * Turns a script variable or a display object into a byte payload, and checks and stores such
 * payloads back. The encoders clear out and build the whole payload, returning 0 or an error
 * number and leaving out empty when memory runs short. The decoders read through an LeReader, test
 * ok() after each group of reads, and reject a payload whose counts disagree with its size or with
 * the target before storing any value. check_image_payload only validates and points into the
 * payload, leaving storing to its caller.
 */
#include "save/block_payload.h"

#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "common/le_reader.h"
#include "graphics/display_object.h"
#include "host/engine.h"
#include "script/variables.h"

namespace mv {
namespace {

constexpr uint32_t kErrorInternal = 900000;
constexpr uint32_t kErrorTooMuchData = 108070;
constexpr uint32_t kErrorDimensionCount = 108080;
constexpr uint32_t kErrorExtent = 108090;
constexpr uint32_t kErrorBadImage = 108110;
constexpr uint64_t kMaxDataBytes = 40000000;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  store_u32(b, v);
  out.insert(out.end(), b, b + 4);
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t b[8];
  store_u64(b, v);
  out.insert(out.end(), b, b + 8);
}

// The element's value of a numeric variable as its 8 stored bytes.
uint64_t number_bits(Engine& engine, const VariableRecord& v, int variable, int64_t element) {
  // An integer element is converted to uint64_t; a real is copied bit for bit through memcpy.
  if (v.type == VariableType::integer) return uint64_t(read_integer_element(engine, variable, element));
  const double d = read_real_element(engine, variable, element);
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

std::string_view text_of(Engine& engine, int variable, int64_t element) {
  const std::string* t = read_text_element(engine, variable, element);
  // A missing text reads as empty and encodes as length 0.
  return t ? std::string_view(*t) : std::string_view();
}

}  // namespace

uint32_t encode_variable_payload(Engine& engine, int variable, int64_t element, bool whole, std::vector<uint8_t>& out) {
  out.clear();
  VariableRecord* v = variable_record(engine, variable);
  if (!v || v->type == VariableType::undeclared) return kErrorNoVariable;
  const bool text = v->type == VariableType::text;
  const int64_t count = whole ? v->element_count : 1;
  const int64_t first = whole ? 0 : element;
  // The data size in 64 bits: a text array can outgrow the 32-bit field.
  uint64_t data = 0;
  // Texts take 4 length bytes plus their bytes, numbers 8 each: a whole text array "ab", "", "xyz"
  // gives 6 + 4 + 7 = 17.
  for (int64_t i = 0; i < count; ++i) data += text ? 4 + text_of(engine, variable, first + i).size() : 8;
  // Reported as out of memory because the field holding the count is 32 bits.
  if (data > UINT32_MAX) return kErrorOutOfMemory;
  try {
    // 12 covers type, dimension count and data size; 4 × 8 leaves room for up to eight extents.
    out.reserve(size_t(12 + 4 * 8 + data));
    put_u32(out, uint32_t(v->type));
    // A single element goes out with dimension count 0 and no extents, which load_variable_payload
    // requires when whole is false.
    put_u32(out, whole ? uint32_t(v->dimension_count) : 0);
    if (whole)
      for (int d = 0; d < v->dimension_count; ++d) put_u32(out, uint32_t(v->dimensions[d]));
    put_u32(out, uint32_t(data));
    for (int64_t i = 0; i < count; ++i) {
      if (text) {
        std::string_view t = text_of(engine, variable, first + i);
        put_u32(out, uint32_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
      } else {
        put_u64(out, number_bits(engine, *v, variable, first + i));
      }
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return kErrorOutOfMemory;
  }
  return 0;
}

uint32_t encode_image_payload(const DisplayObject& object, std::vector<uint8_t>& out) {
  // In 64 bits so the product cannot wrap: 640 × 480 gives 1,228,800.
  const uint64_t pixel_bytes = uint64_t(object.width) * 4 * uint64_t(object.height);
  try {
    out.clear();
    out.reserve(size_t(kImageHeader + pixel_bytes));
    // assign zero-fills the 696-byte head, so every record byte but width, height and bit depth
    // stays zero.
    out.assign(kImageHeader, 0);
    if (object.pixels)
      out.insert(out.end(), object.pixels.get(), object.pixels.get() + pixel_bytes);
    else
      out.resize(size_t(kImageHeader + pixel_bytes), 0);
  } catch (const std::bad_alloc&) {
    out = {};
    return kErrorOutOfMemory;
  }
  // Stored only once the buffer is complete; offsets 600, 604 and 628 are inside the record that
  // begins at byte 8.
  store_u32(out.data(), kImageRecordSize);
  store_u32(out.data() + 4, uint32_t(pixel_bytes));
  uint8_t* record = out.data() + 8;
  store_u32(record + 600, uint32_t(object.width));
  store_u32(record + 604, uint32_t(object.height));
  record[628] = object.bit_depth;
  return 0;
}

uint32_t load_variable_payload(Engine& engine, const std::vector<uint8_t>& payload, int variable, int64_t element,
                               bool whole) {
  VariableRecord* v = variable_record(engine, variable);
  if (!v || v->type == VariableType::undeclared) return kErrorNoVariable;
  LeReader r(payload.data(), payload.size());
  const uint32_t type = r.u32();
  const uint32_t dimension_count = r.u32();
  if (!r.ok()) return kPayloadDamaged;
  // The type must be 1, 2 or 3 before it is compared with the variable's.
  if (type < 1 || type > 3) return kErrorInternal;
  if (type != uint32_t(v->type)) return kErrorWrongType;
  // Only eight extents fit the array below.
  if (dimension_count > 8) return kErrorInternal;
  uint32_t extents[8] = {};
  for (uint32_t d = 0; d < dimension_count; ++d) extents[d] = r.u32();
  const uint32_t data_bytes = r.u32();
  if (!r.ok()) return kPayloadDamaged;
  if (data_bytes > kMaxDataBytes) return kErrorTooMuchData;
  if (whole) {
    // A whole load needs the same dimension count and every extent equal.
    if (int(dimension_count) != v->dimension_count) return kErrorDimensionCount;
    for (uint32_t d = 0; d < dimension_count; ++d)
      if (int64_t(extents[d]) != v->dimensions[d]) return kErrorExtent;
  } else if (dimension_count != 0) {
    return kErrorDimensionCount;
  }
  // A single element holds exactly one value, a whole variable exactly its element count.
  const int64_t count = whole ? v->element_count : 1;
  const int64_t first = whole ? 0 : element;
  if (v->type == VariableType::text) {
    std::vector<std::string_view> texts;
    texts.reserve(size_t(count));
    uint64_t total = 0;
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t length = r.u32();
      // Lengths above kMaxTextElement are refused before reading; views are gathered so nothing is
      // stored until every length is read and the sum matches.
      const uint8_t* bytes = length <= kMaxTextElement ? r.bytes(length) : nullptr;
      if (!r.ok() || !bytes) return kPayloadDamaged;
      texts.emplace_back(reinterpret_cast<const char*>(bytes), length);
      total += 4 + uint64_t(length);
    }
    // total counts 4 + length per element and must equal the declared size exactly.
    if (total != data_bytes) return kPayloadDamaged;
    for (int64_t i = 0; i < count; ++i)
      if (store_text_element(engine, variable, first + i, texts[size_t(i)]) != 0) return kErrorNotAssignable;
    return 0;
  }
  // Exactly 8 bytes per element: a whole 2 × 3 integer array needs data_bytes 48.
  if (uint64_t(data_bytes) != 8 * uint64_t(count)) return kPayloadDamaged;
  const uint8_t* values = r.bytes(data_bytes);
  if (!r.ok() || !values) return kPayloadDamaged;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = values + 8 * size_t(i);
    if (v->type == VariableType::integer)
      store_integer_element(engine, variable, first + i, load_i64(p));
    else
      store_real_element(engine, variable, first + i, load_f64(p));
  }
  return 0;
}

uint32_t check_image_payload(const std::vector<uint8_t>& payload, StoredImage& out) {
  LeReader r(payload.data(), payload.size());
  const uint32_t record_size = r.u32();
  const uint32_t pixel_bytes = r.u32();
  if (!r.ok()) return kPayloadDamaged;
  if (record_size != kImageRecordSize) return kErrorBadImage;
  const uint8_t* record = r.bytes(kImageRecordSize);
  if (!r.ok() || !record) return kPayloadDamaged;
  const int32_t width = load_i32(record + 600);
  const int32_t height = load_i32(record + 604);
  if (width < 1 || width > kMaxObjectSide || height < 1 || height > kMaxObjectSide) return kErrorBadImage;
  // Compared in 64 bits: a 2 × 3 image needs P = 24.
  if (uint64_t(pixel_bytes) != uint64_t(width) * 4 * uint64_t(height)) return kErrorBadImage;
  const uint8_t* pixels = r.bytes(pixel_bytes);
  if (!r.ok() || !pixels) return kPayloadDamaged;
  out.width = width;
  out.height = height;
  out.bit_depth = record[628];
  // out.pixels points into payload, which must outlive out.
  out.pixels = pixels;
  return 0;
}

}  // namespace mv
