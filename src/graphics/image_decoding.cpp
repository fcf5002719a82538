/*
 * Loads image data into display objects. A decoder chosen by content type fills a DecodedImage,
 * and adopt_decoded_image then moves its buffer, size and GIF frames into the object. Also sets up
 * buffers, refuses PSD files after reading their size, and normalises resource names and maps
 * their extensions.
 */
#include "graphics/image_decoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/cp932.h"
#include "graphics/gif_frame.h"
#include "platform/video_decoder.h"
#include "resource/file_access.h"

namespace mv {

uint32_t DecodedImage::allocate(int64_t w, int64_t h) {
  // The old buffer is dropped first, so a failed size check or allocation leaves pixels empty
  // while width and height may already hold the new size.
  pixels.reset();
  if (pixel_buffer_bytes(w, h) == 0) return image_error::too_large;
  width = int32_t(w);
  height = int32_t(h);
  pixels = new_pixel_buffer(width, height);
  return pixels ? 0 : image_error::out_of_memory;
}

uint32_t refuse_psd(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
  auto be32 = [&](size_t at) -> uint32_t {
    // A header too short for the field reads as 0, so a 20-byte file gives height from bytes 14–17
    // but width 0.
    if (size < at + 4) return 0;
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
  };
  height = be32(14);
  width = be32(18);
  return image_error::psd_refused;
}

uint32_t decode_image(ContentType type, const uint8_t* data, size_t size, DecodedImage& out) {
  switch (type) {
    case ContentType::bmp: return decode_bmp(data, size, out);
    case ContentType::png: return decode_png(data, size, out);
    case ContentType::jpeg: return decode_jpeg(data, size, out);
    case ContentType::gif: return decode_gif(data, size, out);
    case ContentType::psd: {
      uint32_t w, h;
      // The PSD size is read and thrown away here; only the refusal number is returned.
      return refuse_psd(data, size, w, h);
    }
    default: return image_error::unknown_type;
  }
}

void adopt_decoded_image(DisplayObject& object, DecodedImage&& image) {
  object.width = image.width;
  object.height = image.height;
  object.pixels = std::move(image.pixels);
  object.has_alpha = image.has_alpha;
  object.bit_depth = 32;
  // A new image always starts at frame 0, and any video the object held is dropped.
  object.frame_index = 0;
  object.video.reset();
  // A single-frame image without a GIF frame table releases the frames the object held; otherwise
  // the table and count replace them.
  if (image.gif_frames.empty() && image.frame_count == 1) {
    release_gif_frames(object);
  } else {
    object.gif_frames = std::move(image.gif_frames);
    object.frame_count = image.frame_count;
  }
}

std::string normalize_image_name(std::string_view name) {
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  std::vector<std::string_view> parts;
  bool trailing_separator = false;
  for_each_component(name, [&](std::string_view part) {
    // This ends true only when the last component is empty, so a name ending in a separator keeps
    // one trailing '\'.
    trailing_separator = part.empty();
    if (part.empty() || part == ".") return;
    if (part == "..") {
      // A ".." with nothing before it is dropped, so "../a.png" becomes "a.png".
      if (!parts.empty()) parts.pop_back();
      return;
    }
    parts.push_back(part);
  });
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  if (trailing_separator && !out.empty()) out += '\\';
  // Example: "Dir/./x/../Pic.PNG" keeps "Dir" and "Pic.PNG" and yields "dir\pic.png".
  lower_ascii_in_place(out);
  return out;
}

namespace {

struct KnownExtension {
  const char* text;
  ContentType type;
};
constexpr KnownExtension kKnownExtensions[] = {
    {".bmp", ContentType::bmp}, {".png", ContentType::png}, {".jpg", ContentType::jpeg},
    {".jpeg", ContentType::jpeg}, {".jpe", ContentType::jpeg}, {".gif", ContentType::gif},
    {".avi", ContentType::avi},
};

}  // namespace

ContentType image_type_from_name(std::string_view name) {
  for (const auto& e : kKnownExtensions)
    if (has_extension(name, e.text)) return e.type;
  return ContentType::none;
}

}  // namespace mv
