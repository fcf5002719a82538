#pragma once
#include <array>
#include <cstdint>

namespace mv {

// The extension search order of the configuration, tried for image names without a known
// extension: codes 1 .bmp, 2 .png, 3 .jpg, 4 .gif, 5 .avi; other codes are skipped entries.
struct ImageSearchOrder {
  std::array<uint8_t, 5> codes{1, 2, 3, 4, 5};
};

}  // namespace mv
