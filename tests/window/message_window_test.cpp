// The demo's message window in a real window: its first message shows, and clicks injected into
// the X server with xdotool continue it (the demo gives the wait up by itself only after ten
// seconds, and records when it did).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/image_decoding.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

bool decode_png_file(const std::string& path, DecodedImage& out) {
  std::string bytes = test::read_file(path);
  return !bytes.empty() && decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out) == 0;
}

bool have_xdotool() { return test::run_shell("command -v xdotool >/dev/null").status == 0; }

TEST(MessageWindow, TheFirstMessageShowsInTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  test::TempDir dir;
  const std::string shown = dir / "window.png";
  // 150 frames: the greeting (52 characters, 40 ms each) is complete and waits for a click.
  test::RunResult r = test::run_shell("MV_CAPTURE_WINDOW=" + shown + " " + test::app_dir() +
                                      "/mvengine --release --frames 150 " + MV_DEMO_GAME + " 2>&1");
  if (r.out.find("no display: running headless") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display: " << r.out;
  ASSERT_EQ(r.status, 0) << r.out;
  DecodedImage window;
  ASSERT_TRUE(decode_png_file(shown, window)) << r.out;
  // White text over the dark panel, on its first two lines (the window is at 36, 370).
  int bright = 0;
  for (int32_t y = 370; y < 410 && y < window.height; ++y)
    for (int32_t x = 36; x < 604 && x < window.width; ++x) {
      const uint8_t* p = window.row_from_top(y) + x * 4;
      bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  EXPECT_GT(bright, 400) << r.out;
}

TEST(MessageWindow, AClickContinuesTheMessage) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  test::TempDir dir;
  const std::string dump = dir / "vars.json";
  // A click every half second: one during the greeting shows the rest of it, the next one at
  // its wait continues. The engine ends by itself once the talk is over. Input is sampled once
  // per frame, so the button is held for 100 ms, as a player's click is.
  const std::string script = test::app_dir() + "/mvengine --release --dump-vars " + dump + " " + MV_DEMO_GAME +
                             " >" + (dir / "log") + " 2>&1 &\n"
                             "pid=$!\n"
                             "w=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid 2>/dev/null | head -n 1)\n"
                             "for i in $(seq 1 60); do\n"
                             "  kill -0 $pid 2>/dev/null || break\n"
                             "  sleep 0.5\n"
                             "  [ -n \"$w\" ] && xdotool mousemove --window $w 320 420 mousedown 1 sleep 0.1 mouseup 1 2>/dev/null\n"
                             "done\n"
                             "kill $pid 2>/dev/null\n"
                             "wait $pid\n";
  test::RunResult r = test::run_shell("sh -c '" + script + "'");
  const std::string log = test::read_file(dir / "log");
  if (log.find("no display: running headless") != std::string::npos) GTEST_SKIP() << "SDL could not open the X display";
  ASSERT_EQ(r.status, 0) << log << r.out;
  const std::string vars = test::read_file(dump);
  EXPECT_EQ(vars.rfind("{\"end\": \"command\"", 0), 0u) << vars;
  // The talk script records how its first wait ended.
  EXPECT_NE(vars.find("[\"clicked\"]"), std::string::npos) << vars;
}

}  // namespace
}  // namespace mv
