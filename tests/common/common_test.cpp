#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "common/cp932.h"
#include "common/crc32.h"
#include "common/le_reader.h"

namespace mv {
namespace {

TEST(Crc32, MatchesZlibOnRandomDataAndSplits) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> data(rng() % 3000);
    for (auto& b : data) b = uint8_t(rng());
    uint32_t expect = uint32_t(::crc32(0, data.data(), uInt(data.size())));
    EXPECT_EQ(mv::crc32(0, data.data(), data.size()), expect);
    size_t cut = data.empty() ? 0 : rng() % data.size();
    uint32_t part = mv::crc32(0, data.data(), cut);
    EXPECT_EQ(mv::crc32(part, data.data() + cut, data.size() - cut), expect);
  }
  EXPECT_EQ(mv::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(mv::crc32(""), 0u);
}

TEST(LeReader, ReadsFieldsAndRefusesToRunPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 0, 'c'};
  LeReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.u16(), 0x0201);
  EXPECT_EQ(r.u16(), 0x0403);
  EXPECT_EQ(r.i32(), -1);
  EXPECT_EQ(r.cstring(), "ab");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.cstring(), "");  // "c" has no terminator inside the buffer
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u32(), 0u);  // stays failed

  LeReader s(bytes, 3);
  EXPECT_EQ(s.u32(), 0u);
  EXPECT_FALSE(s.ok());
  LeReader t(bytes, 4);
  EXPECT_EQ(t.bytes(SIZE_MAX), nullptr);  // a huge length never wraps
  EXPECT_FALSE(t.ok());
  LeReader u(bytes, 4, 5);  // start past the end
  EXPECT_FALSE(u.ok());
}

TEST(Cp932, StepsOverDoubleByteCharacters) {
  // "ソ" is 0x83 0x5C: its trail byte is a backslash and must not split the name.
  std::string name = "mvbin\\\x83\x5C" "A\\Pic.BMP";
  std::vector<std::string> parts;
  for_each_component(name, [&](std::string_view c) { parts.emplace_back(c); });
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], "\x83\x5C" "A");
  EXPECT_EQ(lower_ascii(name), "mvbin\\\x83\x5C" "a\\pic.bmp");
  // A trail byte in A..Z is not a letter: 0x82 0x41 stays as it is.
  EXPECT_EQ(lower_ascii("\x82\x41Z"), "\x82\x41z");
  EXPECT_EQ(count_chars("a\x82\xA0" "b"), 3u);
  EXPECT_EQ(count_chars("a\x82"), 2u);  // lead byte at the very end
  EXPECT_TRUE(names_equal_ci("MVBIN/MVT.mbn", "mvbin\\mvt.MBN"));
  EXPECT_FALSE(names_equal_ci("\x82\x41", "\x82\x61"));
}

}  // namespace
}  // namespace mv
