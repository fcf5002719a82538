/*
 * Mixes PCM ring buffers into 16-bit stereo. Callers create, fill and control buffers by id, and
 * mix() sums every playing buffer into a 32-bit stereo accumulator before clamping. One mutex
 * guards buffers_ and all buffer fields, and each public method takes it. Positions are 32.32
 * fixed-point frames advanced by a per-buffer step taken from the frequency and the device rate.
 * Volume and pan become Q16 gains when they are set, not while mixing. Ids are slot indices, and
 * released slots are reused by create_buffer.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mv {

struct Mixer::Buffer {
  PcmFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;
  bool playing = false;
  bool looping = false;
  // Upper 32 bits are the frame index, lower 32 bits the fraction of a frame.
  uint64_t position = 0;         // 32.32 frames
  uint64_t played = 0;           // 32.32 frames read since the buffer was made
  // 1 << 32 means one stored frame per output frame.
  uint64_t step = 1ull << 32;    // frames of the ring per output frame, 32.32
  int32_t volume = 0, pan = 0, frequency = 0;
  // 65536 is unity gain.
  int32_t gain_left = 65536, gain_right = 65536;  // Q16
};

namespace {

constexpr uint64_t kOne = 1ull << 32;

int32_t clamp32(int64_t v, int64_t lo, int64_t hi) { return int32_t(std::clamp(v, lo, hi)); }

// Hundredths of a decibel to a linear factor: -600 gives 10^-0.3, about 0.501. kSilentVolume and
// below give 0.
double amplitude(int32_t hundredths_db) {
  return hundredths_db <= kSilentVolume ? 0.0 : std::pow(10.0, double(hundredths_db) / 2000.0);
}

// Pan only lowers the opposite side: pan 1000 gives left amplitude(-1000), about 0.316, and right
// 1.0. Volume 0 with pan 0 gives 65536 on both sides.
void update_gains(Mixer::Buffer& b) {
  double a = amplitude(b.volume);
  double left = b.pan > 0 ? amplitude(-b.pan) : 1.0;
  double right = b.pan < 0 ? amplitude(b.pan) : 1.0;
  b.gain_left = int32_t(std::lround(65536.0 * a * left));
  b.gain_right = int32_t(std::lround(65536.0 * a * right));
}

void update_step(Mixer::Buffer& b, int32_t device_rate) {
  // Example: 22050 Hz on a 44100 Hz device gives step 1 << 31, half a frame. The floor of 1 makes
  // sure the position always moves.
  b.step = (uint64_t(uint32_t(b.frequency)) << 32) / uint64_t(device_rate);
  if (b.step == 0) b.step = 1;
}

template <int Bits>
inline int32_t sample_at(const uint8_t* p) {
  // Every format ends up in the 16-bit range: 8-bit is unsigned around 128 and is shifted up;
  // 24-bit and 32-bit keep their top 16 bits.
  if constexpr (Bits == 8) {
    return (int32_t(p[0]) - 128) << 8;
  } else if constexpr (Bits == 16) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (Bits == 24) {
    // Bytes 00 00 80 give 0x80000000 >> 16 = -32768.
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 16;
  } else {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v >> 16;
  }
}

// Adds `frames` output frames of one buffer to the accumulator; returns false when a
// non-looping buffer ran out.
template <int Bits, int Channels, bool Interpolate>
bool mix_into(Mixer::Buffer& b, int32_t* acc, size_t frames) {
  constexpr int kBytes = Bits / 8;
  constexpr int kAlign = kBytes * Channels;
  const uint8_t* d = b.data.data();
  const uint32_t nf = b.frames;
  const uint64_t end = uint64_t(nf) << 32;
  const uint64_t step = b.step;
  const int32_t gl = b.gain_left, gr = b.gain_right;
  const bool looping = b.looping;
  uint64_t pos = b.position;
  for (size_t i = 0; i < frames; ++i) {
    uint32_t idx = uint32_t(pos >> 32);
    const uint8_t* p0 = d + size_t(idx) * kAlign;
    int32_t l = sample_at<Bits>(p0);
    int32_t r = Channels == 2 ? sample_at<Bits>(p0 + kBytes) : l;
    if constexpr (Interpolate) {
      uint32_t nx = idx + 1;
      // The frame after the last one is frame 0 when looping; otherwise the last frame is used
      // again.
      if (nx == nf) nx = looping ? 0 : idx;
      const uint8_t* p1 = d + size_t(nx) * kAlign;
      // The top 15 bits of the fraction: half a frame (0x80000000) gives f = 0x4000, halfway
      // between the two samples.
      int32_t f = int32_t((pos >> 17) & 0x7FFF);
      // Linear interpolation in Q15. The largest product, 65535 × 32767, still fits in int32.
      l += ((sample_at<Bits>(p1) - l) * f) >> 15;
      if constexpr (Channels == 2) r += ((sample_at<Bits>(p1 + kBytes) - r) * f) >> 15;
      else r = l;
    }
    // The gains never exceed 65536, so a 16-bit sample times the gain fits in int32.
    acc[2 * i] += (l * gl) >> 16;
    acc[2 * i + 1] += (r * gr) >> 16;
    pos += step;
    if (pos >= end) {
      if (!looping) {
        // A non-looping buffer is parked on its last frame; returning false makes mix() stop it.
        b.position = end - kOne;
        return false;
      }
      // The modulo keeps the fraction and also covers steps longer than the whole ring.
      pos %= end;
    }
  }
  b.position = pos;
  return true;
}

template <int Bits, int Channels>
bool mix_format(Mixer::Buffer& b, int32_t* acc, size_t frames) {
  // At the device's rate on a whole frame every output frame is a stored frame.
  if (b.step == kOne && (b.position & (kOne - 1)) == 0) return mix_into<Bits, Channels, false>(b, acc, frames);
  return mix_into<Bits, Channels, true>(b, acc, frames);
}

bool mix_buffer(Mixer::Buffer& b, int32_t* acc, size_t frames) {
  // With both gains zero no samples are read. The 128-bit sum keeps step × frames from
  // overflowing.
  if (b.gain_left == 0 && b.gain_right == 0) {
    // Silent: only the position moves.
    uint64_t end = uint64_t(b.frames) << 32;
    unsigned __int128 moved = (unsigned __int128)b.step * frames + b.position;
    if (moved < end) {
      b.position = uint64_t(moved);
      return true;
    }
    if (!b.looping) {
      b.position = end - kOne;
      return false;
    }
    b.position = uint64_t(moved % end);
    return true;
  }
  const bool stereo = b.format.channels == 2;
  switch (b.format.bits) {
    case 8: return stereo ? mix_format<8, 2>(b, acc, frames) : mix_format<8, 1>(b, acc, frames);
    case 16: return stereo ? mix_format<16, 2>(b, acc, frames) : mix_format<16, 1>(b, acc, frames);
    case 24: return stereo ? mix_format<24, 2>(b, acc, frames) : mix_format<24, 1>(b, acc, frames);
    // mixer_accepts admits only 8, 16, 24 and 32 bits, so the default case is 32.
    default: return stereo ? mix_format<32, 2>(b, acc, frames) : mix_format<32, 1>(b, acc, frames);
  }
}

}  // namespace

bool mixer_accepts(const PcmFormat& f) {
  if (f.channels < 1 || f.channels > 2 || f.rate < kMinFrequency || f.rate > kMaxFrequency) return false;
  if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
  // block_align must equal channels times bytes per sample: 16-bit stereo needs 4.
  return f.block_align == f.channels * (f.bits / 8);
}

// A floor of 1 keeps the divisions in update_step and cursors away from zero.
Mixer::Mixer(int32_t device_rate, int32_t period_frames)
    : device_rate_(std::max(device_rate, 1)), period_frames_(std::max(period_frames, 1)) {}

Mixer::~Mixer() = default;

Mixer::Buffer* Mixer::find(int id) {
  if (id < 0 || size_t(id) >= buffers_.size()) return nullptr;
  return buffers_[size_t(id)].get();
}

int Mixer::create_buffer(const PcmFormat& format, uint32_t bytes) {
  if (!mixer_accepts(format)) return -1;
  // Bytes are rounded down to whole frames; less than one frame fails.
  uint32_t frames = bytes / uint32_t(format.block_align);
  if (frames == 0) return -1;
  auto b = std::make_unique<Buffer>();
  b->format = format;
  b->frames = frames;
  // The buffer starts silent: 0x80 for unsigned 8-bit, 0 otherwise.
  b->data.assign(size_t(frames) * size_t(format.block_align), format.bits == 8 ? 0x80 : 0);
  b->frequency = std::clamp(format.rate, kMinFrequency, kMaxFrequency);
  std::lock_guard<std::mutex> hold(lock_);
  update_step(*b, device_rate_);
  // The lowest free slot is reused, so a released id can later name a different buffer.
  for (size_t i = 0; i < buffers_.size(); ++i) {
    if (!buffers_[i]) {
      buffers_[i] = std::move(b);
      return int(i);
    }
  }
  buffers_.push_back(std::move(b));
  return int(buffers_.size() - 1);
}

void Mixer::release_buffer(int id) {
  // gone is declared before the lock, so the buffer is destroyed after the lock is released.
  std::unique_ptr<Buffer> gone;
  std::lock_guard<std::mutex> hold(lock_);
  if (id >= 0 && size_t(id) < buffers_.size()) gone = std::move(buffers_[size_t(id)]);
}

bool Mixer::write(int id, uint32_t offset, const uint8_t* data, uint32_t size) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b || size > b->data.size()) return false;
  size_t total = b->data.size();
  // The offset wraps around the ring and so does the copy: ring 1000, offset 900, size 300 writes
  // 100 bytes at 900 and 200 at 0.
  size_t at = offset % total;
  size_t first = std::min<size_t>(size, total - at);
  std::memcpy(b->data.data() + at, data, first);
  std::memcpy(b->data.data(), data + first, size - first);
  return true;
}

bool Mixer::play(int id, bool looping) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  // The position is not reset: playback resumes where it stopped, and a finished buffer stays on
  // its last frame.
  b->playing = true;
  b->looping = looping;
  return true;
}

bool Mixer::stop(int id) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  b->playing = false;
  return true;
}

bool Mixer::cursors(int id, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  const uint32_t align = uint32_t(b->format.block_align);
  uint32_t p = uint32_t(b->position >> 32);
  uint32_t w = p;
  if (b->playing) {
    // The frames the next mix period will read are taken: writing starts behind them.
    uint64_t ahead = (uint64_t(period_frames_) * uint64_t(b->frequency) + uint64_t(device_rate_) - 1) /
                     uint64_t(device_rate_);
    // The write cursor wraps around the ring, and both cursors are returned in bytes.
    w = uint32_t((uint64_t(p) + ahead) % b->frames);
  }
  if (play) *play = p * align;
  if (write) *write = w * align;
  return true;
}

bool Mixer::frames_played(int id, uint64_t* frames) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  if (frames) *frames = b->played >> 32;
  return true;
}

bool Mixer::set_volume(int id, int32_t v) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  b->volume = clamp32(v, kSilentVolume, 0);
  update_gains(*b);
  return true;
}

bool Mixer::set_pan(int id, int32_t p) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  b->pan = clamp32(p, -10000, 10000);
  update_gains(*b);
  return true;
}

bool Mixer::set_frequency(int id, int32_t hz) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  b->frequency = clamp32(hz, kMinFrequency, kMaxFrequency);
  update_step(*b, device_rate_);
  return true;
}

bool Mixer::levels(int id, int32_t* volume, int32_t* pan, int32_t* frequency) {
  std::lock_guard<std::mutex> hold(lock_);
  Buffer* b = find(id);
  if (!b) return false;
  if (volume) *volume = b->volume;
  if (pan) *pan = b->pan;
  if (frequency) *frequency = b->frequency;
  return true;
}

void Mixer::mix(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> hold(lock_);
  accumulator_.assign(frames * 2, 0);
  int32_t* acc = accumulator_.data();
  for (auto& b : buffers_) {
    if (!b || !b->playing) continue;
    // A full period is counted even when a non-looping buffer ends partway through it.
    b->played += b->step * frames;
    if (!mix_buffer(*b, acc, frames)) b->playing = false;
  }
  // The 32-bit sums are clamped to the 16-bit range, so loud overlaps saturate instead of
  // wrapping.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
  if (capturing_) capture_.insert(capture_.end(), out, out + frames * 2);
}

void Mixer::start_capture() {
  std::lock_guard<std::mutex> hold(lock_);
  capturing_ = true;
  capture_.clear();
}

std::vector<int16_t> Mixer::take_capture() {
  std::lock_guard<std::mutex> hold(lock_);
  // The samples are moved out; capture is not switched off here.
  return std::move(capture_);
}

}  // namespace mv
