#pragma once
// Opening a container through the codec library with every byte read through an engine file:
// a custom I/O context, no protocols at all, and only the demuxers named.
#include <memory>

#include "platform/file_system.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace mv {

// An opened container and the I/O context under it; closes both.
class LibavInput {
 public:
  LibavInput() = default;
  ~LibavInput();
  LibavInput(const LibavInput&) = delete;
  LibavInput& operator=(const LibavInput&) = delete;

  // Opens `file` with the demuxer named `forced`, or else with the demuxer the library's probe
  // picks among the comma-separated `allowed` ones. false when it cannot be opened.
  bool open(std::unique_ptr<ReadFile> file, const char* forced, const char* allowed);
  AVFormatContext* format() const { return format_; }
  // Closes the container and opens the same file again with the demuxer that took it: back
  // at the start, as after the first open. false when that fails (nothing is open then).
  bool reopen();

 private:
  bool open_with(const AVInputFormat* demuxer, const char* allowed);
  void close();

  std::unique_ptr<ReadFile> file_;
  const AVInputFormat* demuxer_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
};

// Owning handles for the library's objects.
struct AVFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
struct AVPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;

}  // namespace mv
