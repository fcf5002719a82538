/*
 * Stands in for a video decoder, drawing frames from a script instead of decoding data. Each open
 * either fails with the script's status or counts an opening and returns a movie or a frame
 * source. Every frame is filled with one byte value and opaque alpha, so a test can tell frames
 * apart by a single byte. Frame sources raise a shared counter while they exist, so a test can see
 * how many are open.
 */
#include <algorithm>
#include <cstring>

#include "platform/video_decoder.h"

namespace mv {
namespace {

class ScriptedVideoSource final : public VideoSource {
 public:
  ScriptedVideoSource(const ScriptedVideo& script, std::unique_ptr<ReadFile> file, std::shared_ptr<int> live)
      : script_(script), file_(std::move(file)), live_(std::move(live)) {
    ++*live_;
  }
  ~ScriptedVideoSource() override { --*live_; }
  int32_t width() const override { return script_.width; }
  int32_t height() const override { return script_.height; }
  int64_t frame_count() const override { return script_.frame_count; }
  int64_t frames_decoded() const override { return decoded_; }
  bool show_frame(int64_t k, uint8_t* pixels) override {
    // Frames from fail_from onward fail and are not counted as decoded.
    if (k >= script_.fail_from) return false;
    ++decoded_;
    const size_t bytes = size_t(script_.width) * size_t(script_.height) * 4;
    // The colour bytes are k modulo 256, so frame 300 gives 44.
    std::memset(pixels, int(k & 255), bytes);
    for (size_t i = 3; i < bytes; i += 4) pixels[i] = 255;
    return true;
  }

 private:
  ScriptedVideo script_;
  std::unique_ptr<ReadFile> file_;
  std::shared_ptr<int> live_;
  int64_t decoded_ = 0;
};

class ScriptedMovie final : public Movie {
 public:
  ScriptedMovie(const ScriptedVideo& script, int32_t audio_rate)
      : script_(script),
        audio_frames_(script.audio_level != 0 && audio_rate > 0
                          ? script.frame_count * int64_t(script.frame_ms) * audio_rate / 1000
                          : 0) {}
  int32_t width() const override { return script_.width; }
  int32_t height() const override { return script_.height; }
  bool advance_to(int64_t ms, uint8_t* pixels, int32_t width, int32_t height) override {
    last_ms_ = ms;
    // The frame index is the elapsed time divided by frame_ms, capped at the last frame; a
    // frame_ms below 1 counts as 1.
    const int64_t k = std::min<int64_t>(ms / std::max(script_.frame_ms, 1), script_.frame_count - 1);
    // A time that falls within the frame already shown draws nothing and returns false.
    if (k == shown_) return false;
    shown_ = k;
    return redraw(pixels, width, height);
  }
  bool redraw(uint8_t* pixels, int32_t width, int32_t height) override {
    // Nothing is drawn before the first advance has chosen a frame.
    if (shown_ < 0) return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Frame k fills with (k * 10 + 5) modulo 256, so frame 0 is 5 and frame 3 is 35.
    std::memset(pixels, int((shown_ * 10 + 5) & 255), bytes);
    for (size_t i = 3; i < bytes; i += 4) pixels[i] = 255;
    return true;
  }
  bool ended() const override { return last_ms_ >= script_.frame_count * int64_t(script_.frame_ms); }
  bool has_audio() const override { return audio_frames_ > 0; }
  size_t read_audio(int16_t* out, size_t frames) override {
    // Reads stop at the audio length, returning fewer frames near the end and none after it; each
    // frame is two equal samples.
    const size_t n = size_t(std::min<int64_t>(int64_t(frames), audio_frames_ - audio_read_));
    std::fill(out, out + n * 2, script_.audio_level);
    audio_read_ += int64_t(n);
    return n;
  }

 private:
  ScriptedVideo script_;
  int64_t shown_ = -1;
  int64_t last_ms_ = 0;
  int64_t audio_frames_ = 0, audio_read_ = 0;
};

}  // namespace

bool ScriptedVideoDecoder::open_movie(std::unique_ptr<ReadFile>, int32_t audio_rate, std::unique_ptr<Movie>& out) {
  if (script_.open_status != VideoOpenStatus::ok) return false;
  ++opened_;
  out = std::make_unique<ScriptedMovie>(script_, audio_rate);
  return true;
}

VideoOpenStatus ScriptedVideoDecoder::open_avi(std::unique_ptr<ReadFile> file, std::unique_ptr<VideoSource>& out) {
  if (script_.open_status != VideoOpenStatus::ok) return script_.open_status;
  ++opened_;
  out = std::make_unique<ScriptedVideoSource>(script_, std::move(file), live_);
  return VideoOpenStatus::ok;
}

}  // namespace mv
