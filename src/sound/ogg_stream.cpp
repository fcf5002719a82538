/*
 * Adapts vorbisfile's callback interface to a file image held in memory. The read position lives
 * behind the stream's pointer, so the caller's channel keeps it between calls. open_ogg_memory
 * rewinds it and passes the four callbacks to ov_open_callbacks.
 */
#include "sound/ogg_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mv {
namespace {

size_t stream_read(void* out, size_t size, size_t count, void* user) {
  auto* s = static_cast<OggMemoryStream*>(user);
  // A stored position outside 0 ... size is clamped first, so a read copies nothing rather than
  // going past the image.
  int64_t at = std::clamp<int64_t>(*s->position, 0, int64_t(s->size));
  size_t left = s->size - size_t(at);
  // fread's contract: whole items; an empty stream has no data pointer to copy from.
  size_t items = size == 0 ? 0 : std::min(count, left / size);
  size_t want = items * size;
  if (want) std::memcpy(out, s->data + at, want);
  *s->position = at + int64_t(want);
  return items;
}

int stream_seek(void* user, ogg_int64_t offset, int whence) {
  auto* s = static_cast<OggMemoryStream*>(user);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? *s->position : int64_t(s->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  int64_t to = base + offset;
  if (to < 0 || to > int64_t(s->size)) return -1;
  *s->position = to;
  return 0;
}

int stream_close(void*) { return 1; }

long stream_tell(void* user) { return long(*static_cast<OggMemoryStream*>(user)->position); }

}  // namespace

int open_ogg_memory(OggVorbis_File& file, OggMemoryStream& stream) {
  *stream.position = 0;
  ov_callbacks callbacks{stream_read, stream_seek, stream_close, stream_tell};
  return ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
}

}  // namespace mv
