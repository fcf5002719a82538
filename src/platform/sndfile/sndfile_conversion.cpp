// The conversion through libsndfile, reading the file image through its virtual I/O.
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/pcm_conversion.h"

namespace mv {
namespace {

struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t position;
};

sf_count_t file_length(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->size;
  sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->position = to;
  return to;
}

sf_count_t file_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t n = std::clamp<sf_count_t>(f->size - f->position, 0, std::max<sf_count_t>(count, 0));
  std::memcpy(ptr, f->data + f->position, size_t(n));
  f->position += n;
  return n;
}

sf_count_t file_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t file_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

constexpr sf_count_t kChunkFrames = 65536;

}  // namespace

int convert_to_pcm16(const uint8_t* image, size_t size, ConvertedPcm& out) {
  MemoryFile file{image, sf_count_t(size), 0};
  SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return -1;
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(sf);
    return -1;
  }
  // Float data is scaled to the full integer range instead of being clipped at +-1.
  const int sub = info.format & SF_FORMAT_SUBMASK;
  if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) sf_command(sf, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  const size_t frame_bytes = size_t(info.channels) * 2;
  // The codec's frame count, but never more than the bytes present can hold (no codec here
  // makes more than 8 frames of a byte): one read into a buffer of that size, then more reads
  // while the data goes on.
  const sf_count_t bound = sf_count_t(size) * 8 / info.channels + kChunkFrames;
  // A little more than the count, so that a truthful count is read in one call.
  sf_count_t want = std::clamp<sf_count_t>(info.frames + 1024, kChunkFrames, bound);
  std::vector<uint8_t> pcm(size_t(want) * frame_bytes);
  size_t filled = 0;
  for (;;) {
    sf_count_t room = sf_count_t((pcm.size() - filled) / frame_bytes);
    sf_count_t got = sf_readf_short(sf, reinterpret_cast<short*>(pcm.data() + filled), room);
    filled += size_t(std::max<sf_count_t>(got, 0)) * frame_bytes;
    if (got < room) break;
    pcm.resize(pcm.size() + size_t(kChunkFrames) * frame_bytes);
  }
  pcm.resize(filled);
  int error = sf_error(sf);
  sf_close(sf);
  if (error != SF_ERR_NO_ERROR && pcm.empty()) return -1;
  out.channels = info.channels;
  out.rate = info.samplerate;
  out.pcm = std::move(pcm);
  return 0;
}

}  // namespace mv
