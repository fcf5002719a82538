#pragma once
// The sound card: a 16-bit stereo output that pulls its samples from the engine's mixer. The
// SDL device pulls on its own thread at the card's pace; the memory device pulls only when
// told to, so headless runs and tests hear exactly the same thing every time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// Fills `frames` interleaved stereo 16-bit frames.
using AudioRenderer = std::function<void(int16_t* out, size_t frames)>;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Frames per second of the output.
  virtual int32_t rate() const = 0;
  // Frames one pull asks for: the mix period.
  virtual int32_t period_frames() const = 0;
  // Starts pulling from the renderer; false when the device cannot start.
  virtual bool start(AudioRenderer renderer) = 0;
  // Stops pulling: once it returns, the renderer is not called again.
  virtual void stop() = 0;
};

// A device without a sound card. It renders one period at a time, only inside render_to.
class MemoryAudioDevice final : public AudioDevice {
 public:
  explicit MemoryAudioDevice(int32_t rate = 44100, int32_t period_frames = 441)
      : rate_(rate), period_(period_frames) {}
  int32_t rate() const override { return rate_; }
  int32_t period_frames() const override { return period_; }
  bool start(AudioRenderer renderer) override;
  void stop() override;

  // Renders until `frame` frames have been rendered since start (in whole periods, the last
  // one cut short), so the output depends only on the frames asked for.
  void render_to(uint64_t frame);
  uint64_t frames_rendered() const { return rendered_; }

 private:
  int32_t rate_;
  int32_t period_;
  AudioRenderer renderer_;
  uint64_t rendered_ = 0;
  std::vector<int16_t> scratch_;
};

// The default output through SDL: 44.1 kHz, stereo, 16-bit. When no device of the current
// driver opens, the dummy driver is tried; null when that fails too (sound is then off).
// `driver`, when given, receives the name of the driver in use.
std::unique_ptr<AudioDevice> open_sdl_audio_device(std::string* driver = nullptr);

}  // namespace mv
