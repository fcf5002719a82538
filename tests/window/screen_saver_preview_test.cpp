// A screen-saver build started with /p HANDLE on a window of another program (made here with
// Xlib, as the desktop's settings would): its preview appears 1:1 at the window's top left, and
// the engine ends once that window is destroyed. A handle that names no window ends at once, and
// the headless twin writes the same picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "graphics/image_decoding.h"
#include "support/process.h"
#include "support/test_paths.h"

// Last: Xlib defines macros (None, Bool, Status) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mv {
namespace {

namespace fsys = std::filesystem;

constexpr int kWidth = 6;
constexpr int kHeight = 4;

// The colour of the preview at (x, y), top row first, as 0xRRGGBB: every pixel differs, so a
// flipped, shifted or channel-swapped picture fails.
uint32_t expected_rgb(int x, int y) { return uint32_t(0x20 + 0x25 * x) << 16 | uint32_t(0x30 + 0x30 * y) << 8 | 0x99; }

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A bottom-up 24-bit bitmap file with padded rows.
std::vector<uint8_t> preview_bitmap() {
  const size_t stride = (kWidth * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> b(54 + stride * kHeight, 0);
  b[0] = 'B';
  b[1] = 'M';
  put_u32(b, 2, uint32_t(b.size()));
  put_u32(b, 10, 54);
  put_u32(b, 14, 40);
  put_u32(b, 18, kWidth);
  put_u32(b, 22, kHeight);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = &b[54 + stride * size_t(kHeight - 1 - y)];
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = expected_rgb(x, y);
      row[3 * x] = uint8_t(c);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
  return b;
}

// The preview area of `window` as 0xRRGGBB, top row first; empty when it cannot be read.
std::vector<uint32_t> read_pixels(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffff);
  XDestroyImage(image);
  return pixels;
}

TEST(ScreenSaverPreview, DrawsIntoTheGivenWindowUntilItIsDestroyed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "cannot open the X display";
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
    XCloseDisplay(display);
    GTEST_SKIP() << "the display is not 24-bit RGB";
  }

  // The screen saver: the engine with an archive and the preview appended.
  test::TempDir dir;
  {
    std::vector<uint8_t> bmp = preview_bitmap();
    std::ofstream(dir / "preview.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
  }
  const std::string saver = dir / "saver";
  const std::string mvpack = test::tools_dir() + "/mvpack";
  test::RunResult built = test::run_shell(mvpack + " create " + (dir / "data.mpf") + " " + test::demo_dir() + " && " +
                                          mvpack + " append " + test::app_dir() + "/mvengine " + (dir / "data.mpf") +
                                          " " + saver + " --preview " + (dir / "preview.bmp") + " 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
  fsys::permissions(saver, fsys::perms::owner_exec, fsys::perm_options::add);

  // The desktop's window: larger than the preview, grey, so the preview's pixels stand out.
  const Window root = DefaultRootWindow(display);
  const Window parent = XCreateSimpleWindow(display, root, 10, 10, 40, 30, 0, 0, 0x808080);
  XMapWindow(display, parent);
  XSync(display, False);
  const std::string id = std::to_string(parent);

  // Bounded by timeout, so a preview that never ends cannot hold up the suite.
  std::future<test::RunResult> run = std::async(std::launch::async, [&] {
    return test::run_shell("timeout -s KILL 15 " + saver + " -- /p " + id + " 2>&1");
  });
  std::vector<uint32_t> expected;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) expected.push_back(expected_rgb(x, y));
  std::vector<uint32_t> shown;
  for (int i = 0; i < 200 && shown != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = read_pixels(display, parent);
    if (run.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
  }
  EXPECT_EQ(shown, expected);
  // Beside the preview the child keeps the desktop window covered: black, not the grey.
  XImage* beside = XGetImage(display, parent, 39, 29, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(XGetPixel(beside, 0, 0) & 0xffffff, 0u);
  XDestroyImage(beside);

  XDestroyWindow(display, parent);
  XSync(display, False);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the preview outlived its window";
  test::RunResult ended = run.get();
  EXPECT_EQ(ended.status, 0) << ended.out;

  // The same handle now names no window: the engine ends at once.
  test::RunResult none = test::run_shell("timeout -s KILL 10 " + saver + " -- /p " + id + " 2>&1");
  EXPECT_EQ(none.status, 0) << none.out;
  EXPECT_NE(none.out.find("no window"), std::string::npos) << none.out;
  XCloseDisplay(display);

  // The headless twin writes the very picture the window showed.
  const std::string png = dir / "twin.png";
  test::RunResult twin = test::run_shell("timeout -s KILL 10 " + saver + " --headless --screenshot " + png +
                                         " -- /p " + id + " 2>&1");
  ASSERT_EQ(twin.status, 0) << twin.out;
  const std::string bytes = test::read_file(png);
  DecodedImage decoded;
  ASSERT_EQ(decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), decoded), 0u);
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  std::vector<uint32_t> written;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = decoded.row_from_top(y);
    for (int x = 0; x < kWidth; ++x)
      written.push_back(uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]);
  }
  EXPECT_EQ(written, shown);
}

}  // namespace
}  // namespace mv
