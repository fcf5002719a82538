// PNG files through libpng: every colour type and depth is turned into 8-bit blue, green, red,
// alpha rows written straight into the bottom-up buffer. libpng reports errors by longjmp to
// the setjmp below; nothing with a destructor lives between the two, and the read structures
// are destroyed on every path.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "graphics/image_decoding.h"

namespace mv {

namespace {

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void read_from_memory(png_structp png, png_bytep dest, png_size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->pos) png_error(png, "read past the end of the file");
  std::memcpy(dest, in->data + in->pos, length);
  in->pos += length;
}

// Errors end the decode through the jump buffer; neither errors nor warnings are printed.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Everything after the read structures exist; returns 0 or an error number, or longjmps.
uint32_t read_png(png_structp png, png_infop info, DecodedImage& out,
                  std::vector<png_bytep>& rows) {
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > uint32_t(kMaxObjectSide) || height > uint32_t(kMaxObjectSide)) return image_error::too_large;

  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE || (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) ||
      png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_expand(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (colour_type != PNG_COLOR_TYPE_GRAY_ALPHA && colour_type != PNG_COLOR_TYPE_RGB_ALPHA)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  double file_gamma = 0;
  if (png_get_gAMA(png, info, &file_gamma)) png_set_gamma(png, 2.2, file_gamma);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) return image_error::png_failed;

  if (uint32_t err = out.allocate(width, height)) return err;
  out.has_alpha = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
  rows.resize(height);
  for (png_uint_32 j = 0; j < height; ++j) rows[j] = out.row_from_top(int32_t(j));
  png_read_image(png, rows.data());
  return 0;
}

}  // namespace

uint32_t decode_png(const uint8_t* data, size_t size, DecodedImage& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return image_error::png_failed;
  png_infop info = png_create_info_struct(png);
  png_infop end_info = info ? png_create_info_struct(png) : nullptr;
  if (!end_info) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return image_error::png_failed;
  }
  MemoryInput input{data, size, 0};
  png_set_read_fn(png, &input, read_from_memory);
  // The size limit is checked after the header is read, so give libpng no lower one of its own.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);

  std::vector<png_bytep> rows;
  volatile uint32_t result = image_error::png_failed;
  if (setjmp(png_jmpbuf(png)) == 0) result = read_png(png, info, out, rows);
  // Once every row is in, a damaged or missing ending (chunks after the image data, IEND)
  // costs nothing that is shown, so it does not fail the load.
  if (result == 0 && setjmp(png_jmpbuf(png)) == 0) png_read_end(png, end_info);
  png_destroy_read_struct(&png, &info, &end_info);
  if (result != 0) out.pixels.reset();
  return result;
}

}  // namespace mv
