// The window command's platform calls on real SDL windows under a bare X server: a
// sub-window's class, restacking, the drag that follows the pointer, and the window outline
// read back from the shape extension at scale 2, with and without a menu strip.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/window_commands.h"
#include "host/window_shape.h"
#include "platform/sdl/sdl_window_system.h"
#include "script/compiled_set.h"

namespace mv {
namespace {

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

class WindowCommandsOnSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails when no X display is set, because SDL video and the X tools queried
    // below both need one.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    // std::system returns nonzero as soon as any `command -v` check in the && chain fails, so a
    // single missing tool skips the whole suite.
    if (std::system("command -v xdotool >/dev/null && command -v xwininfo >/dev/null && command -v xprop >/dev/null"))
      GTEST_SKIP() << "xdotool, xwininfo or xprop missing (scripts/deps.sh)";
    std::string error;
    SdlOptions options;
    // At scale 2 each image pixel covers 2 x 2 window pixels; the ring shape test below is written
    // in window pixels on that basis.
    options.scale = 2;
    ws = open_sdl_window_system(options, &error);
    if (!ws) GTEST_SKIP() << "no SDL video: " << error;
    // xid reads X11 window ids through SDL_GetWindowWMInfo and the checks ask the X server
    // directly, so any other video driver is skipped.
    if (sdl_video_driver() != "x11") GTEST_SKIP() << "not on X11";
    PlatformServices services{&clock, &dialogs, &fs, ws.get()};
    services.window_system = ws.get();
    engine = std::make_unique<Engine>(services);
    // The game size and frame style are set before open_main_window, which reads the configuration
    // when it creates the main window.
    engine->scripts->config.width = 160;
    engine->scripts->config.height = 120;
    engine->scripts->config.window_frame = 1;
    engine->host->game_directory = "/games/demo";
    ASSERT_EQ(open_main_window(*engine), 0);
    ASSERT_EQ(create_startup_display_tree(*engine, 160, 120), 0);
    show_engine_window(*engine, 0);
    // Window 2 is a second visible top-level window, which gives the stacking, class and native
    // handle tests two windows to compare.
    EngineWindow& two = engine->windows->windows[2];
    two.title = "two";
    ASSERT_TRUE(create_engine_window(*engine, 2));
    two.state = 1;
    show_engine_window(*engine, 2);
    // Mapping and restacking on X are asynchronous; settle lets the server and SDL process them
    // before any test reads window state.
    settle();
  }

  void settle() {
    // Ten rounds of pumping plus a 10 ms sleep, about 100 ms in all, so events produced by the
    // server during the wait are also drained.
    for (int i = 0; i < 10; ++i) {
      pump_window_events(*engine);
      SDL_Delay(10);
    }
  }

  ::Window xid(int index, ::Display** display = nullptr) {
    // Returns 0 when SDL has no window for the engine window's handle or cannot report its system
    // info; the X display is handed out only on success.
    SDL_Window* w = SDL_GetWindowFromID(engine->windows->windows[size_t(index)].handle);
    SDL_SysWMinfo info;
    // SDL_VERSION must fill info.version before SDL_GetWindowWMInfo, which checks that version
    // before it fills the struct.
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info)) return 0;
    if (display) *display = info.info.x11.display;
    return info.info.x11.window;
  }

  // Position of a window in the stacking order, bottom first (xwininfo lists the top first).
  int stack_position(::Window window) {
    // xwininfo lists the root's children top first, so index i becomes size - 1 - i; with 5
    // children, the second listed (i = 1) is at position 3. Returns -1 when the window is not a
    // direct child of the root.
    std::istringstream lines(output_of("xwininfo -root -children"));
    std::string line;
    std::vector<unsigned long> top_first;
    while (std::getline(lines, line)) {
      unsigned long id = 0;
      // The leading space in the format skips indentation; header lines that do not start with 0x
      // fail the match and are dropped.
      if (std::sscanf(line.c_str(), " 0x%lx", &id) == 1) top_first.push_back(id);
    }
    for (size_t i = 0; i < top_first.size(); ++i)
      if (top_first[i] == window) return int(top_first.size() - 1 - i);
    return -1;
  }

  void origin(int index, int& x, int& y) {
    ::Display* d = nullptr;
    ::Window w = xid(index, &d);
    ::Window child = 0;
    // XSync waits until the server has handled every request sent so far, so the position read
    // next reflects the latest move.
    XSync(d, False);
    // Translating the window's (0, 0) into root coordinates gives its top-left corner on the
    // screen.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  }

  SdlClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  std::unique_ptr<WindowSystem> ws;
  // Members are destroyed in reverse order, so engine goes before the window system it uses
  // through the services.
  std::unique_ptr<Engine> engine;
};

TEST_F(WindowCommandsOnSdl, SubWindowClassAndStacking) {
  char command[64];
  // The expected class comes from the game directory "/games/demo" set in SetUp, with '/' shown as
  // ':' and a suffix for window 2; xprop prints both the instance and the class name.
  std::snprintf(command, sizeof command, "xprop -id %lu WM_CLASS", xid(2));
  EXPECT_NE(output_of(command).find("\":games:demo_sub_2\", \":games:demo_sub_2\""), std::string::npos)
      << output_of(command);

  const WindowHandle zero = engine->windows->windows[0].handle, two = engine->windows->windows[2].handle;
  // stack_position counts from the bottom, so a lower window has the smaller number.
  ws->set_stack_place(two, StackPlace::bottom, 0);
  settle();
  EXPECT_LT(stack_position(xid(2)), stack_position(xid(0)));
  ws->set_stack_place(two, StackPlace::top, 0);
  settle();
  EXPECT_GT(stack_position(xid(2)), stack_position(xid(0)));
  ws->set_stack_place(two, StackPlace::behind, zero);
  settle();
  // Behind window 0 means directly below it, so the two positions must be adjacent, not merely
  // ordered.
  EXPECT_EQ(stack_position(xid(2)) + 1, stack_position(xid(0)));
}

// Plug-ins are given the desktop's id of the main window, which other X11 clients can use.
TEST_F(WindowCommandsOnSdl, NativeHandleIsTheX11WindowId) {
  const WindowHandle zero = engine->windows->windows[0].handle;
  ASSERT_NE(xid(0), 0u);
  EXPECT_EQ(ws->native_handle(zero), uintptr_t(xid(0)));
}

TEST_F(WindowCommandsOnSdl, DragMovesWindowZeroByThePointersTravel) {
  // A 20 x 20 image, 4 bytes per pixel, filled with 0xFF so every pixel is opaque, serves as the
  // drag area.
  DisplayObject* handle = create_image_object(*engine, "W0/h", 1);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(allocate_pixels(*handle, 20, 20));
  std::fill(handle->pixels.get(), handle->pixels.get() + 20 * 20 * 4, uint8_t(0xFF));
  engine->display->drag_area = handle;
  int x0 = 0, y0 = 0;
  origin(0, x0, y0);
  char command[256];
  // The pointer starts 10 pixels in from the window's corner, and the sleeps give the event pump
  // time to see the press before the move and the release.
  std::snprintf(command, sizeof command,
                "xdotool mousemove %d %d sleep 0.3 mousedown 1 sleep 0.6 mousemove_relative 40 30 sleep 0.4 "
                "mouseup 1 &",
                x0 + 10, y0 + 10);
  // The trailing & backgrounds xdotool, so system returns 0 at once and the loop below can pump
  // events while the pointer moves.
  ASSERT_EQ(std::system(command), 0);
  // Waits up to 300 rounds of 10 ms, about 3 s, for the button press in the drag area to set
  // pending_drag.
  for (int i = 0; i < 300 && engine->windows->pending_drag == 0; ++i) {
    pump_window_events(*engine);
    SDL_Delay(10);
  }
  ASSERT_EQ(engine->windows->pending_drag, 1);
  run_pending_drag(*engine);  // follows the pointer until the button is up
  settle();
  int x1 = 0, y1 = 0;
  origin(0, x1, y1);
  // The window must move by the pointer's exact screen travel of 40 x 30 pixels, with no scaling
  // applied.
  EXPECT_EQ(x1 - x0, 40);
  EXPECT_EQ(y1 - y0, 30);
}

// An 8 x 8 image whose centre 4 x 4 block (x and y from 2 to 5) is black and whose border is grey;
// alpha is 0xFF everywhere, so only the colour separates shown from hidden pixels.
TEST_F(WindowCommandsOnSdl, RingShapeReadsBackAtScaleTwo) {
  DisplayObject ring;
  ASSERT_TRUE(allocate_pixels(ring, 8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool lit = !(x >= 2 && x < 6 && y >= 2 && y < 6);
      uint8_t* p = ring.pixel_at(x, y);
      p[0] = p[1] = p[2] = lit ? 0xC0 : 0;
      p[3] = 0xFF;
    }
  std::vector<ShapeRect> rects;
  ASSERT_EQ(build_window_shape(ring, rects), ShapeBuild::ok);
  ws->set_shape(engine->windows->windows[0].handle, rects);
  settle();

  ::Display* d = nullptr;
  ::Window w = xid(0, &d);
  int count = 0, ordering = 0;
  // The window pixels the outline covers in the top-left 24 x 24, checked against `lit`.
  auto expect_shape = [&](auto lit) {
    XSync(d, False);
    // The bounding shape comes back as rectangles in window coordinates; count receives how many
    // there are.
    XRectangle* got = XShapeGetRectangles(d, w, ShapeBounding, &count, &ordering);
    ASSERT_NE(got, nullptr);
    // 24 x 24 window pixels cover the 16 x 16 ring and the 6 strip rows below, plus room to catch
    // pixels shown beyond them.
    std::array<std::array<bool, 24>, 24> covered{};
    for (int i = 0; i < count; ++i)
      for (int y = got[i].y; y < got[i].y + got[i].height; ++y)
        for (int x = got[i].x; x < got[i].x + got[i].width; ++x) {
          ASSERT_TRUE(x >= 0 && y >= 0) << x << "," << y;
          if (x < 24 && y < 24) covered[size_t(y)][size_t(x)] = true;
        }
    XFree(got);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) EXPECT_EQ(covered[size_t(y)][size_t(x)], lit(x, y)) << x << "," << y;
  };
  const auto ring_at = [](int x, int y) {
    // Window pixel (x, y) maps to image pixel (x / 2, y / 2) at scale 2: (5, 5) maps to (2, 2) in
    // the hole, so false, while (3, 5) maps to (1, 2) on the border, so true. The y >= 0 test
    // serves the shifted call below.
    return x < 16 && y >= 0 && y < 16 && !(x / 2 >= 2 && x / 2 < 6 && y / 2 >= 2 && y / 2 < 6);
  };
  expect_shape(ring_at);
  // A menu strip of 3 rows always shows across the window; the ring moves down by its 6 window
  // rows.
  ws->set_menu_strip(engine->windows->windows[0].handle, 3);
  settle();
  // Rows 0 to 5 belong to the strip; window row 6 maps to ring row 0.
  expect_shape([&](int x, int y) { return y < 6 || ring_at(x, y - 6); });
  // The strip is removed first so its rows cannot keep part of the window visible in the
  // empty-shape check.
  ws->set_menu_strip(engine->windows->windows[0].handle, 0);
  settle();
  XRectangle* got = nullptr;

  // All black: nothing of the window shows.
  ws->set_shape(engine->windows->windows[0].handle, {});
  // An empty rectangle list from set_shape must leave the bounding shape with no rectangles.
  XSync(d, False);
  got = XShapeGetRectangles(d, w, ShapeBounding, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (got) XFree(got);
}

}  // namespace
}  // namespace mv
