// The video window on headless windows and the virtual clock: what each mode does with the
// file, start, stop, the end and close; where the picture goes; when the frame loop may
// present; the errors; the volume curves; and real MPEG-1 and WMV files made by ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "platform/video_decoder.h"
#include "support/process.h"
#include "support/reports.h"
#include "support/test_paths.h"
#include "window_fixture.h"

namespace mv {
namespace {

using Request = VideoWindowRequest;

class VideoWindow : public test::WindowFixture {
 protected:
  void SetUp() override {
    open_main();
    ASSERT_EQ(create_startup_display_tree(engine, 640, 480), 0);
    attach_window_screens(engine);
    engine.platform.video = &scripted;
    fs.add_file("movie.avi", "RIFF");
  }
  // The redraw step of a frame: window 0 is presented unless the video covers it, then the
  // player moves on.
  void frame(uint32_t ms) {
    clock.advance(ms);
    const bool redraw = frame_loop_may_present(engine);
    if (redraw) redraw_windows(engine);
    tick_video_window(engine, redraw);
  }
  // Mean grey of a rectangle of what window 0 shows.
  double shown(int x, int y, int w, int h) {
    auto* win = windows.window(window(0).handle);
    double sum = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        const uint8_t* p = win->pixels.data() + (size_t(j) * 640 + size_t(i)) * 4;
        sum += (p[0] + p[1] + p[2]) / 3.0;
      }
    return sum / (w * h);
  }
  int64_t value(int which) { return video_window_value(engine, which); }
  static Request file(const char* name, std::optional<int64_t> mode = std::nullopt) {
    Request r;
    r.file = name;
    r.mode = mode;
    return r;
  }
  static Request control(int64_t c) {
    Request r;
    r.control = c;
    return r;
  }

  ScriptedVideoDecoder scripted;  // 10 pictures of 100 ms, grey 10 k + 5
};

TEST_F(VideoWindow, ModeOneRemembersTheFileAndEachStartPlaysFromTheBeginning) {
  ASSERT_EQ(play_video_window(engine, file("Movie.AVI")), 0);
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(value(3), 640);  // the rectangle covers window 0
  EXPECT_EQ(value(4), 480);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_EQ(scripted.opened(), 0);  // nothing plays before the start

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_EQ(value(0), 1);
  EXPECT_FALSE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(0, 0, 640, 480), 5, 0.01);
  frame(250);
  EXPECT_NEAR(shown(100, 100, 10, 10), 25, 0.01);

  ASSERT_EQ(play_video_window(engine, control(0)), 0);
  EXPECT_EQ(value(0), 0);
  frame(300);  // window 0 is presented again, the stopped picture over it
  EXPECT_NEAR(shown(0, 0, 640, 480), 25, 0.01);

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_NEAR(shown(0, 0, 640, 480), 5, 0.01);
  frame(500);
  EXPECT_NEAR(shown(0, 0, 640, 480), 55, 0.01);
  frame(600);  // past the end: the player goes and window 0 shows its own picture
  EXPECT_EQ(value(0), 0);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(0, 0, 640, 480), 0, 0.01);
  // The file is still remembered.
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  EXPECT_EQ(value(0), 1);
}

TEST_F(VideoWindow, ModeZeroMakesTheWindowWithTheFileAndResumes) {
  Request r = file("movie.avi", 0);
  r.x = {{0, 10}};
  r.y = {{0, 20}};
  r.width = {{0, 100}};
  r.height = {{0, 50}};
  ASSERT_EQ(play_video_window(engine, r), 0);
  EXPECT_EQ(value(0), 0);
  EXPECT_FALSE(frame_loop_may_present(engine));  // the window exists
  EXPECT_NEAR(shown(10, 20, 100, 50), 5, 0.01);
  EXPECT_NEAR(shown(200, 200, 10, 10), 0, 0.01);  // outside the rectangle
  Request grow;
  grow.width = {{1, 20}};  // operators apply to the stored rectangle
  ASSERT_EQ(play_video_window(engine, grow), 0);
  EXPECT_EQ(value(3), 120);

  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  frame(300);
  EXPECT_NEAR(shown(10, 20, 120, 50), 35, 0.01);
  ASSERT_EQ(play_video_window(engine, control(0)), 0);
  frame(500);
  EXPECT_NEAR(shown(10, 20, 120, 50), 35, 0.01);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);  // resumes where it stopped
  frame(100);
  EXPECT_NEAR(shown(10, 20, 120, 50), 45, 0.01);
  frame(2000);  // the end: the last picture stays until the window is closed
  EXPECT_EQ(value(0), 0);
  EXPECT_FALSE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(10, 20, 120, 50), 95, 0.01);

  Request loud;
  loud.volume = 100;
  ASSERT_EQ(play_video_window(engine, loud), 0);
  EXPECT_EQ(value(5), 100);
  close_video_window(engine);
  EXPECT_EQ(value(5), 256);
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_NEAR(shown(10, 20, 120, 50), 0, 0.01);  // window 0 repainted
  // A new file without rectangle arguments covers window 0 again.
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  EXPECT_EQ(value(1), 0);
  EXPECT_EQ(value(3), 640);
}

TEST_F(VideoWindow, AFasterMovieKeepsItsRateInThePacingWait) {
  scripted.script().frame_ms = 33;  // 30 pictures a second
  scripted.script().frame_count = 100;
  engine.frame->frame_rate = 20;
  reset_frame_pacing(engine);
  ASSERT_EQ(play_video_window(engine, file("movie.avi")), 0);
  ASSERT_EQ(play_video_window(engine, control(1)), 0);
  auto* win = windows.window(window(0).handle);
  const int before = win->presents;
  for (int i = 0; i < 20; ++i) {
    frame_pace(engine);
    tick_video_window(engine, false);
  }
  // One second: every picture of the movie was shown, not one per game frame.
  EXPECT_GE(win->presents - before, 29);
  EXPECT_NEAR(shown(0, 0, 640, 480), (30 * 10 + 5) & 255, 0.01);  // picture 30 at 1000 ms
}

TEST_F(VideoWindow, Errors) {
  EXPECT_EQ(play_video_window(engine, control(1)), -1);  // mode 1, no file
  EXPECT_TRUE(test::reported(engine, video_window_error::no_file));
  EXPECT_EQ(play_video_window(engine, file("absent.avi")), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::not_found));
  scripted.script().open_status = VideoOpenStatus::no_decoder;
  EXPECT_EQ(play_video_window(engine, file("movie.avi", 0)), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::cannot_open));
  EXPECT_TRUE(frame_loop_may_present(engine));
  EXPECT_EQ(play_video_window(engine, file("movie.avi", 1)), 0);
  EXPECT_EQ(play_video_window(engine, control(1)), -1);
  EXPECT_TRUE(test::reported(engine, video_window_error::cannot_play));
  EXPECT_EQ(value(0), 0);
}

TEST(VideoWindowVolume, CurvesOfBothModes) {
  struct Case {
    int64_t v;
    int32_t level, gain;
  };
  const Case cases[] = {{256, 0, 1000}, {128, -1204, 500}, {64, -2408, 250}, {1, -9632, 3},
                        {0, -10000, 0}, {-5, -10000, 0}, {300, 0, 1000}, {INT64_MAX, 0, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(video_volume_level(c.v), c.level) << c.v;
    EXPECT_EQ(video_volume_gain(c.v), c.gain) << c.v;
  }
}

TEST_F(VideoWindow, MpegAndWmvMoviesMadeByFfmpegPlay) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  test::TempDir dir;
  DiskFileSystem disk(dir.path());
  engine.platform.files = &disk;
  engine.platform.video = nullptr;  // the codec library
  for (const char* name : {"grey.mpg", "grey.wmv"}) {
    SCOPED_TRACE(name);
    const char* codec = std::string(name).ends_with(".mpg") ? "mpeg1video" : "wmv2";
    test::RunResult made = test::run_shell(std::string("ffmpeg -v error -f lavfi -i color=c=0x808080:s=64x48:r=25:d=1 -c:v ") +
                                           codec + " -q:v 2 " + dir.path() + "/" + name + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(play_video_window(engine, file(name)), 0);
    ASSERT_EQ(play_video_window(engine, control(1)), 0);
    frame(400);
    EXPECT_EQ(value(0), 1);
    EXPECT_NEAR(shown(0, 0, 640, 480), 128, 3);
    frame(1000);
    EXPECT_EQ(value(0), 0);  // ended
  }
}

}  // namespace
}  // namespace mv
