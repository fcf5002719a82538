#include "services/image_file_writer.h"

#include <png.h>

#include <csetjmp>

#include "graphics/display_object.h"

namespace mv {
namespace {

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush_nothing(png_structp) {}
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool has_picture(const DisplayObject& o) { return o.pixels && o.width > 0 && o.height > 0; }

// Apart from the caller, so that nothing the error jump skips lives in this frame.
bool write_png(const DisplayObject& o, png_bytep* rows, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, append_to_vector, flush_nothing);
  png_set_IHDR(png, info, png_uint_32(o.width), png_uint_32(o.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, 9);
  png_set_gAMA(png, info, 1.0 / 2.2);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_object_bmp(const DisplayObject& o, std::vector<uint8_t>& out) {
  if (!has_picture(o)) return false;
  const size_t data_size = size_t(o.width) * size_t(o.height) * 4;
  uint8_t h[54] = {'B', 'M'};
  put_u32(h + 2, uint32_t(54 + data_size));
  put_u32(h + 10, 54);
  put_u32(h + 14, 40);
  put_u32(h + 18, uint32_t(o.width));
  put_u32(h + 22, uint32_t(o.height));
  put_u16(h + 26, 1);
  put_u16(h + 28, 32);
  // Appended rather than zero-filled and overwritten: the pixels are written once.
  out.clear();
  out.reserve(54 + data_size);
  out.insert(out.end(), h, h + 54);
  out.insert(out.end(), o.pixels.get(), o.pixels.get() + data_size);
  return true;
}

bool encode_object_png(const DisplayObject& o, std::vector<uint8_t>& out) {
  if (!has_picture(o)) return false;
  out.clear();
  // Level 9 rarely gains more than half; one growth at most for most pictures.
  out.reserve(size_t(o.width) * size_t(o.height) * 2 + 1024);
  std::vector<png_bytep> rows(size_t(o.height));
  for (int32_t y = 0; y < o.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(o.pixels.get() + size_t(o.height - 1 - y) * o.stride());
  if (write_png(o, rows.data(), out)) return true;
  out.clear();
  return false;
}

}  // namespace mv
