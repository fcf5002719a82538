/*
 * Opens an AVI stream as an image object's picture and shows chosen frames from it.
 * open_video_source takes its bytes either from data already loaded into `located` or from a file
 * stream, and opens them with the platform's video decoder or the library one. It checks the
 * stream's size, and only then replaces the object's pixels, size and frame fields.
 * show_video_frame later decodes frame k into that same buffer, first rebuilding the buffer when
 * the object's size no longer matches the stream. Pixels are 4 bytes each, with alpha at byte 3.
 */
#include "graphics/video_source.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/error_report.h"
#include "graphics/display_tree.h"
#include "graphics/image_decoding.h"
#include "host/engine.h"
#include "platform/video_decoder.h"

namespace mv {
namespace {

// Turns each failed open status into the error number reported for the file; any status not listed
// here is reported as a missing or refusing decoder.
uint32_t open_error(VideoOpenStatus status) {
  switch (status) {
    case VideoOpenStatus::no_video_stream: return video_error::cannot_open;
    case VideoOpenStatus::no_stream_info: return video_error::no_info;
    case VideoOpenStatus::no_frames: return video_error::no_frames;
    case VideoOpenStatus::bad_size: return image_error::too_large;
    default: return video_error::no_decoder;
  }
}

// A buffer of the video's size, opaque black until a frame decodes into it.
PixelBuffer black_buffer(int32_t width, int32_t height) {
  PixelBuffer pixels = new_pixel_buffer(width, height);
  if (!pixels) return pixels;
  const size_t count = size_t(width) * size_t(height);
  std::memset(pixels.get(), 0, count * 4);
  // Every fourth byte is alpha, so a 2 x 1 buffer gets bytes 3 and 7 set to 255 and the rest left
  // 0.
  for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
  return pixels;
}

}  // namespace

int open_video_source(Engine& engine, DisplayObject& object, FileImage& located, std::string_view name) {
  std::unique_ptr<ReadFile> file;
  if (!located.data.empty()) {
    // A reader that handed the bytes over already.
    file = memory_read_file(std::make_shared<const std::vector<uint8_t>>(std::move(located.data)));
    // Assigning an empty vector leaves `located` plainly empty after the move, rather than in
    // whatever state the moved-from vector has.
    located.data = {};
  } else if (open_file_stream(engine, located, name, file) != 0) {
    return -1;
  }
  // A decoder supplied by the platform takes precedence over the library one.
  VideoDecoder& decoder = engine.platform.video ? *engine.platform.video : library_video_decoder();
  std::unique_ptr<VideoSource> source;
  VideoOpenStatus status = decoder.open_avi(std::move(file), source);
  if (status == VideoOpenStatus::ok && (source->width() < 1 || source->height() < 1 ||
                                        source->width() > kMaxObjectSide || source->height() > kMaxObjectSide))
    status = VideoOpenStatus::bad_size;  // nothing is allocated for a size no object can have
  if (status != VideoOpenStatus::ok) {
    report_error(engine, open_error(status), false, {ErrorValue(name)});
    return -1;
  }
  PixelBuffer pixels = black_buffer(source->width(), source->height());
  if (!pixels) {
    report_error(engine, image_error::out_of_memory, false, {ErrorValue(name)});
    return -1;
  }
  source->show_frame(0, pixels.get());
  // The object is changed only from here on, so every earlier return leaves it as it was; GIF
  // frames and their memory go because the video now supplies the frames.
  object.gif_frames.clear();
  object.gif_frames.shrink_to_fit();
  object.width = source->width();
  object.height = source->height();
  object.pixels = std::move(pixels);
  object.has_alpha = 0;
  object.bit_depth = 32;
  object.frame_index = 0;
  // A stream declaring more than INT32_MAX frames is counted as INT32_MAX.
  object.frame_count = int32_t(std::min<int64_t>(source->frame_count(), INT32_MAX));
  object.video = std::move(source);
  return 0;
}

int show_video_frame(Engine& engine, NamedNode* node, DisplayObject& object, int64_t k) {
  // An object without a video source has nothing to show and is not an error.
  if (!object.video) return 0;
  VideoSource& video = *object.video;
  if (object.width != video.width() || object.height != video.height() || !object.pixels) {
    // Marked before the resize so the old area is redrawn; the mark after the frame covers the new
    // area.
    if (node) mark_changed(node);
    PixelBuffer pixels = black_buffer(video.width(), video.height());
    if (!pixels) {
      report_error(engine, image_error::out_of_memory, false, {ErrorValue(object.source_name)});
      return -1;
    }
    object.pixels = std::move(pixels);
    object.width = video.width();
    object.height = video.height();
  }
  // A frame that does not decode leaves the last good one in place.
  video.show_frame(k, object.pixels.get());
  if (node) mark_changed(node);
  return 0;
}

}  // namespace mv
