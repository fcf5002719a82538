// The AVI clips of the shared media corpus loaded as image objects: each grey clip's frame k
// has the known grey, in order, reversed and in random order (byte-identical to sequential);
// each counter clip's frame k is nearest to the raw counter clip's frame k; size and frame
// count come from the stream; damaged files give their error or what decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"
#include "graphics/video_source.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/video_decoder.h"
#include "support/reports.h"
#include "support/test_paths.h"

namespace mv {
namespace {

constexpr int kGrey[10] = {5, 28, 51, 75, 98, 121, 144, 168, 191, 214};
constexpr int kMsVideo1Grey[10] = {5, 24, 49, 74, 99, 123, 148, 173, 198, 222};

using Pixels = std::vector<uint8_t>;

class VideoCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = test::testmedia_missing(); !why.empty()) GTEST_SKIP() << why;
  }
  // Loads a corpus file (path relative to the corpus folder) into `object`, streaming it
  // from the folder. 0 or -1.
  int load(const std::string& path) {
    return load_image_with_reader(engine, object, path, {}, [this](FileImage& image, std::string_view n) {
      return locate_file_image(engine, image, n, false);
    });
  }
  Pixels frame(int64_t k) {
    EXPECT_EQ(show_video_frame(engine, nullptr, object, k), 0);
    return Pixels(object.pixels.get(), object.pixels.get() + size_t(object.width) * object.height * 4);
  }
  static double mean_grey(const Pixels& p) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); i += 4) sum += (p[i] + p[i + 1] + p[i + 2]) / 3.0;
    return sum / double(p.size() / 4);
  }
  static double mean_abs_diff(const Pixels& a, const Pixels& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
  }
  bool all_opaque() const {
    for (size_t i = 3; i < size_t(object.width) * object.height * 4; i += 4)
      if (object.pixels[i] != 255) return false;
    return true;
  }

  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  DiskFileSystem files{test::testmedia_dir()};
  Engine engine{{&clock, &dialogs, &files}};
  DisplayObject object;
};

struct GreyClip {
  const char* name;
  double tolerance;
  const int* grey = kGrey;
  int32_t width = 32, height = 24;
};

const GreyClip kGreyClips[] = {
    {"cinepak-cvid-32x24-10f-gray.avi", 0.5},
    {"huffyuv-hfyu-32x24-10f-gray.avi", 1},
    {"mjpeg-32x24-10f-gray.avi", 0.5},
    {"mpeg4-xvid-32x24-10f-gray.avi", 1},
    {"msmpeg4v2-mp42-32x24-10f-gray.avi", 1},
    {"msmpeg4v3-div3-32x24-10f-gray.avi", 1},
    {"msvideo1-cram-32x24-10f-gray.avi", 8, kMsVideo1Grey},
    {"raw-bgr24-32x24-10f-gray.avi", 0.5},
    {"raw-bgr24-bottomup-32x24-10f-gray.avi", 0.5},
    {"raw-bgra-32x24-10f-gray.avi", 0.5},
    // Dithered palette; 555 colour loses the low bits (the library itself reads 195.75 for 191).
    {"raw-pal8-32x24-10f-gray.avi", 3},
    {"raw-rgb555-32x24-10f-gray.avi", 5},
    {"zmbv-32x24-10f-gray.avi", 0.5},
    {"raw-bgr24-33x25-oddsize-10f.avi", 0.5, kGrey, 33, 25},
};

TEST_F(VideoCorpus, GreyClipsShowFrameKInAnyOrder) {
  std::mt19937 random(19);
  for (const GreyClip& clip : kGreyClips) {
    SCOPED_TRACE(clip.name);
    const std::string path = std::string("video/avi/generated/") + clip.name;
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(object.width, clip.width);
    EXPECT_EQ(object.height, clip.height);
    EXPECT_EQ(object.frame_count, 10);
    EXPECT_EQ(object.frame_index, 0);
    EXPECT_EQ(object.source_type, ContentType::avi);
    EXPECT_NEAR(mean_grey(Pixels(object.pixels.get(), object.pixels.get() + size_t(clip.width) * clip.height * 4)),
                clip.grey[0], clip.tolerance);
    std::vector<Pixels> sequential;
    for (int k = 0; k < 10; ++k) {
      sequential.push_back(frame(k));
      EXPECT_NEAR(mean_grey(sequential.back()), clip.grey[k], clip.tolerance) << "k=" << k;
    }
    EXPECT_TRUE(all_opaque());
    for (int k = 9; k >= 0; --k) EXPECT_NEAR(mean_grey(frame(k)), clip.grey[k], clip.tolerance) << "reversed k=" << k;
    // A fresh source, random jumps: every frame byte for byte as decoded in order.
    object.source_name.clear();
    ASSERT_EQ(load(path), 0);
    std::vector<int> order(30);
    for (int& k : order) k = int(random() % 10);
    for (int k : order) EXPECT_EQ(frame(k), sequential[size_t(k)]) << "random k=" << k;
  }
}

TEST_F(VideoCorpus, CounterClipsMatchTheRawCounter) {
  ASSERT_EQ(load("video/avi/generated/raw-bgr24-64x48-10f-counter-noaudio.avi"), 0);
  std::vector<Pixels> raw;
  for (int k = 0; k < 10; ++k) raw.push_back(frame(k));
  auto nearest = [&](const Pixels& p) {
    int best = -1;
    double best_diff = 1e9;
    for (int j = 0; j < 10; ++j) {
      double d = mean_abs_diff(p, raw[size_t(j)]);
      if (d < best_diff) best_diff = d, best = j;
    }
    return best;
  };
  const char* clips[] = {
      "cinepak-64x48-10f-counter-pcm16-stereo-22050.avi",
      "mjpeg-64x48-10f-counter-ima-adpcm-stereo-22050.avi",
      "msmpeg4v2-64x48-10f-counter-ms-adpcm-mono-22050.avi",
      "msvideo1-64x48-10f-counter-pcm-u8-mono-11025.avi",
  };
  for (const char* clip : clips) {
    SCOPED_TRACE(clip);
    object.source_name.clear();
    ASSERT_EQ(load(std::string("video/avi/generated/") + clip), 0);
    ASSERT_EQ(object.width, 64);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 0, 9, 5}) EXPECT_EQ(nearest(frame(k)), k) << "k=" << k;
  }
  // The DivX clip stores chunk 1 empty and declares 11 frames: frame 1 repeats frame 0, and
  // the pictures run one behind from there.
  object.source_name.clear();
  ASSERT_EQ(load("video/avi/generated/mpeg4-divx-64x48-10f-counter-mp3-stereo-44100.avi"), 0);
  EXPECT_EQ(object.frame_count, 11);
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4, 1, 10, 2}) EXPECT_EQ(nearest(frame(k)), std::max(k - 1, 0)) << "k=" << k;
}

TEST_F(VideoCorpus, FilesThatAreNoVideoSourceGiveTheirError) {
  struct Case {
    const char* path;
    uint32_t error;
  };
  const Case cases[] = {
      {"broken/avi/zero-length.avi", video_error::cannot_open},
      {"broken/avi/truncated-header-512.avi", video_error::cannot_open},
      {"broken/avi/wav-renamed.avi", video_error::cannot_open},
      {"video/avi/generated/audio-only-pcm16-no-video.avi", video_error::cannot_open},
      {"broken/avi/strh-length-0.avi", video_error::no_frames},
      {"video/avi/small/AudioVideoInterleave.avi", video_error::no_frames},
      {"broken/avi/strf-dims-absurd.avi", image_error::too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Engine fresh{{&clock, &dialogs, &files}};
    DisplayObject target;
    int r = load_image_with_reader(fresh, target, c.path, {}, [&](FileImage& image, std::string_view n) {
      return locate_file_image(fresh, image, n, false);
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(test::reported(fresh, c.error));
    EXPECT_TRUE(test::reported(fresh, image_error::video_failed));
    EXPECT_FALSE(target.video);
    EXPECT_EQ(target.width, 1);  // untouched
  }
}

TEST_F(VideoCorpus, DamagedClipsShowWhatDecodes) {
  // Cut in half (the index lost): the frames present decode, later ones repeat the last.
  ASSERT_EQ(load("broken/avi/truncated-half-cinepak.avi"), 0);
  EXPECT_EQ(object.frame_count, 10);
  ASSERT_EQ(load("video/avi/generated/cinepak-64x48-10f-counter-pcm16-stereo-22050.avi"), 0);
  std::vector<Pixels> whole;
  for (int k = 0; k < 10; ++k) whole.push_back(frame(k));
  object.source_name.clear();
  ASSERT_EQ(load("broken/avi/truncated-half-cinepak.avi"), 0);
  for (int k : {9, 0, 3, 7, 1, 4}) {
    Pixels p = frame(k);
    const int present = std::min(k, 4);
    EXPECT_EQ(p, whole[size_t(present)]) << "k=" << k;
  }
  // Frame chunks overwritten with garbage: whatever decodes, no crash, an opaque picture.
  ASSERT_EQ(load("broken/avi/movi-garbage.avi"), 0);
  for (int k : {0, 9, 5, 2, 9}) frame(k);
  EXPECT_TRUE(all_opaque());
}

}  // namespace
}  // namespace mv
