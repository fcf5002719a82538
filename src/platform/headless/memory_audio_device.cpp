/*
 * Stands in for an audio device: render_to calls the renderer in chunks of at most one period into
 * a stereo scratch buffer until the wanted frame has been reached, then discards the samples.
 */
#include <algorithm>

#include "platform/audio_device.h"

namespace mv {

bool MemoryAudioDevice::start(AudioRenderer renderer) {
  renderer_ = std::move(renderer);
  rendered_ = 0;
  scratch_.assign(size_t(std::max(period_, 1)) * 2, 0);
  return true;
}

void MemoryAudioDevice::stop() { renderer_ = nullptr; }

void MemoryAudioDevice::render_to(uint64_t frame) {
  if (!renderer_) return;
  while (rendered_ < frame) {
    size_t n = size_t(std::min<uint64_t>(uint64_t(std::max(period_, 1)), frame - rendered_));
    renderer_(scratch_.data(), n);
    rendered_ += n;
  }
}

}  // namespace mv
