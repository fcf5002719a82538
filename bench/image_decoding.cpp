// Decoding a 1280 x 720 PNG and JPEG into a display object, against the libraries' own decode
// of the same bytes to RGBA. Both files are made at start-up from generated pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "graphics/image_decoding.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A picture with smooth gradients, edges and some noise, like a game background.
std::vector<uint8_t> make_rgb() {
  // Tightly packed RGB, 3 bytes per pixel with no row padding.
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Linear congruential noise. Its top 4 bits give n in 0..15.
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
      int n = int(noise >> 28);
      // Red ramps left to right from 0 to 254 (1279 * 255 / 1280 = 254), plus noise, wrapping at
      // 256.
      p[0] = uint8_t((x * 255 / kWidth + n) & 255);
      // Green ramps top to bottom. Every other 64-column band is XORed with 40, then n / 2 (up to
      // 7) is added.
      p[1] = uint8_t(((y * 255 / kHeight) ^ ((x / 64) % 2 ? 40 : 0)) + n / 2);
      // Blue alternates between 60 and 200 along diagonal bands 8 wide in x + y, plus noise.
      p[2] = uint8_t(((x + y) / 8 % 2 ? 200 : 60) + n);
    }
  return rgb;
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here, which turns them into an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encode");
  // The captureless lambda converts to the C callback pointer. The output vector is reached
  // through the io pointer, and no flush function is given.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgb[size_t(y) * kWidth * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  // libjpeg allocates mem and grows it while compressing. It is copied out before destroy and
  // freed with free afterwards.
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // next_scanline advances by one with each row jpeg_write_scanlines accepts.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(cinfo.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(mem, mem + mem_size);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  return out;
}

const std::vector<uint8_t>& png_file() {
  // Encoded once on first use. Each benchmark fetches its file before the timed loop, so encoding
  // is never timed.
  static const std::vector<uint8_t> file = encode_png(make_rgb());
  return file;
}
const std::vector<uint8_t>& jpeg_file() {
  static const std::vector<uint8_t> file = encode_jpeg(make_rgb());
  return file;
}

// Into an image object, as the loader does after reading the file.
void BM_EnginePngIntoObject(benchmark::State& state) {
  const auto& file = png_file();
  // Reused across iterations, so each adopt replaces the pixels of the previous one.
  mv::DisplayObject object;
  for (auto _ : state) {
    mv::DecodedImage image;
    if (mv::decode_png(file.data(), file.size(), image) != 0) state.SkipWithError("decode failed");
    mv::adopt_decoded_image(object, std::move(image));
    benchmark::DoNotOptimize(object.pixels.get());
  }
}

void BM_EnginePngIntoObject_Baseline_LibpngRgba(benchmark::State& state) {
  const auto& file = png_file();
  for (auto _ : state) {
    // A read cursor over the in-memory file. The callback copies the requested bytes and advances,
    // and raises a libpng error on reading past the end.
    struct Input {
      const uint8_t* p;
      size_t left;
    } in{file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      // Leaves the timed loop after libpng has jumped back here.
      break;
    }
    png_set_read_fn(png, &in, [](png_structp p, png_bytep d, png_size_t n) {
      auto* i = static_cast<Input*>(png_get_io_ptr(p));
      if (n > i->left) png_error(p, "eof");
      std::memcpy(d, i->p, n);
      i->p += n;
      i->left -= n;
    });
    png_read_info(png, info);
    // Expand turns palette and low-bit-depth data into 8-bit channels. The filler then adds an
    // opaque alpha after RGB, giving 4 bytes per pixel.
    png_set_expand(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Must run after the transforms are set and before reading, so libpng applies them to the
    // rows.
    png_read_update_info(png, info);
    // The buffer and row table are allocated inside the timed loop.
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[size_t(kWidth) * kHeight * 4]);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = rgba.get() + size_t(y) * kWidth * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(rgba.get());
  }
}

void BM_EngineJpegIntoObject(benchmark::State& state) {
  const auto& file = jpeg_file();
  mv::DisplayObject object;
  for (auto _ : state) {
    mv::DecodedImage image;
    if (mv::decode_jpeg(file.data(), file.size(), image) != 0) state.SkipWithError("decode failed");
    mv::adopt_decoded_image(object, std::move(image));
    benchmark::DoNotOptimize(object.pixels.get());
  }
}

void BM_EngineJpegIntoObject_Baseline_LibjpegRgba(benchmark::State& state) {
  const auto& file = jpeg_file();
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // JCS_EXT_RGBA is a libjpeg-turbo extension that writes 4-byte RGBA rows directly.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    std::unique_ptr<uint8_t[]> rgba(new uint8_t[size_t(kWidth) * kHeight * 4]);
    // output_scanline advances as rows are read, so this loop fills every row in order.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = rgba.get() + size_t(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(rgba.get());
  }
}

// Registration order sets the report order: each engine decode is followed by its library
// baseline.
BENCHMARK(BM_EnginePngIntoObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePngIntoObject_Baseline_LibpngRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineJpegIntoObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineJpegIntoObject_Baseline_LibjpegRgba)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
