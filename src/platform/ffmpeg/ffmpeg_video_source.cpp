// Frame-accurate access to an AVI video stream: decode on while the wanted frame lies ahead,
// seek to the keyframe at or before it only when it lies behind or a keyframe is nearer than
// the decoder's position, and keep a frame decoded past it (after a gap) for the next request.
#include <algorithm>
#include <utility>

#include "platform/ffmpeg/ffmpeg_input.h"
#include "platform/ffmpeg/ffmpeg_movie.h"
#include "platform/ffmpeg/ffmpeg_picture.h"
#include "platform/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mv {
namespace {

constexpr int32_t kMaxSide = 8192;

class LibavVideoSource final : public VideoSource {
 public:
  ~LibavVideoSource() override { avcodec_free_context(&codec_); }

  VideoOpenStatus open(std::unique_ptr<ReadFile> file) {
    if (!input_.open(std::move(file), "avi", nullptr)) return VideoOpenStatus::no_video_stream;
    AVFormatContext* fmt = input_.format();
    // The file's first video stream, as the AVI's own readers take it.
    for (unsigned i = 0; i < fmt->nb_streams && stream_index_ < 0; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) stream_index_ = int(i);
    if (stream_index_ < 0) return VideoOpenStatus::no_video_stream;
    const AVStream* st = fmt->streams[stream_index_];
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return VideoOpenStatus::no_stream_info;
    if (st->nb_frames <= 0) return VideoOpenStatus::no_frames;
    const AVCodecParameters* par = st->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > kMaxSide || par->height > kMaxSide)
      return VideoOpenStatus::bad_size;
    width_ = par->width;
    height_ = par->height;
    frame_count_ = st->nb_frames;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return VideoOpenStatus::no_decoder;
    // A file without its index gets one built by the demuxer as it reads, with every chunk
    // taken for a keyframe: only an index the file brought is trusted for seeking.
    trusted_index_ = avformat_index_get_entries_count(st) > 0;
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0) return VideoOpenStatus::no_decoder;
    // One thread: frames come out in order without a pipeline delay, and the machine's other
    // core is the sound's and the frame loop's.
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return VideoOpenStatus::no_decoder;
    have_.reset(av_frame_alloc());
    ahead_.reset(av_frame_alloc());
    scratch_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!have_ || !ahead_ || !scratch_ || !packet_) return VideoOpenStatus::no_decoder;
    // The first packet carries what later ones rely on (an AVI palette): it is read now,
    // before any seek can pass it by.
    decode_until(0);
    return VideoOpenStatus::ok;
  }

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int64_t frame_count() const override { return frame_count_; }
  int64_t frames_decoded() const override { return decoded_; }

  bool show_frame(int64_t k, uint8_t* pixels) override {
    k = std::max<int64_t>(k, 0);
    if (!holds(k)) {
      if (ahead_valid_ && ahead_pts_ <= k) take_ahead();
      const int64_t key = keyframe_at_or_before(k);
      if (!have_valid_ || have_pts_ > k) {
        seek(std::max<int64_t>(key, 0));
      } else if (key > have_pts_ + 1 && !at_end_) {
        seek(key);  // a keyframe nearer than the decoder's position
      }
      decode_until(k);
    }
    if (!have_valid_) return false;
    return picture_.convert(have_.get(), pixels, width_, height_);
  }

 private:
  // The frame kept answers k: it is frame k itself, or it is before k and the next one is
  // past k.
  bool holds(int64_t k) const {
    return have_valid_ && (have_pts_ == k || (have_pts_ < k && ((ahead_valid_ && ahead_pts_ > k) || (!ahead_valid_ && at_end_))));
  }

  void take_ahead() {
    std::swap(have_, ahead_);
    have_pts_ = ahead_pts_;
    have_valid_ = true;
    ahead_valid_ = false;
    av_frame_unref(ahead_.get());
  }

  int64_t keyframe_at_or_before(int64_t k) const {
    if (!trusted_index_ || !input_.format()) return 0;
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(input_.format()->streams[stream_index_], k,
                                                                     AVSEEK_FLAG_BACKWARD);
    return e ? e->timestamp : -1;
  }

  void forget_frames() {
    avcodec_flush_buffers(codec_);
    have_valid_ = ahead_valid_ = at_end_ = draining_ = false;
    av_frame_unref(have_.get());
    av_frame_unref(ahead_.get());
  }

  void seek(int64_t target) {
    forget_frames();
    if (trusted_index_ && input_.format() && av_seek_frame(input_.format(), stream_index_, target, AVSEEK_FLAG_BACKWARD) >= 0) {
      check_key_ = true;
      return;
    }
    restart();
  }

  // Back to frame 0 by opening the file again: a demuxer without the file's index cannot be
  // trusted to seek there.
  void restart() {
    forget_frames();
    check_key_ = false;
    if (!input_.reopen()) at_end_ = true;
  }

  // Decodes on until a frame past k comes out (kept as the frame ahead) or the stream ends.
  // Every frame at or before k replaces the one kept; packets that do not decode are skipped.
  void decode_until(int64_t k) {
    while (!at_end_) {
      int r = avcodec_receive_frame(codec_, scratch_.get());
      if (r == 0) {
        ++decoded_;
        int64_t t = scratch_->best_effort_timestamp;
        if (t == AV_NOPTS_VALUE) t = scratch_->pts;
        if (t == AV_NOPTS_VALUE) t = have_valid_ ? have_pts_ + 1 : 0;
        if (t <= k) {
          std::swap(have_, scratch_);
          have_pts_ = t;
          have_valid_ = true;
          av_frame_unref(scratch_.get());
          // Time stamps count frames: nothing after frame k can still belong at k.
          if (t == k) return;
          continue;
        }
        std::swap(ahead_, scratch_);
        ahead_pts_ = t;
        ahead_valid_ = true;
        av_frame_unref(scratch_.get());
        return;
      }
      if (r == AVERROR_EOF || draining_) {
        at_end_ = true;
        return;
      }
      // Otherwise the decoder wants input (or failed on a frame: the next one may decode).
      if (!read_video_packet()) {
        avcodec_send_packet(codec_, nullptr);
        draining_ = true;
        continue;
      }
      avcodec_send_packet(codec_, packet_.get());
      av_packet_unref(packet_.get());
    }
  }

  // The next non-empty packet of the video stream; false at the end of the file. After a
  // seek, a first packet that is not a keyframe (the demuxer lost its index) sends the
  // decoder back to frame 0.
  bool read_video_packet() {
    while (av_read_frame(input_.format(), packet_.get()) >= 0) {
      if (packet_->stream_index != stream_index_ || packet_->size == 0) {
        av_packet_unref(packet_.get());
        continue;
      }
      if (check_key_) {
        check_key_ = false;
        if (!(packet_->flags & AV_PKT_FLAG_KEY)) {
          av_packet_unref(packet_.get());
          restart();
          if (at_end_) return false;
          continue;
        }
      }
      return true;
    }
    return false;
  }

  LibavInput input_;
  int stream_index_ = -1;
  AVCodecContext* codec_ = nullptr;
  PictureConverter picture_;
  FramePtr have_, ahead_, scratch_;
  PacketPtr packet_;
  int64_t have_pts_ = 0, ahead_pts_ = 0;
  bool have_valid_ = false, ahead_valid_ = false;
  bool at_end_ = false, draining_ = false, check_key_ = false, trusted_index_ = false;
  int32_t width_ = 0, height_ = 0;
  int64_t frame_count_ = 0;
  int64_t decoded_ = 0;
};

class LibavVideoDecoder final : public VideoDecoder {
 public:
  VideoOpenStatus open_avi(std::unique_ptr<ReadFile> file, std::unique_ptr<VideoSource>& out) override {
    auto source = std::make_unique<LibavVideoSource>();
    VideoOpenStatus status = source->open(std::move(file));
    if (status == VideoOpenStatus::ok) out = std::move(source);
    return status;
  }
  bool open_movie(std::unique_ptr<ReadFile> file, int32_t audio_rate, std::unique_ptr<Movie>& out) override {
    return open_library_movie(std::move(file), audio_rate, out);
  }
};

}  // namespace

VideoDecoder& library_video_decoder() {
  static LibavVideoDecoder decoder;  // holds no state
  return decoder;
}

}  // namespace mv
