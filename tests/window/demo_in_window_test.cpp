// The engine executable running the demo in a real SDL window: on each present path, and with
// the frames on a frame thread, what the window finally shows (read back from the window system)
// equals the composed screen that --screenshot writes, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

bool decode_png_file(const std::string& path, DecodedImage& out) {
  std::string bytes = test::read_file(path);
  return !bytes.empty() && decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out) == 0;
}

// The first differing pixel as text, or empty when the pictures are equal.
std::string first_difference(DecodedImage& a, DecodedImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " + std::to_string(b.width) +
           "x" + std::to_string(b.height);
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (a.row_from_top(y)[x * 4 + c] != b.row_from_top(y)[x * 4 + c])
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return {};
}

// Runs the demo for 40 frames in a window with `options`; what the window showed at the end and
// the composed screen, or a skip when no display can be opened.
void run_demo_in_window(const std::string& options, const std::string& name) {
  test::TempDir dir;
  std::string shot = dir / (name + "-screenshot.png");
  std::string shown = dir / (name + "-window.png");
  test::RunResult r = test::run_shell("MV_CAPTURE_WINDOW=" + shown + " " + test::app_dir() +
                                      "/mvengine --release --frames 40 " + options + " --screenshot " + shot + " " +
                                      MV_DEMO_GAME + " 2>&1");
  if (r.out.find("no display: running headless") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display: " << r.out;
  ASSERT_EQ(r.status, 0) << r.out;
  DecodedImage composed, window;
  ASSERT_TRUE(decode_png_file(shot, composed)) << r.out;
  ASSERT_TRUE(decode_png_file(shown, window)) << r.out;
  EXPECT_EQ(first_difference(composed, window), "");
  // The demo draws something: the picture is not one flat colour.
  bool varied = false;
  for (int32_t y = 0; y < window.height && !varied; ++y)
    for (int32_t x = 0; x < window.width && !varied; ++x)
      varied = std::memcmp(window.row_from_top(y) + x * 4, window.row_from_top(0), 3) != 0;
  EXPECT_TRUE(varied);
}

TEST(DemoInWindow, EachPresentPathShowsTheComposedScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  for (const char* path : {"surface", "renderer"}) {
    SCOPED_TRACE(path);
    run_demo_in_window(std::string("--present ") + path, path);
    if (IsSkipped() || HasFatalFailure()) return;
  }
}

TEST(DemoInWindow, FramesOnTheFrameThreadShowTheComposedScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  for (const char* path : {"surface", "renderer"}) {
    SCOPED_TRACE(path);
    run_demo_in_window(std::string("--frame-thread --present ") + path, std::string("thread-") + path);
    if (IsSkipped() || HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace mv
