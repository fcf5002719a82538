// Streaming and converting sounds beside the libraries' own loops: a one-second Ogg fill (the
// decoder opened, positioned and closed for each fill) against vorbisfile's open, seek, decode
// and close of the same second; converting a three-minute stereo ADPCM WAV against libsndfile's
// plain read loop over the same image.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pcm_conversion.h"
#include "sound/ogg_stream.h"
#include "sound/sound_channel.h"
#include "sound/sound_decoding.h"
#include "sound/sound_state.h"

namespace {

// Yields an empty vector when the file cannot be opened. Callers treat empty as "skip".
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Read once on first use. A missing file stays empty for the whole run.
const std::vector<uint8_t>& sweep() {
  static const std::vector<uint8_t> bytes =
      read_file(std::string(MV_SHARED_DIR) + "/testmedia/sound/ogg/generated/oggenc-stereo-44100-5s-sweep-for-seeking.ogg");
  return bytes;
}

// 88,200 sample frames is 2 s at the sweep's 44,100 Hz.
constexpr int64_t kSecondAt = 88200;  // the fill starts 2 s into the sweep

void BM_OggFillOneSecond(benchmark::State& state) {
  if (sweep().empty()) return state.SkipWithError("no test media");
  mv::SoundState s;
  s.mixer = std::make_unique<mv::Mixer>(44100, 1024);
  mv::SoundChannel c;
  c.format = mv::SoundFormat::ogg;
  c.file_image = sweep();
  c.has_image = true;
  // The sound is opened once. Each iteration only resets the position and the fill counters before
  // filling again.
  if (mv::open_sound(s, c) != 0) return state.SkipWithError("cannot open");
  for (auto _ : state) {
    c.decoder_position = kSecondAt;
    c.carry_bytes = 0;
    c.decoded_bytes = 0;
    c.fill_loop_count = 1;
    mv::fill_half(s, c);
    benchmark::DoNotOptimize(c.decode_buffer.data());
  }
}
BENCHMARK(BM_OggFillOneSecond)->Unit(benchmark::kMillisecond);

void BM_VorbisfileOpenSeekDecodeClose(benchmark::State& state) {
  if (sweep().empty()) return state.SkipWithError("no test media");
  // 176,400 bytes is 44,100 frames × 2 channels × 2 bytes, one second of 16-bit stereo. The extra
  // 4,096 bytes let the last read of up to 4,096 bytes fit when n is just under 176,400.
  std::vector<char> out(176400 + 4096);
  for (auto _ : state) {
    int64_t position = 0;
    mv::OggMemoryStream stream{sweep().data(), sweep().size(), &position};
    OggVorbis_File vf;
    mv::open_ogg_memory(vf, stream);
    ov_pcm_seek(&vf, kSecondAt);
    size_t n = 0;
    int section = 0;
    while (n < 176400) {
      // Asks for little-endian, 2-byte, signed samples. A return of 0 (end of stream) or below
      // (error) ends the loop early.
      long r = ov_read(&vf, out.data() + n, 4096, 0, 2, 1, &section);
      if (r <= 0) break;
      n += size_t(r);
    }
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_VorbisfileOpenSeekDecodeClose)->Unit(benchmark::kMillisecond);

// Three minutes of a stereo chord, written by libsndfile in the given ADPCM format.
std::vector<uint8_t> adpcm_wav(int subformat) {
  // The process id in the name keeps concurrent runs from sharing one temporary file.
  std::string path = "/tmp/mv_bench_adpcm_" + std::to_string(getpid()) + ".wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | subformat;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // An empty result makes both convert and read_loop skip.
  if (!f) return {};
  // One interleaved second, reused for all 180 seconds. Time is taken from the absolute sample
  // index, so the waveform continues across seconds.
  std::vector<short> second(44100 * 2);
  for (int s = 0; s < 180; ++s) {
    for (int i = 0; i < 44100; ++i) {
      double t = double(s * 44100 + i) / 44100;
      // The left channel peaks at 8,000 + 4,000 = 12,000, which fits in a short.
      second[size_t(2 * i)] = short(8000 * std::sin(2 * M_PI * 440 * t) + 4000 * std::sin(2 * M_PI * 660 * t));
      second[size_t(2 * i + 1)] = short(8000 * std::sin(2 * M_PI * 550 * t));
    }
    sf_writef_short(f, second.data(), 44100);
  }
  sf_close(f);
  std::vector<uint8_t> bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

// A read cursor over a byte vector, passed as the user pointer to the virtual I/O callbacks.
struct Memory {
  const std::vector<uint8_t>* bytes;
  sf_count_t at = 0;
};
SF_VIRTUAL_IO memory_io() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* u) { return sf_count_t(static_cast<Memory*>(u)->bytes->size()); };
  io.seek = [](sf_count_t o, int w, void* u) {
    auto* m = static_cast<Memory*>(u);
    // Picks the base from whence (0, the cursor or the file length), then adds the offset.
    m->at = (w == SEEK_SET ? 0 : w == SEEK_CUR ? m->at : sf_count_t(m->bytes->size())) + o;
    return m->at;
  };
  io.read = [](void* p, sf_count_t n, void* u) {
    auto* m = static_cast<Memory*>(u);
    // Clamps to the bytes left. With 1,000 bytes, the cursor at 900 and n = 4,096, it copies 100.
    sf_count_t k = std::min<sf_count_t>(n, sf_count_t(m->bytes->size()) - m->at);
    std::memcpy(p, m->bytes->data() + m->at, size_t(k));
    m->at += k;
    return k;
  };
  // The file is only opened for reading, so writes report 0 bytes.
  io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
  io.tell = [](void* u) { return static_cast<Memory*>(u)->at; };
  return io;
}

// The three-minute file of each format, made once.
const std::vector<uint8_t>& adpcm(int subformat) {
  // Slot 0 caches IMA ADPCM and slot 1 any other subformat. A failed build leaves the slot empty,
  // so the next call tries again.
  static std::vector<uint8_t> wav[2];
  std::vector<uint8_t>& bytes = wav[subformat == SF_FORMAT_IMA_ADPCM ? 0 : 1];
  if (bytes.empty()) bytes = adpcm_wav(subformat);
  return bytes;
}

void convert(benchmark::State& state, int subformat) {
  const std::vector<uint8_t>& bytes = adpcm(subformat);
  if (bytes.empty()) return state.SkipWithError("cannot write the ADPCM file");
  for (auto _ : state) {
    mv::ConvertedPcm pcm;
    mv::convert_to_pcm16(bytes.data(), bytes.size(), pcm);
    // Four bytes per frame, taking the converted PCM as 16-bit stereo.
    state.counters["frames"] = double(pcm.pcm.size() / 4);
    benchmark::DoNotOptimize(pcm.pcm.data());
  }
}

void read_loop(benchmark::State& state, int subformat) {
  const std::vector<uint8_t>& bytes = adpcm(subformat);
  if (bytes.empty()) return state.SkipWithError("cannot write the ADPCM file");
  for (auto _ : state) {
    Memory m{&bytes};
    SF_VIRTUAL_IO io = memory_io();
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    // Sized from the header's frame count times the channel count, so one sf_readf_short call
    // reads the whole file.
    std::vector<short> out(size_t(info.frames) * size_t(info.channels));
    state.counters["frames"] = double(sf_readf_short(f, out.data(), info.frames));
    sf_close(f);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ConvertImaAdpcmThreeMinutes(benchmark::State& state) { convert(state, SF_FORMAT_IMA_ADPCM); }
void BM_SndfileReadImaAdpcmThreeMinutes(benchmark::State& state) { read_loop(state, SF_FORMAT_IMA_ADPCM); }
void BM_ConvertMsAdpcmThreeMinutes(benchmark::State& state) { convert(state, SF_FORMAT_MS_ADPCM); }
void BM_SndfileReadMsAdpcmThreeMinutes(benchmark::State& state) { read_loop(state, SF_FORMAT_MS_ADPCM); }
BENCHMARK(BM_ConvertImaAdpcmThreeMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SndfileReadImaAdpcmThreeMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMsAdpcmThreeMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SndfileReadMsAdpcmThreeMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
