// Any bytes appended to a minimal executable image, as a trailer with its preview: reading the
// trailer and decoding the preview must refuse or succeed without reading outside the file, and
// a decoded preview must hold its stated pixels.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/screen_saver.h"

using namespace mv;

namespace {

// A 64-bit ELF header with no program or section headers: the image is its 64 bytes.
std::string elf_header() {
  std::string h(64, '\0');
  h[0] = 0x7F;
  h[1] = 'E';
  h[2] = 'L';
  h[3] = 'F';
  h[4] = 2;
  h[5] = 1;
  h[6] = 1;
  return h;
}

void check(const std::optional<PreviewPicture>& p) {
  if (!p) return;
  if (p->width < 1 || p->height < 1 || p->rgb.size() != size_t(p->width) * size_t(p->height) * 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(decode_preview(data, size));
  static const std::string path = "/tmp/fuzz_exe_preview-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::string image = elf_header();
  std::fwrite(image.data(), 1, image.size(), f);
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  check(read_preview(path));
  return 0;
}
