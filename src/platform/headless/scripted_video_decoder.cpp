#include <cstring>

#include "platform/video_decoder.h"

namespace mv {
namespace {

class ScriptedVideoSource final : public VideoSource {
 public:
  ScriptedVideoSource(const ScriptedVideo& script, std::unique_ptr<ReadFile> file)
      : script_(script), file_(std::move(file)) {}
  int32_t width() const override { return script_.width; }
  int32_t height() const override { return script_.height; }
  int64_t frame_count() const override { return script_.frame_count; }
  int64_t frames_decoded() const override { return decoded_; }
  bool show_frame(int64_t k, uint8_t* pixels) override {
    if (k >= script_.fail_from) return false;
    ++decoded_;
    const size_t bytes = size_t(script_.width) * size_t(script_.height) * 4;
    std::memset(pixels, int(k & 255), bytes);
    for (size_t i = 3; i < bytes; i += 4) pixels[i] = 255;
    return true;
  }

 private:
  ScriptedVideo script_;
  std::unique_ptr<ReadFile> file_;
  int64_t decoded_ = 0;
};

}  // namespace

VideoOpenStatus ScriptedVideoDecoder::open_avi(std::unique_ptr<ReadFile> file, std::unique_ptr<VideoSource>& out) {
  if (script_.open_status != VideoOpenStatus::ok) return script_.open_status;
  ++opened_;
  out = std::make_unique<ScriptedVideoSource>(script_, std::move(file));
  return VideoOpenStatus::ok;
}

}  // namespace mv
