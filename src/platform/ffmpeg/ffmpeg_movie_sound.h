#pragma once
// A movie's sound stream decoded and converted to interleaved 16-bit stereo at the output's
// rate; the converted frames wait here until the player takes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ffmpeg/ffmpeg_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwrContext;

namespace mv {

class MovieSound {
 public:
  MovieSound() = default;
  ~MovieSound();
  MovieSound(const MovieSound&) = delete;
  MovieSound& operator=(const MovieSound&) = delete;

  // false when the stream has no usable decoder (the movie then plays without sound).
  // `start_seconds` is when the pictures start: sound stamped later is preceded by silence,
  // sound stamped earlier is cut, so that both begin together.
  bool open(const AVStream* stream, int32_t rate, double start_seconds);
  // Decodes one packet of the stream and converts what comes out; null: the stream ended, the
  // decoder and the converter give up what they still hold.
  void feed(const AVPacket* packet);
  size_t ready() const { return (converted_.size() - taken_) / 2; }
  bool ended() const { return ended_; }
  // Moves up to `frames` converted frames into `out`; the number moved.
  size_t take(int16_t* out, size_t frames);

 private:
  void receive();
  bool convert(const AVFrame* frame);
  void align_start(const AVFrame* frame);

  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  FramePtr frame_;
  int32_t rate_ = 0;
  AVRational time_base_{1, 1};
  double start_seconds_ = 0;
  bool aligned_ = false;
  int64_t skip_ = 0;  // converted frames still to drop (sound stamped before the pictures)
  // What the converter was set up for: input format, rate and channel count.
  int swr_key_[3] = {-1, -1, -1};
  std::vector<int16_t> converted_;
  size_t taken_ = 0;  // samples of converted_ already taken
  bool ended_ = false;
};

}  // namespace mv
