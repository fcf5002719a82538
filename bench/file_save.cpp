// Saving a 1280 x 720 object's picture with the file command's writer, beside its yardsticks in
// the same run: a bare libpng write of the same picture with the same settings (PNG), and the
// same bytes written to a temporary file and renamed by plain calls (BMP). The writer puts its
// file on the device before the rename, so both yardsticks flush theirs too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/display_object.h"
#include "host/engine.h"
#include "services/file_commands.h"
#include "services/image_file_writer.h"

namespace {

struct Setup {
  std::string folder;
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs{false};
  std::unique_ptr<mv::DiskFileSystem> files;
  std::unique_ptr<mv::Engine> engine;
  mv::DisplayObject picture;
};

Setup& setup() {
  static Setup* s = [] {
    auto* s = new Setup;
    char pattern[] = "/tmp/mv-bench-file-save-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    s->folder = pattern;
    s->files = std::make_unique<mv::DiskFileSystem>(s->folder);
    s->engine = std::make_unique<mv::Engine>(mv::PlatformServices{&s->clock, &s->dialogs, s->files.get()});
    // Smooth shading with a faint regular texture, like a drawn background.
    if (!mv::allocate_pixels(s->picture, 1280, 720)) std::abort();
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        uint8_t* p = s->picture.pixel_at(x, y);
        const int texture = ((x / 4 + y / 4) & 1) * 3 + ((x * 7 + y * 13) % 61 == 0 ? 1 : 0);
        p[0] = uint8_t(x / 5 + texture), p[1] = uint8_t(y / 3), p[2] = uint8_t((x + y) / 8), p[3] = uint8_t(255 - y / 4);
      }
    return s;
  }();
  return *s;
}

void BM_SavePng(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state)
    if (mv::write_object_image(*s.engine, s.picture, "shot", false) != 0) state.SkipWithError("save failed");
}
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

void BM_BareLibpng(benchmark::State& state) {
  Setup& s = setup();
  const mv::DisplayObject& o = s.picture;
  const std::string path = s.folder + "/bare.png";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_init_io(png, f);
    png_set_IHDR(png, info, 1280, 720, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, 9);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < 720; ++y) png_write_row(png, o.pixels.get() + size_t(719 - y) * o.stride());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // To the device, as the writer's file goes.
    if (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0) std::abort();
    std::fclose(f);
  }
}
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);

void BM_SaveBmp(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state)
    if (mv::write_object_image(*s.engine, s.picture, "shot", true) != 0) state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveBmp)->Unit(benchmark::kMillisecond);

void BM_PlainWriteAndRename(benchmark::State& state) {
  Setup& s = setup();
  std::vector<uint8_t> bytes;
  if (!mv::encode_object_bmp(s.picture, bytes)) std::abort();
  const std::string path = s.folder + "/plain.bmp", temp = path + ".tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) std::abort();
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) std::abort();
  }
}
BENCHMARK(BM_PlainWriteAndRename)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
