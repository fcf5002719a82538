#pragma once
// vorbisfile over a file image in memory: read, seek and tell work on a position kept by the
// caller (the channel's stream position); seeks outside the image fail, reads stop at its end.
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

namespace mv {

struct OggMemoryStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t* position = nullptr;
};

// ov_open_callbacks over the stream from its start: 0, or vorbisfile's negative code.
int open_ogg_memory(OggVorbis_File& file, OggMemoryStream& stream);

}  // namespace mv
