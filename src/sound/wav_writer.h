#pragma once
// Writing a recorded mix as a plain 16-bit PCM WAV file image.
#include <cstdint>
#include <vector>

namespace mv {

// The file image of interleaved 16-bit frames: RIFF, a 16-byte "fmt " chunk, "data".
std::vector<uint8_t> encode_wav16(const std::vector<int16_t>& samples, int32_t channels, int32_t rate);

}  // namespace mv
