// The picture files of the file command: the bitmap byte for byte, the PNG read back by libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>

#include "graphics/display_object.h"
#include "services/image_file_writer.h"

namespace mv {
namespace {

// 3 x 2 pixels, every byte distinct, alpha too. Buffer rows bottom-up: the bottom row first.
std::unique_ptr<DisplayObject> three_by_two() {
  // Allocation must succeed for a 3 x 2 object, which gives a buffer of 24 bytes, 4 per pixel.
  auto o = std::make_unique<DisplayObject>();
  EXPECT_TRUE(allocate_pixels(*o, 3, 2));
  // The values run from 0x10 to 0x27 with none repeated, so any swapped, dropped or moved byte
  // changes the output.
  for (int i = 0; i < 24; ++i) o->pixels[size_t(i)] = uint8_t(0x10 + i);
  return o;
}

TEST(ImageFileWriter, BitmapIsTheHeaderAndTheBufferUnchanged) {
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(encode_object_bmp(*three_by_two(), bmp));
  // The header is 54 bytes: a 14-byte file header, then a 40-byte info header. The 24 zero bytes
  // are the info header's remaining fields, so no compression and no palette. A positive height of
  // 2 marks the rows as bottom-up, which matches the buffer.
  std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,      // file header: size 54 + 24, offset 54
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0,  // info: 40 bytes, 3 x 2, 1 plane, 32 bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The pixels follow in the buffer's own order, with no row flip and no channel swap.
  for (int i = 0; i < 24; ++i) expected.push_back(uint8_t(0x10 + i));
  EXPECT_EQ(bmp, expected);
}

// The defaults (colour type -1, gamma 0, size 0) are also what `decode` returns after a libpng
// error, so a failed decode fails every check.
struct DecodedPng {
  int colour_type = -1;
  png_uint_32 gamma = 0;
  png_uint_32 width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// Decodes a PNG held in memory. A read callback feeds the bytes to libpng, and any libpng error
// jumps back to the setjmp below.
DecodedPng decode(const std::vector<uint8_t>& bytes) {
  DecodedPng d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Remembers how far the callback has read.
  struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
  } source{&bytes};
  // The lambda captures nothing, so it converts to the plain function pointer libpng needs.
  // `png_error` jumps to the setjmp and does not return, so the memcpy never reads past the end.
  png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > s->bytes->size()) png_error(p, "short");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
  });
  // This must be set before the first read call, because every libpng error lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.colour_type = png_get_color_type(png, info);
  png_fixed_point gamma = 0;
  // The value is kept only if a gAMA chunk exists; otherwise gamma stays 0.
  if (png_get_gAMA_fixed(png, info, &gamma)) d.gamma = png_uint_32(gamma);
  // No transforms are set, so the rows arrive as stored. Four bytes per pixel fits the 8-bit RGBA
  // image the test expects.
  d.rgba.resize(size_t(d.width) * d.height * 4);
  std::vector<png_bytep> rows(d.height);
  // Row y points at byte y × width × 4. PNG stores the top row first, so rgba is filled top-down.
  for (png_uint_32 y = 0; y < d.height; ++y) rows[y] = d.rgba.data() + size_t(y) * d.width * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

TEST(ImageFileWriter, PngIsRgbaTopRowFirstWithGamma) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encode_object_png(*three_by_two(), bytes));
  DecodedPng d = decode(bytes);
  EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
  // gAMA holds the gamma times 100000, so 45455 stands for 0.45455.
  EXPECT_EQ(d.gamma, 45455u);
  ASSERT_EQ(d.width, 3u);
  ASSERT_EQ(d.height, 2u);
  // The top row is the buffer's second row (bytes 12 ... 23); blue and red change places.
  std::vector<uint8_t> expected;
  // Buffer row 1 comes first because the buffer is stored bottom-up.
  for (int row : {1, 0})
    for (int x = 0; x < 3; ++x) {
      // p is the first byte of pixel x in buffer row `row`. For example, row 1, x 2 gives 0x10 +
      // 12 + 8 = 0x24. The bytes 0x24, 0x25, 0x26, 0x27 are expected as 0x26, 0x25, 0x24, 0x27.
      const int p = 0x10 + row * 12 + x * 4;
      expected.insert(expected.end(), {uint8_t(p + 2), uint8_t(p + 1), uint8_t(p), uint8_t(p + 3)});
    }
  EXPECT_EQ(d.rgba, expected);
}

// A default object has no pixels, so both encoders report failure.
TEST(ImageFileWriter, AnObjectWithoutPixelsGivesNoFile) {
  DisplayObject empty;
  std::vector<uint8_t> out;
  EXPECT_FALSE(encode_object_bmp(empty, out));
  EXPECT_FALSE(encode_object_png(empty, out));
}

}  // namespace
}  // namespace mv
