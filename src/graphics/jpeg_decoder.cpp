// JPEG files through libjpeg: colour files come out as RGB, greyscale files as one component;
// both are written as blue, green, red, alpha 255 into the bottom-up buffer. Library errors
// longjmp back here and the decompression object is destroyed on every path; warnings (a cut
// file, bad entropy data) are silent and the decode completes with what the library made of it.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>

#include "graphics/image_decoding.h"

namespace mv {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void on_output_message(j_common_ptr) {}

// A damaged progressive file can hold any number of scans; a real one has a few dozen.
constexpr int kMaxScans = 1000;
void limit_scans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    on_error_exit(cinfo);
  }
}

// Everything after the decompression object exists; returns 0 or an error number, or longjmps.
uint32_t read_jpeg(jpeg_decompress_struct& cinfo, const uint8_t* data, size_t size, DecodedImage& out) {
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Checked before decompression starts, so a huge frame header allocates nothing.
  if (cinfo.image_width > uint32_t(kMaxObjectSide) || cinfo.image_height > uint32_t(kMaxObjectSide))
    return image_error::too_large;
  // Colour and greyscale both come out as blue, green, red, alpha 255 straight from the
  // library's colour converter; any other colour space stays as it is and is refused below.
  if (cinfo.out_color_space == JCS_RGB || cinfo.out_color_space == JCS_GRAYSCALE)
    cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4 || cinfo.out_color_space != JCS_EXT_BGRA) return image_error::jpeg_failed;
  if (uint32_t err = out.allocate(cinfo.output_width, cinfo.output_height)) return err;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.row_from_top(int32_t(cinfo.output_scanline));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return image_error::jpeg_failed;
  }
  jpeg_finish_decompress(&cinfo);
  return 0;
}

}  // namespace

uint32_t decode_jpeg(const uint8_t* data, size_t size, DecodedImage& out) {
  if (size == 0) return image_error::jpeg_failed;
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error_exit;
  errors.base.output_message = on_output_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limit_scans;

  volatile uint32_t result = image_error::jpeg_failed;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    result = read_jpeg(cinfo, data, size, out);
  }
  jpeg_destroy_decompress(&cinfo);
  if (result != 0) out.pixels.reset();
  return result;
}

}  // namespace mv
