#pragma once
// The RIFF walk over a WAV file image: where the format block and the data chunk are. Every
// size is checked against the bytes present; nothing is read outside the image or a chunk.
#include <cstddef>
#include <cstdint>

namespace mv {

// The WAVEFORMATEX fields, zero where the file's block is shorter.
struct WaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint16_t extra_size = 0;
};

struct WavLayout {
  WaveFormat format;
  size_t data_offset = 0;  // in the image
  size_t data_size = 0;    // clamped to the bytes present
};

inline constexpr uint16_t kWaveFormatPcm = 1;

// 0, or the sound error code: -10040 not RIFF, -10050 not WAVE, -10060 no "fmt " chunk,
// -10070 no "data" chunk after it.
int read_wav_layout(const uint8_t* image, size_t size, WavLayout& out);

}  // namespace mv
