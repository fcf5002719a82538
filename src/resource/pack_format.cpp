/*
 * Reads and writes the pack archive: a header, an index of variable-length records, then each
 * entry's stored bytes followed by a parity record. Writer::add normalizes and checks a name,
 * deflates the entry when that shrinks it, appends data and parity to data_, and grows
 * index_size_. header_and_index later lays out the records from entries_ with absolute data
 * positions, and finish appends data_. On the reading side, read_header and parse_index turn bytes
 * into Header and Record values, while sizes_plausible, entry_checksum and repair_with_parity
 * judge and mend an entry's stored bytes.
 */
#include "resource/pack_format.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "common/cp932.h"
#include "common/crc32.h"
#include "common/le_reader.h"

namespace mv::pack {
namespace {

// table[255 - stored] is the length; 167 is odd, so i -> 167 i + 91 permutes the byte values.
constexpr std::array<uint8_t, 256> make_length_table() {
  std::array<uint8_t, 256> t{};
  // 167 is invertible mod 256 (167 × 23 = 3841 = 15 × 256 + 1), so no two indices give the same
  // byte.
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i * 167 + 91);
  return t;
}
constexpr std::array<uint8_t, 256> kLengthTable = make_length_table();

constexpr std::array<uint8_t, 256> make_inverse_table() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kLengthTable[i]] = uint8_t(i);
  return inv;
}
constexpr std::array<uint8_t, 256> kInverseLengthTable = make_inverse_table();

}  // namespace

uint8_t name_length_from_byte(uint8_t stored) { return kLengthTable[255 - stored]; }
// Worked: length 10 has inverse index 185 (167 × 185 + 91 = 30986, which is 10 mod 256), so the
// stored byte is 70; name_length_from_byte(70) reads kLengthTable[185] and gets 10 back.
uint8_t name_length_to_byte(uint8_t length) { return uint8_t(255 - kInverseLengthTable[length]); }

bool read_header(const uint8_t* bytes, size_t size, Header& header) {
  LeReader r(bytes, size);
  const uint8_t* sig = r.bytes(4);
  header.version = r.u32();
  header.entry_count = r.u32();
  header.index_size = r.u32();
  // Only the reads decide success; a wrong signature still returns true with signature_ok false,
  // leaving that judgement to the caller.
  if (!r.ok()) return false;
  header.signature_ok = std::equal(sig, sig + 4, kSignature);
  return true;
}

bool parse_index(const uint8_t* index, size_t size, uint32_t count, std::vector<Record>& records) {
  LeReader r(index, size);
  // No record is shorter than its 23 fixed bytes, so at most size / 23 are reserved; a bogus count
  // cannot force a huge allocation.
  records.reserve(records.size() + std::min<size_t>(count, size / kRecordFixedSize));
  for (uint32_t i = 0; i < count; ++i) {
    Record rec;
    rec.offset = uint32_t(kHeaderSize + r.pos());
    rec.name_crc = r.u32();
    uint8_t length = name_length_from_byte(r.u8());
    const uint8_t* name = r.bytes(length);
    rec.content_type = r.u8();
    rec.compression = r.u8();
    rec.unpacked_size = r.u32();
    rec.stored_size = r.u32();
    rec.data_position = r.u32();
    rec.checksum = r.u32();
    // Checked once after all of a record's reads; records already pushed stay in the vector when
    // this fails.
    if (!r.ok()) return false;
    rec.name = decode_name(name, length);
    records.push_back(std::move(rec));
  }
  return true;
}

std::string decode_name(const uint8_t* stored, size_t length) {
  std::string s(length, '\0');
  // Complementing a byte is its own inverse, so encode_name and decode_name undo each other.
  for (size_t i = 0; i < length; ++i) s[i] = char(~stored[i]);
  return s;
}

std::string encode_name(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = char(~uint8_t(c));
  return s;
}

std::string normalize_name(std::string_view name) {
  std::string s = lower_ascii(name);
  // Advances by whole characters, so only bytes at character starts are compared with '/'.
  for (size_t i = 0; i < s.size(); i += char_length_at(s, i)) {
    if (s[i] == '/') s[i] = '\\';
  }
  return s;
}

bool is_safe_entry_name(std::string_view name) {
  // A leading separator is rejected here; each component from for_each_component is then rejected
  // when it is empty, '.', '..' or contains ':'.
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  bool safe = true;
  for_each_component(name, [&](std::string_view c) {
    if (c.empty() || c == "." || c == ".." || c.find(':') != std::string_view::npos) safe = false;
  });
  return safe;
}

bool sizes_plausible(uint8_t compression, uint32_t unpacked_size, uint32_t stored_size) {
  constexpr uint32_t kMax = uint32_t(std::numeric_limits<int32_t>::max());
  // Both sizes must fit a non-negative int32. For deflate, 100 stored bytes allow at most 103200
  // unpacked; the product is taken in 64 bits because 2^31 × 1032 exceeds 32 bits.
  if (unpacked_size > kMax || stored_size > kMax) return false;
  if (compression == kStored) return unpacked_size == stored_size;
  // Deflate never expands data more than 1032:1; a zlib stream has at least 8 bytes.
  return stored_size >= 8 && uint64_t(unpacked_size) <= uint64_t(stored_size) * 1032;
}

uint32_t entry_checksum(const uint8_t* bytes, size_t count) {
  // adler32 with a null buffer gives the initial value 1, so an empty entry checksums to 1.
  uLong a = adler32(0L, Z_NULL, 0);
  // adler32 takes a uInt length; feed large entries in pieces.
  while (count > 0) {
    uInt n = uInt(std::min<size_t>(count, 1u << 30));
    a = adler32(a, bytes, n);
    bytes += n;
    count -= n;
  }
  return uint32_t(a);
}

// Rounds up: 2500 bytes make 3 blocks, the last holding 452; 0 bytes make none.
uint32_t parity_block_count(uint32_t count) { return (count + kParityLength - 1) / kParityLength; }

// Eight head bytes, two check bytes per block, then the parity bytes: 2500 bytes need 8 + 6 + 1024
// = 1038.
uint32_t parity_record_size(uint32_t count) { return 8 + 2 * parity_block_count(count) + kParityLength; }

uint16_t block_check(const uint8_t* bytes, uint32_t count, uint32_t block) {
  uint32_t start = block * kParityLength;
  // The last block may be short; block must be below parity_block_count(count).
  uint32_t n = std::min(kParityLength, count - start);
  return uint16_t(crc32(0, bytes + start, n));
}

std::vector<uint8_t> build_parity_record(const uint8_t* bytes, uint32_t count) {
  uint32_t blocks = parity_block_count(count);
  // Zero-filled, so a short last block XORs only its own bytes, as if padded with zeros.
  std::vector<uint8_t> rec(parity_record_size(count), 0);
  store_u32(rec.data(), kParityLength);
  store_u32(rec.data() + 4, blocks);
  uint8_t* parity = rec.data() + 8 + 2 * blocks;
  for (uint32_t j = 0; j < blocks; ++j) {
    store_u16(rec.data() + 8 + 2 * j, block_check(bytes, count, j));
    uint32_t start = j * kParityLength;
    uint32_t n = std::min(kParityLength, count - start);
    for (uint32_t k = 0; k < n; ++k) parity[k] ^= bytes[start + k];
  }
  return rec;
}

int repair_with_parity(uint8_t* bytes, uint32_t count, uint32_t checksum, const uint8_t* parity_record,
                       size_t parity_size) {
  // An intact entry returns before the parity record is parsed.
  if (entry_checksum(bytes, count) == checksum) return 0;
  uint32_t blocks = parity_block_count(count);
  LeReader r(parity_record, parity_size);
  uint32_t length = r.u32();
  uint32_t stored_blocks = r.u32();
  const uint8_t* checks = r.bytes(size_t(blocks) * 2);
  const uint8_t* parity = r.bytes(kParityLength);
  // The record must describe exactly these bytes; a length or count read from the file
  // that disagrees with the entry's own size is damage, not a guide.
  if (!r.ok() || length != kParityLength || stored_blocks != blocks) return -1;

  // now is the XOR of the blocks as they are; with one damaged block, parity ^ now is that block's
  // damage pattern.
  std::array<uint8_t, kParityLength> now{};
  for (uint32_t j = 0; j < blocks; ++j) {
    uint32_t start = j * kParityLength;
    uint32_t n = std::min(kParityLength, count - start);
    for (uint32_t k = 0; k < n; ++k) now[k] ^= bytes[start + k];
  }
  for (uint32_t j = 0; j < blocks; ++j) {
    // Only blocks whose 16-bit check disagrees are rewritten, and the final checksum decides the
    // result.
    if (block_check(bytes, count, j) == load_u16(checks + 2 * j)) continue;
    uint32_t start = j * kParityLength;
    uint32_t n = std::min(kParityLength, count - start);
    // parity ^ (xor of every other block) = parity ^ now ^ this block.
    for (uint32_t k = 0; k < n; ++k) {
      if (parity[k] != now[k]) bytes[start + k] = uint8_t(parity[k] ^ now[k] ^ bytes[start + k]);
    }
  }
  return entry_checksum(bytes, count) == checksum ? 1 : -1;
}

bool Writer::add(std::string_view raw_name, const uint8_t* bytes, size_t size, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // Normalizing first makes "A/b" and "a\b" collide as duplicates.
  std::string name = normalize_name(raw_name);
  if (name.empty()) return fail("empty name");
  if (name.size() > kMaxNameLength) return fail("name longer than 255 bytes");
  if (entries_.size() >= kMaxEntries) return fail("more than 100000 entries");
  if (size > uint32_t(std::numeric_limits<int32_t>::max())) return fail("file too large");
  if (names_.count(name)) return fail("duplicate name");

  Entry e;
  e.name = name;
  e.type = uint8_t(content_type_for_name(name));
  e.unpacked = uint32_t(size);
  std::vector<uint8_t> packed;
  // Level 0 or an empty entry skips deflate; a result not strictly smaller is dropped, so the
  // entry stays stored.
  if (size > 0 && level_ != 0) {
    uLongf packed_size = compressBound(uLong(size));
    packed.resize(packed_size);
    if (compress2(packed.data(), &packed_size, bytes, uLong(size), level_) == Z_OK && packed_size < size) {
      packed.resize(packed_size);
    } else {
      packed.clear();
    }
  }
  const uint8_t* stored = bytes;
  e.compression = kStored;
  e.stored = uint32_t(size);
  if (!packed.empty()) {
    stored = packed.data();
    e.compression = kDeflated;
    e.stored = uint32_t(packed.size());
  }
  std::vector<uint8_t> parity = build_parity_record(stored, e.stored);
  // Summed in 64 bits and checked before anything changes, so a refused entry leaves the writer as
  // it was.
  uint64_t end = kHeaderSize + index_size_ + kRecordFixedSize + name.size() + data_.size() + e.stored + parity.size();
  if (end > std::numeric_limits<uint32_t>::max()) {
    return fail("archive would exceed 4 GiB");
  }
  e.checksum = entry_checksum(stored, e.stored);
  // Relative to data_; header_and_index adds the header and index size to make it absolute.
  e.data_offset = uint32_t(data_.size());
  data_.insert(data_.end(), stored, stored + e.stored);
  data_.insert(data_.end(), parity.begin(), parity.end());
  index_size_ += kRecordFixedSize + name.size();
  names_.insert(name);
  entries_.push_back(std::move(e));
  return true;
}

std::vector<uint8_t> Writer::header_and_index() const {
  uint32_t isize = uint32_t(index_size_);
  // Zero-filled, which leaves the 16 reserved header bytes zero.
  std::vector<uint8_t> out(kHeaderSize + isize, 0);
  std::copy(kSignature, kSignature + 4, out.begin());
  store_u32(&out[4], kCurrentVersion);
  store_u32(&out[8], uint32_t(entries_.size()));
  store_u32(&out[12], isize);
  uint8_t* p = out.data() + kHeaderSize;
  uint32_t data_start = kHeaderSize + isize;
  for (const Entry& e : entries_) {
    store_u32(p, crc32(e.name));
    p[4] = name_length_to_byte(uint8_t(e.name.size()));
    std::string enc = encode_name(e.name);
    std::copy(enc.begin(), enc.end(), p + 5);
    p += 5 + enc.size();
    // After the 5-byte head and the name come type, compression and four u32 at +2, +6, +10 and
    // +14: 5 + 18 = 23 fixed bytes.
    p[0] = e.type;
    p[1] = e.compression;
    store_u32(p + 2, e.unpacked);
    store_u32(p + 6, e.stored);
    store_u32(p + 10, data_start + e.data_offset);
    store_u32(p + 14, e.checksum);
    p += 18;
  }
  return out;
}

std::vector<uint8_t> Writer::finish() const {
  std::vector<uint8_t> out = header_and_index();
  out.insert(out.end(), data_.begin(), data_.end());
  return out;
}

}  // namespace mv::pack
