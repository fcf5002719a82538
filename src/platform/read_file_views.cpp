// Files that are not files of the folder: bytes in memory, and a range of another file.
#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace mv {
namespace {

// A file over in-memory bytes; the shared pointer keeps the bytes alive while any view holds them.
class MemoryReadFile final : public ReadFile {
 public:
  explicit MemoryReadFile(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int64_t size() override { return int64_t(bytes_->size()); }
  size_t read(void* buffer, size_t n) override {
    size_t avail = pos_ < bytes_->size() ? bytes_->size() - pos_ : 0;
    n = std::min(n, avail);
    if (n) std::memcpy(buffer, bytes_->data() + pos_, n);
    pos_ += n;
    return n;
  }
  // Seeking past the end is accepted; reads from there return 0 bytes.
  bool seek(int64_t pos) override {
    if (pos < 0) return false;
    pos_ = size_t(pos);
    return true;
  }
  int64_t tell() override { return int64_t(pos_); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t pos_ = 0;
};

// Exposes length bytes of an owned inner file, starting at offset; its own positions count from
// that offset.
class RangeReadFile final : public ReadFile {
 public:
  RangeReadFile(std::unique_ptr<ReadFile> file, int64_t offset, int64_t length)
      : file_(std::move(file)), offset_(offset), length_(length) {}
  int64_t size() override { return length_; }
  size_t read(void* buffer, size_t n) override {
    // Reads never reach past the range, whatever follows it in the file.
    int64_t avail = std::max<int64_t>(length_ - pos_, 0);
    n = size_t(std::min<int64_t>(int64_t(n), avail));
    // The inner file is repositioned before every read, so its position never needs tracking
    // between reads. A failed seek reads nothing.
    if (n == 0 || !file_->seek(offset_ + pos_)) return 0;
    size_t got = file_->read(buffer, n);
    // Advances only by what the inner file returned, so a short read near the inner file's end
    // shows up to the caller.
    pos_ += int64_t(got);
    return got;
  }
  bool seek(int64_t pos) override {
    if (pos < 0) return false;
    pos_ = pos;
    return true;
  }
  int64_t tell() override { return pos_; }

 private:
  std::unique_ptr<ReadFile> file_;
  int64_t offset_, length_;
  int64_t pos_ = 0;
};

}  // namespace

std::unique_ptr<ReadFile> memory_read_file(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  return std::make_unique<MemoryReadFile>(std::move(bytes));
}

std::unique_ptr<ReadFile> range_read_file(std::unique_ptr<ReadFile> file, int64_t offset, int64_t length) {
  return std::make_unique<RangeReadFile>(std::move(file), offset, length);
}

}  // namespace mv
