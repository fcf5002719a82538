#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mv {

// Little-endian field access for byte buffers.
inline uint16_t load_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t load_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t load_i32(const uint8_t* p) { return int32_t(load_u32(p)); }
inline uint64_t load_u64(const uint8_t* p) { return uint64_t(load_u32(p)) | uint64_t(load_u32(p + 4)) << 32; }
inline int64_t load_i64(const uint8_t* p) { return int64_t(load_u64(p)); }
inline double load_f64(const uint8_t* p) {
  uint64_t bits = load_u64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void store_u16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void store_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void store_u64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A bounds-checked cursor over a file held in memory. Every read checks that the bytes lie
// inside the buffer; the first read that does not sets the failure mark, returns zero and
// leaves the cursor where it was. Parsers read a whole record, then test ok() once.
class LeReader {
 public:
  LeReader(const uint8_t* data, size_t size, size_t pos = 0) : data_(data), size_(size), pos_(pos) {
    if (pos_ > size_) fail();
  }

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  const uint8_t* data() const { return data_; }
  const uint8_t* here() const { return data_ + pos_; }
  void fail() { ok_ = false; }

  bool has(size_t n) const { return ok_ && n <= size_ - pos_; }
  bool seek(size_t pos) {
    if (!ok_ || pos > size_) { fail(); return false; }
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    if (!has(n)) { fail(); return false; }
    pos_ += n;
    return true;
  }

  uint8_t u8() { return has(1) ? data_[pos_++] : (fail(), 0); }
  uint16_t u16() { return take<uint16_t>(2, load_u16); }
  uint32_t u32() { return take<uint32_t>(4, load_u32); }
  int32_t i32() { return take<int32_t>(4, load_i32); }
  int64_t i64() { return take<int64_t>(8, load_i64); }
  double f64() { return take<double>(8, load_f64); }

  // n raw bytes; nullptr (and failure) when they do not fit.
  const uint8_t* bytes(size_t n) {
    if (!has(n)) { fail(); return nullptr; }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  // A NUL-terminated text; the terminator must lie inside the buffer.
  std::string_view cstring() {
    if (!ok_) return {};
    const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (!nul) { fail(); return {}; }
    size_t len = static_cast<const uint8_t*>(nul) - (data_ + pos_);
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
  }

 private:
  template <typename T, typename F>
  T take(size_t n, F load) {
    if (!has(n)) { fail(); return T{}; }
    T v = load(data_ + pos_);
    pos_ += n;
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  bool ok_ = true;
};

}  // namespace mv
