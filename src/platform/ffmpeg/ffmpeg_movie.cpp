// Playing a movie file's video stream in order: each picture is taken when its time stamp,
// counted from the stream's start, is reached. The sound stream, when asked for, is decoded as
// the packets come; video packets read while the sound runs ahead wait in a queue.
#include <algorithm>
#include <deque>
#include <memory>

#include "platform/ffmpeg/ffmpeg_input.h"
#include "platform/ffmpeg/ffmpeg_picture.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/ffmpeg/ffmpeg_movie_sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mv {
namespace {

// The containers a game's movie may come in; nothing else is even probed.
constexpr const char* kMovieDemuxers = "avi,mpeg,asf,mov,matroska";

class LibavMovie final : public Movie {
 public:
  ~LibavMovie() override { avcodec_free_context(&codec_); }

  bool open(std::unique_ptr<ReadFile> file, int32_t audio_rate) {
    if (!input_.open(std::move(file), nullptr, kMovieDemuxers)) return false;
    AVFormatContext* fmt = input_.format();
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
    stream_index_ = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_index_ < 0) return false;
    const AVStream* st = fmt->streams[stream_index_];
    const AVCodecParameters* par = st->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > 8192 || par->height > 8192) return false;
    time_base_ = st->time_base;
    start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return false;
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) return false;
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
    width_ = par->width;
    height_ = par->height;
    shown_.reset(av_frame_alloc());
    next_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!shown_ || !next_ || !packet_) return false;
    if (audio_rate > 0) open_sound(audio_rate);
    // A file without a single decodable picture cannot be played.
    return decode_next();
  }

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool ended() const override { return !have_next_ && past_last_; }

  bool advance_to(int64_t ms, uint8_t* pixels, int32_t width, int32_t height) override {
    bool moved = false;
    while (have_next_ && next_ms_ <= ms) {
      std::swap(shown_, next_);
      shown_ms_ = next_ms_;
      moved = true;
      decode_next();
    }
    // The last picture lasts as long as the one before it did.
    if (!have_next_) past_last_ = ms >= shown_ms_ + last_duration_;
    if (!moved) return false;
    converted_ = picture_.convert(shown_.get(), pixels, width, height);
    return converted_;
  }
  bool redraw(uint8_t* pixels, int32_t width, int32_t height) override {
    return converted_ && picture_.convert(shown_.get(), pixels, width, height);
  }
  bool has_audio() const override { return sound_ != nullptr; }
  size_t read_audio(int16_t* out, size_t frames) override {
    if (!sound_) return 0;
    while (sound_->ready() < frames && !sound_->ended()) {
      if (!read_packet()) break;
      if (packet_->stream_index == stream_index_ && packet_->size > 0) {
        PacketPtr waiting(av_packet_alloc());
        if (!waiting) break;
        av_packet_move_ref(waiting.get(), packet_.get());
        video_packets_.push_back(std::move(waiting));
      }
      av_packet_unref(packet_.get());
    }
    return sound_->take(out, frames);
  }

 private:
  // Decodes the next picture into next_; false at the end of the stream.
  bool decode_next() {
    for (;;) {
      int r = avcodec_receive_frame(codec_, next_.get());
      if (r == 0) {
        int64_t t = next_->best_effort_timestamp;
        if (t == AV_NOPTS_VALUE) t = next_->pts;
        int64_t ms = t == AV_NOPTS_VALUE ? shown_ms_ + 40 : av_rescale_q(t - start_, time_base_, {1, 1000});
        if (have_next_) last_duration_ = std::max<int64_t>(ms - next_ms_, 1);
        next_ms_ = ms;
        have_next_ = true;
        return true;
      }
      if (r == AVERROR_EOF || draining_) {
        have_next_ = false;
        return false;
      }
      if (!video_packets_.empty()) {
        avcodec_send_packet(codec_, video_packets_.front().get());
        video_packets_.pop_front();
        continue;
      }
      if (!read_packet()) {
        avcodec_send_packet(codec_, nullptr);
        draining_ = true;
        continue;
      }
      if (packet_->stream_index == stream_index_ && packet_->size > 0) avcodec_send_packet(codec_, packet_.get());
      av_packet_unref(packet_.get());
    }
  }

  // The sound stream that goes with the video, decoded for the output's rate; the movie plays
  // without sound when it has none or it does not decode.
  void open_sound(int32_t rate) {
    AVFormatContext* fmt = input_.format();
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, stream_index_, nullptr, 0);
    if (index < 0) return;
    auto sound = std::make_unique<MovieSound>();
    if (!sound->open(fmt->streams[index], rate, start_ * av_q2d(time_base_))) return;
    sound_ = std::move(sound);
    sound_index_ = index;
  }

  // The next packet of the file into packet_; a sound packet goes to the sound decoder at once
  // (packet_ is then empty). false at the end of the file.
  bool read_packet() {
    if (demux_ended_ || av_read_frame(input_.format(), packet_.get()) < 0) {
      if (!demux_ended_ && sound_) sound_->feed(nullptr);
      demux_ended_ = true;
      return false;
    }
    if (sound_ && packet_->stream_index == sound_index_) {
      sound_->feed(packet_.get());
      av_packet_unref(packet_.get());
    }
    return true;
  }

  LibavInput input_;
  int stream_index_ = -1;
  AVCodecContext* codec_ = nullptr;
  AVRational time_base_{1, 1};
  int64_t start_ = 0;
  PictureConverter picture_;
  FramePtr shown_, next_;
  PacketPtr packet_;
  std::deque<PacketPtr> video_packets_;
  std::unique_ptr<MovieSound> sound_;
  int sound_index_ = -1;
  bool demux_ended_ = false;
  int32_t width_ = 0, height_ = 0;
  int64_t shown_ms_ = 0, next_ms_ = 0, last_duration_ = 40;
  bool have_next_ = false, draining_ = false, converted_ = false, past_last_ = false;
};

}  // namespace

bool open_library_movie(std::unique_ptr<ReadFile> file, int32_t audio_rate, std::unique_ptr<Movie>& out) {
  auto movie = std::make_unique<LibavMovie>();
  if (!movie->open(std::move(file), audio_rate)) return false;
  out = std::move(movie);
  return true;
}

}  // namespace mv
