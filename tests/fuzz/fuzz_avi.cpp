// Any bytes as an AVI file opened as a video source, then frame 0, the last frame and one in
// the middle: opening must refuse or succeed cleanly, and no frame may read or write outside
// its buffers. Inputs and frame sizes are capped so that each run stays short.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video_decoder.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  std::unique_ptr<VideoSource> source;
  if (library_video_decoder().open_avi(memory_read_file(bytes), source) != VideoOpenStatus::ok) return 0;
  const int64_t w = source->width(), h = source->height();
  if (w * h > 512 * 512) return 0;
  std::vector<uint8_t> pixels(size_t(w * h * 4));
  const int64_t last = source->frame_count() - 1;
  for (int64_t k : {int64_t(0), last, last / 2}) source->show_frame(k, pixels.data());
  return 0;
}
