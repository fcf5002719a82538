/*
 * Builds a 16-bit PCM WAV file image in memory: a 44-byte header, then the samples in their given
 * order.
 */
#include "sound/wav_writer.h"

#include <cstring>

#include "common/le_reader.h"

namespace mv {

std::vector<uint8_t> encode_wav16(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
  const uint32_t data = uint32_t(samples.size() * 2);
  std::vector<uint8_t> w(44 + size_t(data));
  std::memcpy(&w[0], "RIFF", 4);
  store_u32(&w[4], 36 + data);
  std::memcpy(&w[8], "WAVEfmt ", 8);
  store_u32(&w[16], 16);
  store_u16(&w[20], 1);
  store_u16(&w[22], uint16_t(channels));
  store_u32(&w[24], uint32_t(rate));
  // Bytes per second are rate × channels × 2; for example, 44100 Hz stereo gives 176400.
  store_u32(&w[28], uint32_t(rate) * uint32_t(channels) * 2);
  store_u16(&w[32], uint16_t(channels * 2));
  store_u16(&w[34], 16);
  std::memcpy(&w[36], "data", 4);
  store_u32(&w[40], data);
  for (size_t i = 0; i < samples.size(); ++i) store_u16(&w[44 + 2 * i], uint16_t(samples[i]));
  return w;
}

}  // namespace mv
