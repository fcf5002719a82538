#pragma once
// Save files: "MVSD", version 192, the block count, the table length 1024, a table of 1024
// record offsets (0: no such block), then block records back to back. A record is the block
// number followed by the block content (save_state.h). Integers are little-endian.
#include <array>
#include <cstdint>
#include <vector>

#include "save/save_state.h"

namespace mv {

class ReadFile;

inline constexpr uint32_t kSaveVersion = 192;
inline constexpr size_t kSaveTableOffset = 16;
inline constexpr size_t kFirstRecordOffset = kSaveTableOffset + 4 * kBlockCount;  // 4112
inline constexpr size_t kRecordHeader = 4 + kBlockHeader;                          // 16
// The largest payload a block can hold: an image of the largest object (8192 x 8192).
inline constexpr uint64_t kMaxPayload = 8 + 688 + uint64_t(8192) * 8192 * 4;
// Deflate never expands more than about 1032 to 1.
inline constexpr uint64_t kMaxInflateRatio = 1032;

inline constexpr uint32_t kErrorNotSaveFile = 108030;   // wrong signature, or the file is damaged
inline constexpr uint32_t kErrorSaveVersion = 108040;   // another version
inline constexpr uint32_t kErrorNoSuchBlock = 102110;   // the file has no such block
inline constexpr uint32_t kErrorCannotOpen = 102100;    // no such file

// One block read from a file: its kind byte, sizes and zlib stream.
struct StoredBlock {
  uint8_t kind = 0;
  uint32_t unpacked = 0;
  std::vector<uint8_t> stream;
};

// Checks the head of a save file (its first `got` bytes, the header and the block table; the
// file is `size` bytes long): 0, kErrorNotSaveFile or kErrorSaveVersion.
uint32_t check_save_head(const uint8_t* head, size_t got, int64_t size);

// Reads the record at `offset` (the table's entry for `block`) of a save file of `size` bytes,
// trusting nothing in it: the record's place, number and sizes are checked against the file.
// 0, kErrorNotSaveFile, kErrorNoSuchBlock (offset 0), or 100010 (no memory).
uint32_t read_save_record(ReadFile& file, uint64_t size, uint64_t offset, int block, StoredBlock& out);

// The block table of a whole save file held in memory.
struct SaveFileIndex {
  uint32_t count = 0;
  std::array<uint32_t, kBlockCount> offsets{};
};

// Checks a whole save file before a save extends or rewrites it: signature, version, table
// length, and records that add up (each inside the file, after the table, carrying its own
// number, none overlapping another, as many as the count says). 0, kErrorNotSaveFile or
// kErrorSaveVersion.
uint32_t index_save_file(const std::vector<uint8_t>& bytes, SaveFileIndex& index);

// The bytes of the file after writing the pending blocks (slot k - 1 is block k; empty slots are
// skipped): with no old file a new one with the blocks in ascending number; when no pending
// block is in the old file, the old bytes with the blocks appended and the table updated;
// otherwise a rewrite with the old records in file order, each replaced by its pending block
// when there is one, then the other pending blocks in ascending number. false when the file
// would outgrow its 32-bit offsets. May throw std::bad_alloc.
bool build_save_file(const std::vector<uint8_t>* old, const SaveFileIndex* old_index,
                     const std::array<std::vector<uint8_t>, kBlockCount>& pending, std::vector<uint8_t>& out);

}  // namespace mv
