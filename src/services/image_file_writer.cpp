/*
 * Turns a display object's pixel buffer into the bytes of a bitmap file or a PNG file, written
 * into a caller's vector. Both encoders first check that the object has pixels and a positive
 * width and height, then clear the output. The bitmap path writes a 54-byte little-endian header
 * and appends the buffer as stored. The PNG path collects one pointer per row, top row first, and
 * hands them to encode_png_rows.
 */
#include "services/image_file_writer.h"

#include "graphics/display_object.h"
#include "graphics/screenshot.h"

namespace mv {
namespace {

// Writes little-endian, as the bitmap header fields are stored: the low byte goes first, so 54 is
// written as the bytes 0x36 0x00.
void put_u16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

bool has_picture(const DisplayObject& o) { return o.pixels && o.width > 0 && o.height > 0; }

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
  std::vector<const uint8_t*> rows(size_t(o.height));
  // The buffer's rows are stored bottom-up, so picture row y comes from buffer row height - 1 - y.
  // With a height of 3, picture row 0 points at buffer row 2, which starts 2 * stride bytes in.
  for (int32_t y = 0; y < o.height; ++y) rows[size_t(y)] = o.pixels.get() + size_t(o.height - 1 - y) * o.stride();
  PngSettings settings;
  settings.colour_type = 6;
  settings.compression_level = 9;
  settings.all_filters = true;
  settings.gamma = 1.0 / 2.2;
  settings.bgr = true;
  if (encode_png_rows(o.width, o.height, rows.data(), settings, out)) return true;
  // A failed encode leaves no partial file in `out`.
  out.clear();
  return false;
}

}  // namespace mv
