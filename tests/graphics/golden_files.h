#pragma once
// The pictures golden tests compare with, kept in tests/graphics/golden/. MV_UPDATE_GOLDEN=1
// writes them anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mv::test {

inline std::string golden_path(const std::string& name) {
  return std::string(MV_SOURCE_ROOT) + "/tests/graphics/golden/" + name + ".png";
}

// With MV_UPDATE_GOLDEN set, stores png as the golden picture and returns false (nothing to
// compare); otherwise reads the stored picture into `stored` (empty when it is missing, with a
// test failure) and returns true.
inline bool read_or_update_golden(const std::string& name, const std::vector<uint8_t>& png,
                                  std::vector<uint8_t>& stored) {
  if (std::getenv("MV_UPDATE_GOLDEN")) {
    std::ofstream(golden_path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return false;
  }
  std::ifstream f(golden_path(name), std::ios::binary);
  EXPECT_TRUE(f) << golden_path(name) << " is missing; run with MV_UPDATE_GOLDEN=1 to write it";
  stored.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace mv::test
