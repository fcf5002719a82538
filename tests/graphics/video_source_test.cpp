// Video sources of image objects through the engine's loader: AVI files from pack archives
// (stored entries read in place, deflated ones inflated), the decoder's failures as error
// numbers, a frame that does not decode, a size changed by an effect, and a later load.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/display_tree.h"
#include "graphics/image_decoding.h"
#include "graphics/video_source.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/video_decoder.h"
#include "resource/pack_archive.h"
#include "../resource/pack_test_util.h"
#include "support/reports.h"
#include "support/test_paths.h"

namespace mv {
namespace {

double mean_grey(const DisplayObject& o) {
  double sum = 0;
  const size_t n = size_t(o.width) * size_t(o.height);
  for (size_t i = 0; i < n; ++i) sum += (o.pixels[i * 4] + o.pixels[i * 4 + 1] + o.pixels[i * 4 + 2]) / 3.0;
  return sum / double(n);
}

class VideoSourceTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  ScriptedVideoDecoder scripted;
  DisplayObject object;
};

TEST_F(VideoSourceTest, ClipsInPackArchivesPlayStoredOrDeflated) {
  if (std::string why = test::testmedia_missing(); !why.empty()) GTEST_SKIP() << why;
  std::ifstream in(test::testmedia_dir() + "/video/avi/generated/raw-bgr24-32x24-10f-gray.avi", std::ios::binary);
  std::vector<uint8_t> clip{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(clip.empty());
  fs.add_file("stored.mpf", test::make_archive({{"movie\\stored.avi", clip}}, 0));
  fs.add_file("deflated.mpf", test::make_archive({{"movie\\deflated.avi", clip}}, 9));
  Engine engine{{&clock, &dialogs, &fs}};
  ASSERT_EQ(build_pack_index(engine), 0);
  for (const char* name : {"movie/stored.avi", "Movie/Deflated.AVI"}) {
    SCOPED_TRACE(name);
    DisplayObject target;
    ASSERT_EQ(load_image_into_object(engine, target, name), 0);
    EXPECT_EQ(target.frame_count, 10);
    EXPECT_NEAR(mean_grey(target), 5, 0.5);
    ASSERT_EQ(show_video_frame(engine, nullptr, target, 7), 0);
    EXPECT_NEAR(mean_grey(target), 168, 0.5);
  }
}

TEST_F(VideoSourceTest, DecoderFailuresGiveTheirNumbersAndLeaveTheObject) {
  struct Case {
    VideoOpenStatus status;
    uint32_t error;
  };
  const Case cases[] = {
      {VideoOpenStatus::no_video_stream, 104010}, {VideoOpenStatus::no_stream_info, 100140},
      {VideoOpenStatus::no_frames, 100150},       {VideoOpenStatus::bad_size, 100091},
      {VideoOpenStatus::no_decoder, 100130},
  };
  fs.add_file("clip.avi", "RIFF");
  for (const Case& c : cases) {
    scripted.script().open_status = c.status;
    Engine engine{{&clock, &dialogs, &fs}};
    engine.platform.video = &scripted;
    EXPECT_EQ(load_image_into_object(engine, object, "clip.avi"), -1);
    EXPECT_TRUE(test::reported(engine, c.error)) << c.error;
    EXPECT_TRUE(test::reported(engine, image_error::video_failed));
    EXPECT_FALSE(object.video);
    EXPECT_EQ(object.width, 1);
  }
  // A size no object can have is refused before anything is allocated, whoever decodes.
  scripted.script() = {};
  scripted.script().width = 8193;
  Engine engine{{&clock, &dialogs, &fs}};
  engine.platform.video = &scripted;
  EXPECT_EQ(load_image_into_object(engine, object, "clip.avi"), -1);
  EXPECT_TRUE(test::reported(engine, 100091));
  // A missing file is the loader's own error.
  EXPECT_EQ(load_image_into_object(engine, object, "absent.avi"), -1);
  EXPECT_TRUE(test::reported(engine, image_error::not_found));
}

TEST_F(VideoSourceTest, FramesEffectsAndALaterLoad) {
  fs.add_file("clip.avi", "RIFF");
  scripted.script().fail_from = 6;
  Engine engine{{&clock, &dialogs, &fs}};
  engine.platform.video = &scripted;
  object.frame_index = 4;
  ASSERT_EQ(load_image_into_object(engine, object, "clip.avi"), 0);
  EXPECT_EQ(object.frame_index, 0);
  EXPECT_EQ(object.frame_count, 10);
  EXPECT_EQ(object.width, 8);
  EXPECT_EQ(object.height, 6);
  EXPECT_EQ(object.source_type, ContentType::avi);
  ASSERT_EQ(show_video_frame(engine, nullptr, object, 5), 0);
  EXPECT_EQ(mean_grey(object), 5);
  // Frames from 6 on do not decode: the last good one stays.
  ASSERT_EQ(show_video_frame(engine, nullptr, object, 8), 0);
  EXPECT_EQ(mean_grey(object), 5);
  // An effect made the object another size: the next frame brings the video's size back.
  ASSERT_TRUE(allocate_pixels(object, 3, 2));
  ASSERT_EQ(show_video_frame(engine, nullptr, object, 2), 0);
  EXPECT_EQ(object.width, 8);
  EXPECT_EQ(object.height, 6);
  EXPECT_EQ(mean_grey(object), 2);
  // Loading the same file unchanged keeps the source; a picture replaces it.
  EXPECT_EQ(load_image_into_object(engine, object, "clip.avi"), 0);
  EXPECT_EQ(scripted.opened(), 1);
  EXPECT_TRUE(object.video);
  ASSERT_EQ(load_image_into_object(engine, object, ""), 0);
  EXPECT_FALSE(object.video);
  EXPECT_EQ(object.frame_count, 1);
}

}  // namespace
}  // namespace mv
