#pragma once
// Converting a compressed or non-integer WAV file (ADPCM, GSM, A-law, mu-law, float, MP3 in
// WAV ...) into plain 16-bit PCM once, when the sound is loaded: the codec library reads the
// whole file image from memory. The engine core never sees the library.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

struct ConvertedPcm {
  int32_t channels = 0;
  int32_t rate = 0;
  std::vector<uint8_t> pcm;  // interleaved 16-bit little-endian frames
};

// 0, or -1 when the file cannot be read or converted. The output is sized by what decodes,
// never by a count in the file.
int convert_to_pcm16(const uint8_t* image, size_t size, ConvertedPcm& out);

}  // namespace mv
