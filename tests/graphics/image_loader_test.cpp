// The loader's rules on a stand-in resource reader: name normalisation, the extension search
// order, the skip for a file already shown, reports, and what a failed load leaves behind.
#include <gtest/gtest.h>

#include "support/reports.h"

#include <map>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/errors.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

// A 1 x 1 24-bit BMP of the given colour.
Bytes tiny_bmp(uint8_t b, uint8_t g, uint8_t r) {
  Bytes f = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
  f.resize(54, 0);
  f.insert(f.end(), {b, g, r, 0});
  return f;
}

// A 2 x 1 GIF of two frames.
Bytes tiny_gif() {
  return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x0C, 0x05, 0,  // clear, 1, 1... then end
          ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 1, 0x44, 0,
          ';'};
}

class ImageLoader : public ::testing::Test {
 protected:
  struct Stored {
    Bytes bytes;
    ContentType type;  // as a pack entry stores it; none for loose files
  };

  int read(FileImage& image, std::string_view name) {
    reads.emplace_back(name);
    auto it = files.find(std::string(name));
    if (it == files.end()) return -1;
    if (it->second.type == ContentType::none && it->second.bytes.empty()) return -2;  // damaged entry
    image.data = it->second.bytes;
    image.size = int32_t(image.data.size());
    image.content_type = it->second.type;
    return 0;
  }
  int load(std::string_view name, ImageSearchOrder order = {}) {
    return load_image_with_reader(engine, object, name, order,
                                  [this](FileImage& image, std::string_view n) { return read(image, n); });
  }
  bool reported(uint32_t number) const {
    return test::reported(engine, number);
  }
  uint32_t pixel0() const { return uint32_t(object.pixels[0]) | uint32_t(object.pixels[1]) << 8 | uint32_t(object.pixels[2]) << 16; }

  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  DisplayObject object;
  std::map<std::string, Stored> files;
  std::vector<std::string> reads;
};

TEST_F(ImageLoader, EmptyNameGivesOneOpaqueBlackPixel) {
  files["a.gif"] = {tiny_gif(), ContentType::none};
  ASSERT_EQ(load("a.gif"), 0);
  ASSERT_EQ(object.frame_count, 2);
  ASSERT_EQ(load(""), 0);
  EXPECT_EQ(object.width, 1);
  EXPECT_EQ(object.height, 1);
  EXPECT_EQ(object.pixels[3], 255);
  EXPECT_EQ(pixel0(), 0u);
  EXPECT_EQ(object.has_alpha, 0);
  EXPECT_TRUE(object.source_name.empty());
  EXPECT_EQ(object.source_type, ContentType::none);
  EXPECT_EQ(object.frame_count, 1);
  EXPECT_TRUE(object.gif_frames.empty());
}

TEST_F(ImageLoader, NameWithoutExtensionFollowsTheSearchOrder) {
  files["bg.png"] = {Bytes{1}, ContentType::none};  // not a PNG: found first, then refused
  files["bg.bmp"] = {tiny_bmp(1, 2, 3), ContentType::none};
  ASSERT_EQ(load("BG", {{1, 2, 0, 0, 0}}), 0);
  EXPECT_EQ(reads, (std::vector<std::string>{"bg.bmp"}));
  EXPECT_EQ(object.source_name, "bg.bmp");
  EXPECT_EQ(object.source_type, ContentType::bmp);
  EXPECT_EQ(pixel0(), 0x030201u);

  reads.clear();
  EXPECT_EQ(load("bg", {{0, 7, 2, 1, 0}}), -1);  // bg.png wins and fails to decode
  EXPECT_EQ(reads, (std::vector<std::string>{"bg.png"}));
  EXPECT_TRUE(reported(100200));
  EXPECT_EQ(object.source_name, "bg.bmp");  // the object keeps what it showed
  EXPECT_EQ(pixel0(), 0x030201u);
}

TEST_F(ImageLoader, NothingFoundReportsTheNameAsWritten) {
  EXPECT_EQ(load("Sub/Missing", {{1, 0, 6, 4, 255}}), -1);
  EXPECT_EQ(reads, (std::vector<std::string>{"sub\\missing.bmp", "sub\\missing.gif"}));
  EXPECT_TRUE(reported(100100));

  // pic.psd has no known extension, so the search appends one.
  reads.clear();
  files["pic.psd.png"] = {Bytes{'8', 'B', 'P', 'S'}, ContentType::psd};  // a pack entry stored as PSD
  EXPECT_EQ(load("pic.psd"), -1);
  EXPECT_EQ(reads, (std::vector<std::string>{"pic.psd.bmp", "pic.psd.png"}));
  EXPECT_TRUE(reported(100220));
  EXPECT_TRUE(object.source_name.empty());  // recorded only after a successful decode
}

TEST_F(ImageLoader, SameFileIsReadOnceUntilItsPixelsAreModified) {
  files["a.bmp"] = {tiny_bmp(9, 9, 9), ContentType::none};
  ASSERT_EQ(load("A.BMP"), 0);
  ASSERT_EQ(load("a.bmp"), 0);
  EXPECT_EQ(reads.size(), 1u);
  object.pixels_modified = 1;
  ASSERT_EQ(load("a.bmp"), 0);
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_EQ(object.pixels_modified, 0);
}

TEST_F(ImageLoader, ReaderFailuresAndOverlongNamesFailTheLoad) {
  files["bad.png"] = {Bytes{}, ContentType::none};  // the reader reports it
  EXPECT_EQ(load("bad.png"), -1);
  EXPECT_TRUE(engine.error_report->numbers.empty());

  std::string long_name(300, 'x');
  EXPECT_EQ(load(long_name + ".png"), -1);
  EXPECT_TRUE(reported(100100));
  EXPECT_EQ(reads.size(), 1u);  // never handed to the reader
}

TEST_F(ImageLoader, StillImageAfterAGifDropsItsFrames) {
  files["anim.gif"] = {tiny_gif(), ContentType::gif};
  files["still.bmp"] = {tiny_bmp(0, 0, 0), ContentType::bmp};
  ASSERT_EQ(load("anim.gif"), 0);
  EXPECT_EQ(object.source_type, ContentType::gif);
  EXPECT_EQ(object.width, 2);
  object.frame_index = 1;
  ASSERT_EQ(load("still.bmp"), 0);
  EXPECT_EQ(object.frame_count, 1);
  EXPECT_EQ(object.frame_index, 0);
  EXPECT_TRUE(object.gif_frames.empty());
}

}  // namespace
}  // namespace mv
