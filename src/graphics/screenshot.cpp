// libpng reports errors by longjmp to the setjmp below; nothing with a destructor is created
// between the two, and the write structures are destroyed on every path.
#include "graphics/screenshot.h"

#include <png.h>

#include <csetjmp>
#include <fstream>

#include "graphics/composer.h"
#include "graphics/display_tree.h"
#include "host/engine_records.h"

namespace mv {
namespace {

// libpng write callback: appends each block to the vector passed as the io pointer in
// png_set_write_fn.
void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Output goes to memory, so a flush has nothing to do.
void flush_nothing(png_structp) {}
// Jumps back to the setjmp in encode_png_rows, because libpng requires its error handler not to
// return.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool encode_png_rows(int32_t width, int32_t height, const uint8_t* const* rows, const PngSettings& settings,
                     std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when on_error jumps back, so this branch also frees the structures
  // after any later libpng error. info is null here only when its creation failed.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, write_to_vector, flush_nothing);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, settings.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (settings.all_filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // A negative level keeps libpng's default.
  if (settings.compression_level >= 0) png_set_compression_level(png, settings.compression_level);
  // A gamma of 0 or below writes no gAMA chunk.
  if (settings.gamma > 0) png_set_gAMA(png, info, settings.gamma);
  png_write_info(png, info);
  // With this set, libpng takes the rows in blue, green, red order.
  if (settings.bgr) png_set_bgr(png);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool encode_png(const DisplayObject& o, bool with_alpha, std::vector<uint8_t>& out) {
  if (!o.pixels || o.width < 1 || o.height < 1) return false;
  const size_t w = size_t(o.width), h = size_t(o.height), n = with_alpha ? 4 : 3;
  std::vector<uint8_t> rgb(w * h * n);
  std::vector<png_bytep> rows(h);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = o.pixels.get() + (h - 1 - y) * w * 4;  // rows are stored bottom-up
    uint8_t* dst = rgb.data() + y * w * n;
    for (size_t x = 0; x < w; ++x) {
      // Stored pixels are B, G, R, A, and the output is R, G, B, then A, top row first. Example:
      // stored 10 20 30 255 becomes 30 20 10 255 with alpha.
      dst[x * n + 0] = src[x * 4 + 2];
      dst[x * n + 1] = src[x * 4 + 1];
      dst[x * n + 2] = src[x * 4 + 0];
      if (with_alpha) dst[x * n + 3] = src[x * 4 + 3];
    }
    rows[y] = dst;
  }
  // The write callback appends, so earlier contents are removed first.
  out.clear();
  PngSettings settings;
  settings.colour_type = with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
  return encode_png_rows(o.width, o.height, rows.data(), settings, out);
}

bool encode_screen_png(Engine& engine, std::vector<uint8_t>& out) {
  DisplayObject* screen = display_state(engine).screens[0];
  if (screen && screen->pixels) {
    // A changed screen is composed first, so the picture matches what would be shown. A failed
    // compose fails the encode.
    if (screen->changed && compose_object(engine, *screen, 0) != 0) return false;
    return encode_png_rgb(*screen, out);
  }
  // No screen object: the window shows black.
  DisplayObject black;
  const DisplayObject* root = display_object_of(object_trees(engine).display.get());
  // The black picture takes the display tree root's size, at least 1 x 1.
  int32_t w = root && root->width > 0 ? root->width : 1, h = root && root->height > 0 ? root->height : 1;
  if (!allocate_pixels(black, w, h)) return false;
  std::fill_n(black.pixels.get(), size_t(w) * size_t(h) * 4, uint8_t(0));
  return encode_png_rgb(black, out);
}

int write_screenshot_png(Engine& engine, const std::string& path) {
  std::vector<uint8_t> png;
  if (!encode_screen_png(engine, png)) return -1;
  // An existing file is truncated before writing.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return -1;
  f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // A failed or short write gives -1, after the file has already been truncated.
  return f.good() ? 0 : -1;
}

}  // namespace mv
