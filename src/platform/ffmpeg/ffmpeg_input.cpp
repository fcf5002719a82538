/*
 * Feeds the codec library a container read through an engine ReadFile. read_packet and seek_file
 * are the custom I/O callbacks, open_with builds the I/O context and the format context around
 * them, and close frees both. open stores the file and resolves a forced demuxer name before the
 * first open_with; reopen repeats open_with with the demuxer that first open found. Each open_with
 * closes first and seeks the file to 0, so the container is read from its start every time.
 */
#include "platform/ffmpeg/ffmpeg_input.h"

#include <cstring>

#include "platform/video_decoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace mv {
namespace {

// Bytes of the read buffer handed to avio_alloc_context.
constexpr int kIoBufferSize = 32768;

// A zero read, or a request for zero bytes, becomes AVERROR_EOF, which is how the library expects
// the end of input to be reported.
int read_packet(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<ReadFile*>(opaque);
  size_t got = size > 0 ? file->read(buffer, size_t(size)) : 0;
  return got == 0 ? AVERROR_EOF : int(got);
}

// AVSEEK_FORCE is only a hint and is dropped, and AVSEEK_SIZE asks for the length. An unknown
// whence, a negative target or a failed seek gives -1. Example: SEEK_END with offset -16 on a
// 1000-byte file seeks to 984.
int64_t seek_file(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<ReadFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return file->size();
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->tell() : whence == SEEK_END ? file->size() : -1;
  if (base < 0) return -1;
  int64_t to = base + offset;
  if (to < 0 || !file->seek(to)) return -1;
  return to;
}

}  // namespace

// The level is global to the library, so it quiets every user of it in the process.
void quiet_video_library_log() { av_log_set_level(AV_LOG_QUIET); }

LibavInput::~LibavInput() { close(); }

// avformat_close_input nulls format_ and does nothing when it is already null, so open_with can
// call this first.
void LibavInput::close() {
  avformat_close_input(&format_);
  if (io_) {
    // The library may have replaced the buffer: free the one it holds now.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool LibavInput::open_with(const AVInputFormat* demuxer, const char* allowed) {
  close();
  if (!file_->seek(0)) return false;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return false;
  // Write flag 0 and no write callback: the context only reads.
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, file_.get(), read_packet, nullptr, seek_file);
  if (!io_) {
    av_free(buffer);
    return false;
  }
  format_ = avformat_alloc_context();
  if (!format_) return false;
  format_->pb = io_;
  // With custom I/O the library leaves pb alone on close; close frees io_ and its buffer itself.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  // No protocol may be opened: every byte comes through the engine's file.
  av_dict_set(&options, "protocol_whitelist", "", 0);
  // The whitelist only limits probing; a forced demuxer bypasses the probe.
  if (!demuxer && allowed) av_dict_set(&options, "format_whitelist", allowed, 0);
  int r = avformat_open_input(&format_, "", demuxer, &options);
  av_dict_free(&options);
  if (r < 0) {
    // io_ survives a failed open and is freed by the next close.
    format_ = nullptr;  // freed by the failed open
    return false;
  }
  demuxer_ = format_->iformat;
  return true;
}

bool LibavInput::open(std::unique_ptr<ReadFile> file, const char* forced, const char* allowed) {
  quiet_video_library_log();
  file_ = std::move(file);
  const AVInputFormat* demuxer = nullptr;
  // An unknown forced name fails before anything is opened.
  if (forced && !(demuxer = av_find_input_format(forced))) return false;
  return open_with(demuxer, allowed);
}

// Without an earlier successful open there is no demuxer and nothing is reopened.
bool LibavInput::reopen() { return demuxer_ && open_with(demuxer_, nullptr); }

}  // namespace mv
