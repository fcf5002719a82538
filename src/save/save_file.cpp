/*
 * Reads, checks and assembles save files. For a load, check_save_head vets the header and table,
 * and read_save_record checks one record against the file's size before it allocates and reads
 * that record's stream. For a save, index_save_file checks a whole file held in memory and returns
 * its table. build_save_file then uses that table either to append the pending blocks to the old
 * bytes or to rewrite the records in file order. Both paths share check_header and record_fits, so
 * they apply the same rules.
 */
#include "save/save_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/error_report.h"
#include "common/le_reader.h"
#include "platform/file_system.h"

namespace mv {
namespace {

constexpr uint8_t kSignature[4] = {'M', 'V', 'S', 'D'};

// A short read counts as failure just like a failed seek, so callers never see a partly filled
// buffer.
bool read_exact(ReadFile& file, uint64_t offset, void* buffer, size_t n) {
  return file.seek(int64_t(offset)) && file.read(buffer, n) == n;
}

// Signature, version and table length of the first 16 bytes.
uint32_t check_header(const uint8_t* h) {
  if (std::memcmp(h, kSignature, 4) != 0) return kErrorNotSaveFile;
  if (load_u32(h + 4) != kSaveVersion) return kErrorSaveVersion;
  // The table length at offset 12 must be 1024. The block count at offset 8 is not checked here.
  if (load_u32(h + 12) != kBlockCount) return kErrorNotSaveFile;
  return 0;
}

// A record's place and header against the file's size: after the table, its 16 bytes and its
// stream inside the file, its own number.
bool record_fits(const uint8_t* record, uint64_t offset, uint64_t file_size, int block) {
  // file_size - offset is only computed once offset <= file_size is known, so it cannot wrap. For
  // example, offset 4112 in a 4120-byte file leaves 8 bytes, fewer than the 16-byte header, so the
  // record does not fit.
  if (offset < kFirstRecordOffset || offset > file_size || file_size - offset < kRecordHeader) return false;
  if (load_u32(record) != uint32_t(block)) return false;
  // The stored stream length must fit in the bytes left after the record's 16-byte header.
  return load_u32(record + 8) <= file_size - offset - kRecordHeader;
}

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  store_u32(b, v);
  out.insert(out.end(), b, b + 4);
}

void append_record(std::vector<uint8_t>& out, int block, const std::vector<uint8_t>& content) {
  append_u32(out, uint32_t(block));
  out.insert(out.end(), content.begin(), content.end());
}

void write_header(std::vector<uint8_t>& out, uint32_t count, const std::array<uint32_t, kBlockCount>& offsets) {
  std::memcpy(out.data(), kSignature, 4);
  store_u32(out.data() + 4, kSaveVersion);
  store_u32(out.data() + 8, count);
  store_u32(out.data() + 12, kBlockCount);
  for (int k = 0; k < kBlockCount; ++k) store_u32(out.data() + kSaveTableOffset + 4 * size_t(k), offsets[size_t(k)]);
}

}  // namespace

uint32_t check_save_head(const uint8_t* head, size_t got, int64_t size) {
  // Signature and version are checked on just 8 bytes, so a short file of another version still
  // reports kErrorSaveVersion.
  if (got < 8 || std::memcmp(head, kSignature, 4) != 0) return kErrorNotSaveFile;
  if (load_u32(head + 4) != kSaveVersion) return kErrorSaveVersion;
  if (got < kFirstRecordOffset || size < int64_t(kFirstRecordOffset)) return kErrorNotSaveFile;
  return check_header(head);
}

uint32_t read_save_record(ReadFile& file, uint64_t size, uint64_t offset, int block, StoredBlock& out) {
  // A table entry of 0 means the file has no such block.
  if (offset == 0) return kErrorNoSuchBlock;
  uint8_t record[kRecordHeader];
  if (offset > size || size - offset < kRecordHeader || !read_exact(file, offset, record, sizeof record) ||
      !record_fits(record, offset, size, block))
    return kErrorNotSaveFile;
  const uint32_t stored = load_u32(record + 8);
  const uint32_t unpacked = load_u32(record + 12);
  // Both sizes are bounded before anything is allocated. For example, stored 100 allows at most
  // 103200 unpacked bytes.
  if (unpacked > kMaxPayload || unpacked > kMaxInflateRatio * stored) return kErrorNotSaveFile;
  try {
    out.stream.resize(stored);
  } catch (const std::bad_alloc&) {
    return kErrorOutOfMemory;
  }
  // The stream follows the 16 header bytes that read_exact just consumed, so no second seek is
  // needed.
  if (file.read(out.stream.data(), stored) != stored) return kErrorNotSaveFile;
  // Byte 4 is the first byte of the block content, which is its kind.
  out.kind = record[4];
  out.unpacked = unpacked;
  return 0;
}

uint32_t index_save_file(const std::vector<uint8_t>& bytes, SaveFileIndex& index) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 4) != 0) return kErrorNotSaveFile;
  if (load_u32(bytes.data() + 4) != kSaveVersion) return kErrorSaveVersion;
  if (bytes.size() < kFirstRecordOffset) return kErrorNotSaveFile;
  if (uint32_t error = check_header(bytes.data())) return error;
  SaveFileIndex out;
  out.count = load_u32(bytes.data() + 8);
  struct Span {
    uint64_t start, end;
  };
  std::vector<Span> spans;
  for (int k = 1; k <= kBlockCount; ++k) {
    const uint32_t offset = load_u32(bytes.data() + kSaveTableOffset + 4 * size_t(k - 1));
    out.offsets[size_t(k - 1)] = offset;
    if (offset == 0) continue;
    if (offset > bytes.size() || bytes.size() - offset < kRecordHeader ||
        !record_fits(bytes.data() + offset, offset, bytes.size(), k))
      return kErrorNotSaveFile;
    // Each span covers the header plus the stored stream, which record_fits has already bounded.
    spans.push_back({offset, offset + kRecordHeader + load_u32(bytes.data() + offset + 8)});
  }
  // The header's count must equal the number of nonzero table entries.
  if (spans.size() != out.count) return kErrorNotSaveFile;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end) return kErrorNotSaveFile;
  // `index` is written only when every check has passed.
  index = out;
  return 0;
}

bool build_save_file(const std::vector<uint8_t>* old, const SaveFileIndex* old_index,
                     const std::array<std::vector<uint8_t>, kBlockCount>& pending, std::vector<uint8_t>& out) {
  SaveFileIndex index;
  bool replaces = false;
  if (old) {
    index = *old_index;
    // A rewrite is needed once any pending block already has a record in the old file.
    for (int k = 0; k < kBlockCount; ++k) replaces = replaces || (!pending[size_t(k)].empty() && index.offsets[size_t(k)]);
  }
  std::array<bool, kBlockCount> written{};
  // The whole file's size first: one allocation, no copies while it grows.
  uint64_t total = old && !replaces ? old->size() : kFirstRecordOffset;
  for (int k = 0; k < kBlockCount; ++k) {
    // A pending record costs its 4-byte number plus its content. For example, 112 bytes of content
    // add 116.
    if (!pending[size_t(k)].empty()) total += 4 + pending[size_t(k)].size();
    else if (old && replaces && index.offsets[size_t(k)])
      total += kRecordHeader + load_u32(old->data() + index.offsets[size_t(k)] + 8);
  }
  if (total > UINT32_MAX) return false;
  out.clear();
  out.reserve(size_t(total));
  if (old && !replaces) {
    out.assign(old->begin(), old->end());  // appending: the old bytes stay where they are
  } else {
    // The header and table are zero placeholders here and are filled last, in write_header.
    out.assign(kFirstRecordOffset, 0);
    if (old) {
      // The old records in file order, each replaced by its pending block when there is one.
      std::vector<int> order;
      for (int k = 1; k <= kBlockCount; ++k)
        if (index.offsets[size_t(k - 1)]) order.push_back(k);
      std::sort(order.begin(), order.end(),
                [&](int a, int b) { return index.offsets[size_t(a - 1)] < index.offsets[size_t(b - 1)]; });
      for (int k : order) {
        const size_t offset = index.offsets[size_t(k - 1)];
        if (out.size() > UINT32_MAX) return false;
        index.offsets[size_t(k - 1)] = uint32_t(out.size());
        const std::vector<uint8_t>& replacement = pending[size_t(k - 1)];
        if (!replacement.empty()) {
          append_record(out, k, replacement);
          written[size_t(k - 1)] = true;
        } else {
          // A kept record is copied unchanged: 16 header bytes plus its stored stream.
          const size_t length = kRecordHeader + load_u32(old->data() + offset + 8);
          out.insert(out.end(), old->begin() + ptrdiff_t(offset), old->begin() + ptrdiff_t(offset + length));
        }
      }
    } else {
      // With no old file the table starts empty and the count starts at 0.
      index = SaveFileIndex();
    }
  }
  for (int k = 1; k <= kBlockCount; ++k) {
    const std::vector<uint8_t>& block = pending[size_t(k - 1)];
    // Skipping blocks placed during the rewrite keeps each block in the file exactly once.
    if (block.empty() || written[size_t(k - 1)]) continue;
    if (out.size() > UINT32_MAX) return false;
    index.offsets[size_t(k - 1)] = uint32_t(out.size());
    // Only new blocks raise the count, because replaced ones were already counted in the old file.
    ++index.count;
    append_record(out, k, block);
  }
  if (out.size() > UINT32_MAX) return false;
  // The header is written last because the offsets are known only after every record is placed.
  write_header(out, index.count, index.offsets);
  return true;
}

}  // namespace mv
