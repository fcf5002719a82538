#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace mv {

// One image of a GIF file as read: its rectangle on the logical screen, the graphic control
// values in force when it was read, the palette in force then, and its colour indices (rows
// top to bottom, width * height bytes).
struct GifFrame {
  int32_t left = 0, top = 0;
  int32_t width = 0, height = 0;
  int32_t disposal = 0;
  int32_t transparent = 0;
  int32_t delay = 0;  // hundredths of a second
  int32_t transparent_index = 0;
  int32_t loop_count = 1;
  std::array<uint8_t, 256 * 3> palette{};  // red, green, blue per index
  std::vector<uint8_t> indices;
};

}  // namespace mv
