#include "sound/wav_reader.h"

#include <algorithm>
#include <cstring>

#include "common/le_reader.h"

namespace mv {
namespace {

struct Chunk {
  size_t body = 0;  // offset of the chunk's bytes
  size_t size = 0;  // clamped to the bytes present
  size_t next = 0;  // offset of the next chunk header (sizes rounded up to even)
};

// The chunk whose header starts at `at`, inside [at, end); false when no header fits.
bool chunk_at(const uint8_t* image, size_t at, size_t end, Chunk& c) {
  if (end < 8 || at > end - 8) return false;
  uint64_t declared = load_u32(image + at + 4);
  c.body = at + 8;
  c.size = size_t(std::min<uint64_t>(declared, end - c.body));
  c.next = size_t(std::min<uint64_t>(uint64_t(c.body) + declared + (declared & 1), end));
  return true;
}

bool id_is(const uint8_t* image, size_t at, const char* id) { return std::memcmp(image + at, id, 4) == 0; }

}  // namespace

int read_wav_layout(const uint8_t* image, size_t size, WavLayout& out) {
  out = WavLayout{};
  if (size < 8 || !id_is(image, 0, "RIFF")) return -10040;
  // The RIFF form ends at its declared size or at the end of the image, whichever comes first.
  size_t end = size_t(std::min<uint64_t>(uint64_t(load_u32(image + 4)) + 8, size));
  if (end < 12 || !id_is(image, 8, "WAVE")) return -10050;
  size_t at = 12;
  Chunk c;
  bool have_format = false;
  while (chunk_at(image, at, end, c)) {
    if (id_is(image, at, "fmt ")) {
      // At least the 18 bytes of WAVEFORMATEX, zero past the chunk.
      uint8_t block[18] = {};
      std::memcpy(block, image + c.body, std::min<size_t>(c.size, sizeof block));
      WaveFormat& f = out.format;
      f.tag = load_u16(block);
      f.channels = load_u16(block + 2);
      f.rate = load_u32(block + 4);
      f.bytes_per_second = load_u32(block + 8);
      f.block_align = load_u16(block + 12);
      f.bits = load_u16(block + 14);
      f.extra_size = load_u16(block + 16);
      have_format = true;
    } else if (id_is(image, at, "data") && have_format) {
      out.data_offset = c.body;
      out.data_size = c.size;
      return 0;
    }
    if (c.next <= at) break;
    at = c.next;
  }
  return have_format ? -10070 : -10060;
}

}  // namespace mv
