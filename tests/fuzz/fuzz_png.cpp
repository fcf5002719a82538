// Any bytes through the PNG decoder: it must refuse or decode them without touching memory
// outside its buffers, and a decoded image must have a buffer of its stated size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/image_decoding.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedImage image;
  uint32_t err = decode_png(data, size, image);
  if (err == 0) {
    if (!image.pixels || image.width < 1 || image.height < 1) std::abort();
    // Touch the first and last pixel so a short buffer shows.
    volatile uint8_t sum = image.pixels[0];
    sum = sum + image.pixels[size_t(image.width) * image.height * 4 - 1];
  }
  return 0;
}
