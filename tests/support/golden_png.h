#pragma once
// Comparing a picture with a golden PNG kept in the source tree, pixel for pixel (colour only).
// MV_UPDATE_GOLDEN=1 writes the picture as the new golden one instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"

namespace mv::test {

inline void check_golden_png(const std::vector<uint8_t>& png, const std::string& path, const std::string& name) {
  if (std::getenv("MV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path << " is missing; run with MV_UPDATE_GOLDEN=1 to write it";
  std::vector<uint8_t> stored((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  DecodedImage want, got;
  ASSERT_EQ(decode_png(stored.data(), stored.size(), want), 0u);
  ASSERT_EQ(decode_png(png.data(), png.size(), got), 0u);
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  int differing = 0;
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x)
      if (std::memcmp(want.row_from_top(y) + x * 4, got.row_from_top(y) + x * 4, 3) != 0 && ++differing <= 3)
        ADD_FAILURE() << name << ": pixel " << x << "," << y << " differs";
  EXPECT_EQ(differing, 0) << name;
}

}  // namespace mv::test
