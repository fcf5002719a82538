#pragma once
// Decoding the video stream of an AVI file into the engine's pixels, one frame on request. The
// codec library lives behind this interface; the engine core sees only what is declared here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file_system.h"

namespace mv {

// Why a file could not be opened as a video source.
enum class VideoOpenStatus : uint8_t {
  ok,
  no_video_stream,  // not an AVI file, or no video stream in it
  no_stream_info,   // the stream's description cannot be read
  no_frames,        // the stream header declares no frames
  bad_size,         // a frame side outside 1 ... 8192
  no_decoder,       // no decoder for the stream's format, or it refuses the format
};

// One open video stream. Frame k is the last frame whose time stamp is at or before k (a
// zero-length chunk repeats the frame before it; a frame that does not decode is stood in for
// by the last good one before it).
class VideoSource {
 public:
  virtual ~VideoSource() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // The length the stream header declares, in frames (at least 1).
  virtual int64_t frame_count() const = 0;
  // Converts frame k into `pixels`: width x height, 32-bit blue, green, red, alpha (255), rows
  // bottom-up. false when no frame at or before k decodes; the pixels are then left as they were.
  virtual bool show_frame(int64_t k, uint8_t* pixels) = 0;
  // Frames the decoder produced since the source was opened (what a jump costs).
  virtual int64_t frames_decoded() const = 0;
};

// A movie played from its start: pictures are taken in order, each when its time comes.
class Movie {
 public:
  virtual ~Movie() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // Moves on to the picture due `ms` milliseconds after the start. true when that is another
  // picture than the one converted last, now converted into `pixels`: width x height (scaled),
  // 32-bit blue, green, red, alpha 255, rows bottom-up.
  virtual bool advance_to(int64_t ms, uint8_t* pixels, int32_t width, int32_t height) = 0;
  // Converts the picture shown last again (at another size); false before the first one.
  virtual bool redraw(uint8_t* pixels, int32_t width, int32_t height) = 0;
  // true once no picture follows the one shown and its time is over.
  virtual bool ended() const = 0;
  // The movie's sound, when it has one and an output rate was asked for at open: up to
  // `frames` interleaved 16-bit stereo frames at that rate, in order from the start. Fewer only
  // at the end of the sound.
  virtual bool has_audio() const { return false; }
  virtual size_t read_audio(int16_t* out, size_t frames) {
    (void)out;
    (void)frames;
    return 0;
  }
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  // Opens the first video stream of an AVI file read through `file`, which the source keeps.
  virtual VideoOpenStatus open_avi(std::unique_ptr<ReadFile> file, std::unique_ptr<VideoSource>& out) = 0;
  // Opens a movie file (AVI, MPEG, ASF/WMV, QuickTime/MP4, Matroska) with a video stream for
  // playing; false when it cannot be played. Its sound is decoded for an output of
  // `audio_rate` frames a second; 0 leaves it out.
  virtual bool open_movie(std::unique_ptr<ReadFile> file, int32_t audio_rate, std::unique_ptr<Movie>& out) = 0;
};

// The decoder on the codec library. Stateless: one instance serves every engine.
VideoDecoder& library_video_decoder();

// Silences the codec library's own log output (it would write to the terminal); the engine
// reports failures itself. Called once at start-up; harmless to call again.
void quiet_video_library_log();

// A stand-in for tests: every frame is a uniform grey whose value is the frame's number
// (modulo 256), opening can fail with a chosen status, and frames from `fail_from` on do not
// decode. As a movie it runs frame_count frames of `frame_ms` each (grey 10 k + 5 for frame k).
struct ScriptedVideo {
  VideoOpenStatus open_status = VideoOpenStatus::ok;
  int32_t width = 8, height = 6;
  int64_t frame_count = 10;
  int64_t fail_from = INT64_MAX;
  int32_t frame_ms = 100;
  int16_t audio_level = 0;
};
class ScriptedVideoDecoder final : public VideoDecoder {
 public:
  explicit ScriptedVideoDecoder(ScriptedVideo script = {}) : script_(script) {}
  VideoOpenStatus open_avi(std::unique_ptr<ReadFile> file, std::unique_ptr<VideoSource>& out) override;
  bool open_movie(std::unique_ptr<ReadFile> file, int32_t audio_rate, std::unique_ptr<Movie>& out) override;
  ScriptedVideo& script() { return script_; }
  // Files opened so far (a test checks that sources are released).
  int opened() const { return opened_; }
  // Sources open now (they may outlive the decoder).
  int open_sources() const { return *live_; }

 private:
  ScriptedVideo script_;
  int opened_ = 0;
  std::shared_ptr<int> live_ = std::make_shared<int>(0);
};

}  // namespace mv
