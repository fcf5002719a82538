// BMP files: "BM" file header, an information header of any of the usual sizes (12-byte OS/2
// core, 40-byte Windows, 64-byte OS/2 v2, 108/124-byte V4/V5), an optional palette right after
// it, and uncompressed rows, bottom-up unless the height is negative.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/le_reader.h"
#include "graphics/image_decoding.h"

namespace mv {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;

struct BmpHeader {
  uint32_t pixel_offset = 0;
  uint32_t info_size = 0;
  int64_t width = 0, height = 0;
  bool top_down = false;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
};

uint32_t read_headers(const uint8_t* data, size_t size, BmpHeader& h) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return image_error::not_bmp;
  LeReader file(data, size, 2);
  file.skip(8);  // file size and two reserved words: not trusted, not needed
  h.pixel_offset = file.u32();
  if (!file.ok()) return image_error::bad_bmp_offset;
  if (h.pixel_offset < 11) return image_error::bad_bmp_offset;

  LeReader info(data, size, kFileHeaderSize);
  h.info_size = info.u32();
  if (!info.ok() || h.info_size < kCoreHeaderSize || h.info_size > size - kFileHeaderSize)
    return image_error::bad_bmp_offset;
  if (h.info_size == kCoreHeaderSize) {
    h.width = info.u16();
    h.height = info.u16();
    info.skip(2);  // planes
    h.bit_count = info.u16();
    return info.ok() ? 0 : image_error::bad_bmp_offset;
  }
  // Every longer header starts with the fields of the 40-byte one; fields beyond a short
  // header's end count as zero.
  std::array<uint8_t, 40> fields{};
  std::memcpy(fields.data(), data + kFileHeaderSize, std::min<size_t>(h.info_size, fields.size()));
  h.width = load_i32(&fields[4]);
  int64_t height = load_i32(&fields[8]);
  h.top_down = height < 0;
  h.height = h.top_down ? -height : height;
  h.bit_count = load_u16(&fields[14]);
  h.compression = load_u32(&fields[16]);
  h.colours_used = load_u32(&fields[32]);
  return 0;
}

// Up to 256 palette entries right after the information header, as many as the header asks
// for and the file holds; the rest stay black. Entries are blue, green, red (and a pad byte
// except in OS/2 core files).
void read_palette(const uint8_t* data, size_t size, const BmpHeader& h, std::array<uint8_t, 256 * 4>& palette) {
  if (h.bit_count > 8) return;
  uint64_t count = h.colours_used ? h.colours_used : (uint64_t(1) << h.bit_count);
  count = std::min<uint64_t>(count, 256);
  size_t entry = h.info_size == kCoreHeaderSize ? 3 : 4;
  size_t start = kFileHeaderSize + h.info_size;
  for (uint64_t i = 0; i < count; ++i) {
    size_t at = start + size_t(i) * entry;
    if (at + 3 > size) break;
    palette[i * 4 + 0] = data[at];
    palette[i * 4 + 1] = data[at + 1];
    palette[i * 4 + 2] = data[at + 2];
    palette[i * 4 + 3] = 255;
  }
}

void decode_row(const uint8_t* src, int32_t width, uint16_t bits, const std::array<uint8_t, 256 * 4>& pal,
                uint8_t* dst) {
  auto put_index = [&](int32_t x, unsigned index) {
    const uint8_t* c = &pal[index * 4];
    uint8_t* p = dst + size_t(x) * 4;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
    p[3] = 255;
  };
  switch (bits) {
    case 1:
      for (int32_t x = 0; x < width; ++x) put_index(x, (src[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int32_t x = 0; x < width; ++x) put_index(x, (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4));
      break;
    case 8:
      for (int32_t x = 0; x < width; ++x) put_index(x, src[x]);
      break;
    case 24:
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = dst + size_t(x) * 4;
        p[0] = src[x * 3];
        p[1] = src[x * 3 + 1];
        p[2] = src[x * 3 + 2];
        p[3] = 255;
      }
      break;
    case 32:
      std::memcpy(dst, src, size_t(width) * 4);
      break;
  }
}

}  // namespace

uint32_t decode_bmp(const uint8_t* data, size_t size, DecodedImage& out) {
  BmpHeader h;
  if (uint32_t err = read_headers(data, size, h)) return err;
  if ((h.bit_count == 4 || h.bit_count == 8) && h.compression != 0) return image_error::bmp_compression;
  if (h.pixel_offset > size) return image_error::bad_bmp_offset;
  if (uint32_t err = out.allocate(h.width, h.height)) return err;
  out.has_alpha = h.bit_count == 32;

  const uint16_t bits = h.bit_count;
  const size_t row_bytes = out.width * 4;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    // A depth this decoder does not draw: the object shows transparent black.
    std::memset(out.pixels.get(), 0, row_bytes * size_t(out.height));
    return 0;
  }
  std::array<uint8_t, 256 * 4> palette{};
  read_palette(data, size, h, palette);

  // File rows are padded to 4 bytes, except 32-bit rows, which are copied whole.
  const size_t stride = bits == 32 ? row_bytes : ((uint64_t(out.width) * bits + 31) / 32) * 4;
  std::vector<uint8_t> partial(stride);
  for (int32_t i = 0; i < out.height; ++i) {
    // Bytes past the end of a cut file read as zero.
    uint64_t at = uint64_t(h.pixel_offset) + uint64_t(i) * stride;
    const uint8_t* src;
    if (at + stride <= size) {
      src = data + at;
    } else {
      std::fill(partial.begin(), partial.end(), uint8_t(0));
      if (at < size) std::memcpy(partial.data(), data + at, size - size_t(at));
      src = partial.data();
    }
    int32_t buffer_row = h.top_down ? out.height - 1 - i : i;
    decode_row(src, out.width, bits, palette, out.pixels.get() + size_t(buffer_row) * row_bytes);
  }
  return 0;
}

}  // namespace mv
