#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "resource/file_access.h"

// The .mpf pack archive format, shared by the engine's reader and the archive tool.
// Layout (all integers little-endian):
//   header (32 bytes): "MPF\0", version, entry count, index size, 16 reserved bytes
//   index at 32: records {name CRC u32, stored name length u8, name bytes complemented,
//                         content type u8, compression u8, unpacked u32, stored u32,
//                         data position u32, Adler-32 of the stored bytes u32}
//   entry data: stored bytes, then the parity record {1024 u32, block count u32,
//               block count x low 16 bits of each block's CRC-32, 1024 parity bytes}
namespace mv::pack {

constexpr uint8_t kSignature[4] = {'M', 'P', 'F', 0};
constexpr uint32_t kCurrentVersion = 289;
constexpr uint32_t kOldestVersion = 234;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kRecordFixedSize = 23;  // a record is this plus the name length
constexpr size_t kMaxNameLength = 255;
constexpr uint32_t kParityLength = 1024;   // also the block size of the parity scheme
constexpr size_t kMaxArchives = 100;
constexpr uint32_t kMaxEntries = 100000;
constexpr uint8_t kStored = 0;
constexpr uint8_t kDeflated = 1;
// A record's detail fields (compression, unpacked, stored, position, checksum).
constexpr uint32_t kDetailSize = 17;

// The stored name-length byte goes through a fixed permutation of 0..255 so that index
// records do not show their lengths plainly. Reader and writer share this one table.
uint8_t name_length_from_byte(uint8_t stored);
uint8_t name_length_to_byte(uint8_t length);

struct Header {
  bool signature_ok = false;
  uint32_t version = 0;
  uint32_t entry_count = 0;
  uint32_t index_size = 0;
};
// Reads the first 16 bytes of an archive; false when fewer are given.
bool read_header(const uint8_t* bytes, size_t size, Header& header);

struct Record {
  uint32_t offset = 0;  // of the record inside the archive (the index starts at 32)
  uint32_t name_crc = 0;
  std::string name;     // decoded, as the index stores it (lower case, '\' separators)
  uint8_t content_type = 0;
  uint8_t compression = 0;
  uint32_t unpacked_size = 0;
  uint32_t stored_size = 0;
  uint32_t data_position = 0;
  uint32_t checksum = 0;

  // Position of the name-length byte and of the content-type byte, from the archive start.
  uint32_t name_position() const { return offset + 4; }
  uint32_t detail_position() const { return offset + 6 + uint32_t(name.size()); }
};

// Walks `count` records of an index read from archive offset 32. False (records left as
// far as they were read) when a record does not fit inside the index bytes.
bool parse_index(const uint8_t* index, size_t size, uint32_t count, std::vector<Record>& records);

// Name bytes as the index stores them (each byte complemented) and back.
std::string decode_name(const uint8_t* stored, size_t length);
std::string encode_name(std::string_view name);

// The lookup form of a resource name: ASCII letters lower case (trail bytes of double-byte
// characters untouched), '/' turned into '\'.
std::string normalize_name(std::string_view name);

// Whether an entry name can be written below a target folder: not empty, not absolute, no
// drive letter, and no empty, "." or ".." component.
bool is_safe_entry_name(std::string_view name);

// Archives classify entries by extension exactly as file access classifies loose files.
using mv::content_type_for_name;

// Whether a record's sizes can describe real data: a stored entry's two sizes agree, a
// deflated one cannot unpack to more than deflate's maximum ratio allows, and nothing exceeds
// what a FileImage can hold.
bool sizes_plausible(uint8_t compression, uint32_t unpacked_size, uint32_t stored_size);

uint32_t entry_checksum(const uint8_t* bytes, size_t count);
uint32_t parity_block_count(uint32_t count);
uint32_t parity_record_size(uint32_t count);
std::vector<uint8_t> build_parity_record(const uint8_t* bytes, uint32_t count);
// The low 16 bits of the CRC-32 of block `block` of the bytes.
uint16_t block_check(const uint8_t* bytes, uint32_t count, uint32_t block);

// Rebuilds one damaged block from the parity record. `parity_record` holds the whole record
// (its length and block count are checked against `count`, nothing is taken on trust).
// 0 intact (the record is not looked at), 1 repaired, -1 damaged beyond repair.
int repair_with_parity(uint8_t* bytes, uint32_t count, uint32_t checksum, const uint8_t* parity_record,
                       size_t parity_size);

// Building archives (the archive tool, tests, benchmarks).
struct Source {
  std::string name;  // normalized on adding
  std::vector<uint8_t> bytes;
};

class Writer {
 public:
  // zlib level for entries; an entry is kept deflated only when that makes it smaller.
  explicit Writer(int level = 6) : level_(level) {}
  // False with a reason when the name is empty, too long or already present, or the archive
  // is full.
  bool add(std::string_view name, const uint8_t* bytes, size_t size, std::string* error = nullptr);
  bool add(const Source& source, std::string* error = nullptr) {
    return add(source.name, source.bytes.data(), source.bytes.size(), error);
  }
  size_t entry_count() const { return entries_.size(); }
  // Header and index; the data follows directly (data positions assume that).
  std::vector<uint8_t> header_and_index() const;
  const std::vector<uint8_t>& data() const { return data_; }
  // The whole archive in one buffer.
  std::vector<uint8_t> finish() const;

 private:
  struct Entry {
    std::string name;
    uint8_t type, compression;
    uint32_t unpacked, stored, data_offset, checksum;
  };
  int level_;
  uint64_t index_size_ = 0;
  std::vector<Entry> entries_;
  std::unordered_set<std::string> names_;
  std::vector<uint8_t> data_;
};

}  // namespace mv::pack
