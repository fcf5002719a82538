// Mixing one second of 32 sounds at mixed rates, volumes and pans through the engine's mixer,
// beside SDL_MixAudioFormat summing 32 plain 16-bit stereo streams of the same second (no rate
// conversion, no pan): the yardstick the mixer has to stay within.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/mixer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSounds = 32;
// Frames per mix call: one second of 44100 frames is 43 calls of 1024 plus a last call of 68
// frames.
constexpr int kPeriod = 1024;

// Builds two seconds of interleaved 16-bit samples; i counts samples, so i / channels is the frame
// index and both channels of a stereo frame get the same value.
std::vector<uint8_t> sine_bytes(int rate, int channels, double hz) {
  std::vector<uint8_t> bytes(size_t(rate) * 2 * size_t(channels) * 2);  // two seconds
  for (size_t i = 0; i < bytes.size() / 2; ++i) {
    auto v = int16_t(9000 * std::sin(double(i / size_t(channels)) * hz * 2 * M_PI / rate));
    std::memcpy(&bytes[i * 2], &v, 2);
  }
  return bytes;
}

void BM_MixerThirtyTwoSounds(benchmark::State& state) {
  mv::Mixer mixer(kRate, kPeriod);
  const int rates[] = {44100, 22050, 48000, 32000, 11025, 44100, 24000, 16000};
  for (int i = 0; i < kSounds; ++i) {
    // Rates cycle through the eight entries; even sounds are mono, odd ones stereo.
    int rate = rates[i % 8];
    int channels = 1 + i % 2;
    std::vector<uint8_t> bytes = sine_bytes(rate, channels, 220 + 20 * i);
    int id = mixer.create_buffer({channels, 16, rate, 2 * channels}, uint32_t(bytes.size()));
    mixer.write(id, 0, bytes.data(), uint32_t(bytes.size()));
    // Volumes run from 0 downward and wrap at 2000: sound 1 gets -97, sound 21 gets -(2037 % 2000)
    // = -37.
    mixer.set_volume(id, -(i * 97) % 2000);
    // Pans span -2000 to 1999: sound 0 gets -2000, sound 1 gets 613 - 2000 = -1387.
    mixer.set_pan(id, (i * 613) % 4000 - 2000);
    // Every third sound plays a seventh fast: 44100 becomes 44100 + 6300 = 50400.
    if (i % 3 == 0) mixer.set_frequency(id, rate + rate / 7);
    mixer.play(id, true);
  }
  std::vector<int16_t> out(size_t(kPeriod) * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kPeriod) mixer.mix(out.data(), size_t(std::min(kPeriod, kRate - done)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("1 s of 32 sounds");
}
BENCHMARK(BM_MixerThirtyTwoSounds)->Unit(benchmark::kMillisecond);

void BM_SdlMixThirtyTwoPlainStreams(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> streams;
  for (int i = 0; i < kSounds; ++i) streams.push_back(sine_bytes(kRate, 2, 220 + 20 * i));
  std::vector<uint8_t> out(size_t(kPeriod) * 4);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kPeriod) {
      int frames = std::min(kPeriod, kRate - done);
      // SDL_MixAudioFormat adds into the destination, so the chunk is zeroed first, and only
      // frames * 4 bytes because the last chunk is 68 frames.
      std::memset(out.data(), 0, size_t(frames) * 4);
      for (const auto& s : streams)
        SDL_MixAudioFormat(out.data(), s.data() + size_t(done) * 4, AUDIO_S16SYS, Uint32(frames * 4),
                           SDL_MIX_MAXVOLUME);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("1 s of 32 streams");
}
BENCHMARK(BM_SdlMixThirtyTwoPlainStreams)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
