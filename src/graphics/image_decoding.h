#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/display_object.h"
#include "graphics/image_search_order.h"
#include "resource/file_access.h"

namespace mv {

class Engine;

// Error numbers of image loading.
namespace image_error {
constexpr uint32_t out_of_memory = 100010;
constexpr uint32_t unknown_type = 100030;
constexpr uint32_t not_bmp = 100070;
constexpr uint32_t bad_bmp_offset = 100080;
constexpr uint32_t bmp_compression = 100090;
constexpr uint32_t too_large = 100091;
constexpr uint32_t not_found = 100100;
constexpr uint32_t png_failed = 100200;
constexpr uint32_t jpeg_failed = 100210;
constexpr uint32_t gif_failed = 100215;
constexpr uint32_t video_failed = 100216;
constexpr uint32_t psd_refused = 100220;
constexpr uint32_t header_memory = 104030;
}  // namespace image_error

// What a decoder produces; an object takes it over only when decoding succeeded, so a failed
// load leaves the object as it was.
struct DecodedImage {
  int32_t width = 0, height = 0;
  uint8_t has_alpha = 0;
  PixelBuffer pixels;  // bottom-up BGRA, width * height * 4 + 4 bytes
  GifFrameTable gif_frames;           // GIF only
  int32_t frame_count = 1;

  // Sets the size and allocates the buffer; the error number on failure, else 0.
  uint32_t allocate(int64_t w, int64_t h);
  uint8_t* row_from_top(int32_t y) { return pixels.get() + size_t(height - 1 - y) * size_t(width) * 4; }
};

// Decoders: the whole file in memory in, 0 or the error number to report out.
uint32_t decode_bmp(const uint8_t* data, size_t size, DecodedImage& out);
uint32_t decode_png(const uint8_t* data, size_t size, DecodedImage& out);
uint32_t decode_jpeg(const uint8_t* data, size_t size, DecodedImage& out);
// GIF: reads every frame into out.gif_frames and sizes the buffer to the logical screen; the
// buffer is cleared to transparent black and frame 0 is drawn when the object takes it over.
uint32_t decode_gif(const uint8_t* data, size_t size, DecodedImage& out);
// PSD files are recognised but not shown: reads the size from the header (0 where the header
// is too short) and returns the refusal number.
uint32_t refuse_psd(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// Decodes by content type; GIF frame 0 is drawn. 0 or the error number.
uint32_t decode_image(ContentType type, const uint8_t* data, size_t size, DecodedImage& out);

// Moves a decoded image into the object: size, buffer, alpha flag and GIF frames. A still
// image drops any GIF frames the object held; a GIF gets frame 0 drawn over a transparent buffer.
void adopt_decoded_image(DisplayObject& object, DecodedImage&& image);

// Draws GIF frame k of the object over its current pixels (the disposal method is not
// applied; the part of the frame outside the object is clipped). Nothing when k has no frame.
void draw_gif_frame(DisplayObject& object, int32_t k);

// Turns a script's file name into a resource name: '.' and '..' components resolved, ASCII
// lower-cased outside double-byte characters, '/' turned into '\'.
std::string normalize_image_name(std::string_view name);
// The content type an image name's extension stands for (none when it has no known one).
ContentType image_type_from_name(std::string_view name);

// Loads the named image into an image object (reports its failures), searching names without
// a known extension in the engine's configured order. 0 or -1. A failed load leaves the
// object's pixels, size and source name as they were.
int load_image_into_object(Engine& engine, DisplayObject& object, std::string_view name);

// Reads one resource by its normalised name: 0 found, -1 not found, other negative values for
// failures the reader has reported itself.
using ImageFileReader = std::function<int(FileImage& image, std::string_view name)>;
// The same loader with the reader given.
int load_image_with_reader(Engine& engine, DisplayObject& object, std::string_view name,
                           const ImageSearchOrder& order, const ImageFileReader& read);

}  // namespace mv
