#pragma once
// The emulated device buffers and their mixer. Every sound plays from a ring of PCM bytes that
// the sound thread writes at offsets while the output device pulls the mix: the ring is read at
// the buffer's frequency (linear interpolation between neighbouring frames, 32.32 fixed-point
// position), scaled by its volume and pan (hundredths of a dB, as a Q16 gain per output
// channel) and summed into 16-bit stereo with saturation. A 16-bit buffer at 0 dB, centre pan
// and the device's rate passes through unchanged.
//
// The mixer has its own short lock: the device's thread takes it for one period, the sound
// thread for each call. It never takes the engine lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace mv {

// The PCM layout of a buffer: interleaved little-endian integers, 8-bit unsigned or
// 16/24/32-bit signed.
struct PcmFormat {
  int32_t channels = 0;
  int32_t bits = 0;
  int32_t rate = 0;
  int32_t block_align = 0;
};

inline constexpr int32_t kSilentVolume = -10000;  // hundredths of a dB: nothing is heard
inline constexpr int32_t kMinFrequency = 100;
inline constexpr int32_t kMaxFrequency = 200000;

// True for the layouts a buffer accepts: 1 or 2 channels of 8, 16, 24 or 32 bits, packed
// (block align = channels x bytes per sample), a rate of 100 ... 200000 Hz.
bool mixer_accepts(const PcmFormat& format);

class Mixer {
 public:
  Mixer(int32_t device_rate, int32_t period_frames);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int32_t device_rate() const { return device_rate_; }

  // A stopped buffer of `bytes` bytes (cut to whole frames) at volume 0 dB, centre pan and the
  // format's rate, filled with the format's silence; -1 when the format is not accepted or the
  // size holds no frame.
  int create_buffer(const PcmFormat& format, uint32_t bytes);
  void release_buffer(int id);
  // Copies bytes into the ring from `offset` on, wrapping at its end; false for an unknown
  // buffer or more bytes than the ring holds.
  bool write(int id, uint32_t offset, const uint8_t* data, uint32_t size);
  // Plays from the current position; a looping buffer wraps at its end, another stops there.
  bool play(int id, bool looping);
  bool stop(int id);
  // Byte offsets: the frame the next mix reads, and the first byte that may be written
  // (one mix period further on while playing, the play cursor while stopped).
  bool cursors(int id, uint32_t* play, uint32_t* write);
  // Frames of the ring read since the buffer was made, a looping buffer's wraps included: a
  // stream's clock that a late reader cannot lose count of.
  bool frames_played(int id, uint64_t* frames);
  // Device values, clamped to their ranges: volume -10000 ... 0, pan -10000 (only left
  // heard) ... 10000 (only right), frequency 100 ... 200000 Hz.
  bool set_volume(int id, int32_t hundredths_db);
  bool set_pan(int id, int32_t hundredths_db);
  bool set_frequency(int id, int32_t hz);
  // The device values in force (what the emulated device would report back).
  bool levels(int id, int32_t* volume, int32_t* pan, int32_t* frequency);

  // Mixes the next `frames` stereo frames of every playing buffer into `out`.
  void mix(int16_t* out, size_t frames);

  // Keeps a copy of everything mixed from now on (the --audio-out recording).
  void start_capture();
  std::vector<int16_t> take_capture();

  struct Buffer;

 private:
  Buffer* find(int id);

  std::mutex lock_;
  int32_t device_rate_;
  int32_t period_frames_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<int32_t> accumulator_;
  bool capturing_ = false;
  std::vector<int16_t> capture_;
};

}  // namespace mv
