/*
 * Turns a movie's sound packets into interleaved 16-bit stereo at the output rate. feed sends a
 * packet to the decoder, and receive drains every finished frame into convert. convert runs each
 * frame through a resampler that is rebuilt when the input format, rate or channel count changes,
 * and appends the result to converted_. The first decoded frame lines the sound up with the
 * pictures: align_start pads silence or sets skip_ so that convert drops early frames. take hands
 * frames out from taken_, and convert compacts the buffer before it grows. A null packet flushes
 * decoder and resampler and ends the stream.
 */
#include "platform/ffmpeg/ffmpeg_movie_sound.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace mv {

MovieSound::~MovieSound() {
  swr_free(&swr_);
  avcodec_free_context(&codec_);
}

bool MovieSound::open(const AVStream* stream, int32_t rate, double start_seconds) {
  time_base_ = stream->time_base;
  start_seconds_ = start_seconds;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  // A rate below 1 is refused before anything is allocated.
  if (!decoder || rate < 1) return false;
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0) return false;
  codec_->thread_count = 1;
  if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
  frame_.reset(av_frame_alloc());
  rate_ = rate;
  return frame_ != nullptr;
}

void MovieSound::feed(const AVPacket* packet) {
  // Once ended, or without a decoder context, packets are ignored.
  if (ended_ || !codec_) return;
  if (!packet) {
    avcodec_send_packet(codec_, nullptr);
    receive();
    // What the converter still holds (its filter's delay).
    if (swr_) convert(nullptr);
    ended_ = true;
    return;
  }
  // EAGAIN means the decoder's output is full: receive drains it to make room, and the same packet
  // is sent again.
  if (avcodec_send_packet(codec_, packet) == AVERROR(EAGAIN)) {
    receive();
    avcodec_send_packet(codec_, packet);
  }
  receive();
}

void MovieSound::receive() {
  // Stops at the first nonzero result, whether that is EAGAIN, end or error.
  while (avcodec_receive_frame(codec_, frame_.get()) == 0) {
    if (!aligned_) align_start(frame_.get());
    convert(frame_.get());
    av_frame_unref(frame_.get());
  }
}

// At most this much silence goes before the sound (a wrong stamp must not cost memory).
constexpr double kMaxLeadSeconds = 10;

// Runs once, on the first decoded frame; a frame without a stamp leaves the sound unshifted.
// Example: sound stamped 1.5 s, pictures at 0.5 s, rate 44100: the lead of 1.0 s appends 44100
// frames of silence (88200 zeros). Sound stamped 0.25 s before the pictures gives -11025 frames,
// so skip_ is 11025. Only a positive lead is capped at 10 s.
void MovieSound::align_start(const AVFrame* frame) {
  aligned_ = true;
  const int64_t stamp = frame->best_effort_timestamp;
  if (stamp == AV_NOPTS_VALUE) return;
  const double lead = std::min(stamp * av_q2d(time_base_) - start_seconds_, kMaxLeadSeconds);
  const int64_t frames = int64_t(lead * rate_);
  if (frames > 0) converted_.resize(converted_.size() + size_t(frames) * 2, 0);
  else skip_ = -frames;
}

bool MovieSound::convert(const AVFrame* frame) {
  if (frame) {
    AVChannelLayout in_layout{};
    // A frame without a layout gets the default layout for the decoder's channel count, at least
    // one channel.
    if (frame->ch_layout.nb_channels > 0) av_channel_layout_copy(&in_layout, &frame->ch_layout);
    else av_channel_layout_default(&in_layout, std::max(codec_->ch_layout.nb_channels, 1));
    // Only these three inputs force a new converter; the output side never changes after open.
    const int key[3] = {frame->format, frame->sample_rate, in_layout.nb_channels};
    if (!swr_ || !std::equal(key, key + 3, swr_key_)) {
      // A new converter for a changed input; what the old one held is dropped.
      swr_free(&swr_);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      // Mono goes to both sides at its full level, as a mono buffer plays in the mixer (the
      // library's own matrix would lower it by 3 dB).
      const double both[2] = {1.0, 1.0};
      // A zero input rate or any failed setup step leaves swr_ null, so this frame is lost and the
      // next frame tries to build a converter again.
      if (frame->sample_rate < 1 ||
          swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, rate_, &in_layout, AVSampleFormat(frame->format),
                              frame->sample_rate, 0, nullptr) < 0 ||
          (in_layout.nb_channels == 1 && swr_set_matrix(swr_, both, 1) < 0) || swr_init(swr_) < 0) {
        swr_free(&swr_);
        av_channel_layout_uninit(&in_layout);
        return false;
      }
      std::copy(key, key + 3, swr_key_);
    }
    av_channel_layout_uninit(&in_layout);
  }
  // A flush with no converter built has nothing to drain.
  if (!swr_) return false;
  const int in_frames = frame ? frame->nb_samples : 0;
  // The bound covers the input frames plus what the converter still holds, so the room reserved
  // below cannot be overrun.
  const int room = swr_get_out_samples(swr_, in_frames);
  if (room <= 0) return true;
  // Frames already taken are dropped before the buffer grows.
  if (taken_ > 0 && taken_ * 2 >= converted_.size()) {
    converted_.erase(converted_.begin(), converted_.begin() + ptrdiff_t(taken_));
    taken_ = 0;
  }
  const size_t at = converted_.size();
  // Two samples per stereo frame.
  converted_.resize(at + size_t(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(converted_.data() + at);
  const int made = swr_convert(swr_, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                               in_frames);
  size_t kept = size_t(std::max(made, 0));
  // skip_ is in frames; only frames made by this call are dropped, and what remains of skip_
  // carries over. Example: skip_ 1000, made 600: all 600 dropped, skip_ becomes 400.
  const size_t dropped = size_t(std::min<int64_t>(skip_, int64_t(kept)));
  if (dropped > 0) {
    converted_.erase(converted_.begin() + ptrdiff_t(at), converted_.begin() + ptrdiff_t(at + dropped * 2));
    skip_ -= int64_t(dropped);
    kept -= dropped;
  }
  // Shrinks to what was actually made; a negative result counts as none.
  converted_.resize(at + kept * 2);
  return made >= 0;
}

// Each frame is 4 bytes, two 16-bit samples. Example: 300 ready and 512 asked moves 300. Once
// everything is taken the buffer is emptied, so it need not be compacted.
size_t MovieSound::take(int16_t* out, size_t frames) {
  const size_t n = std::min(frames, ready());
  std::memcpy(out, converted_.data() + taken_, n * 4);
  taken_ += n * 2;
  if (taken_ == converted_.size()) {
    converted_.clear();
    taken_ = 0;
  }
  return n;
}

}  // namespace mv
