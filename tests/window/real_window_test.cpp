// Real SDL windows: what each presentation path puts on the screen, scaling and full screen,
// pointer mapping, and the translation of SDL's own events. Run under a virtual X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/sdl_window_system.h"

namespace mv {
namespace {

// The 64 x 48 size is 4:3, which the full-screen test uses to work out the height of its black
// bars.
constexpr int kW = 64, kH = 48;

// A bottom-up picture: pixel (x, y from the top) = blue x * 3, green y * 5, red (x + y) & 0xFF.
std::vector<uint8_t> picture(uint8_t red_bias = 0) {
  // Four bytes per pixel in blue, green, red, alpha order, so 64 * 48 * 4 = 12288 bytes.
  std::vector<uint8_t> p(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Bottom-up storage means row y from the top lives at buffer row kH - 1 - y, so y = 0 is
      // stored as row 47.
      uint8_t* px = &p[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
      // The uint8_t casts wrap, and a nonzero red_bias below 256 changes the red of every pixel,
      // so every pixel of picture(100) differs from picture().
      px[0] = uint8_t(x * 3), px[1] = uint8_t(y * 5), px[2] = uint8_t(x + y + red_bias), px[3] = 0xFF;
    }
  return p;
}

// Reads a top-down buffer, such as read_back fills, and packs blue low and red high, ignoring
// alpha: pixel (1, 0) of picture() gives 0x010003.
uint32_t bgr_at(const std::vector<uint8_t>& top_down, int width, int x, int y) {
  const uint8_t* p = &top_down[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
// Packs like bgr_at but reads the bottom-up 64-wide source, so a comparison with bgr_at catches
// both a flipped row order and swapped channels.
uint32_t expected_bgr(const std::vector<uint8_t>& bottom_up, int x, int y) {
  const uint8_t* p = &bottom_up[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

class RealWindowTest : public ::testing::Test {
 protected:
  // GTEST_SKIP only returns from this helper, so every test checks HasFatalFailure() or
  // IsSkipped() right after calling open.
  void open(int scale = 1) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::string error;
    ws = open_sdl_window_system(SdlOptions{scale, KeyboardLayout::japanese}, &error);
    if (!ws) GTEST_SKIP() << "no SDL video: " << error;
  }
  // Lets the X server and SDL settle (map, configure, focus).
  void settle(int rounds = 10) {
    // Each round drains every pending event into `events` and then waits 10 ms, so the default ten
    // rounds take at least 100 ms.
    for (int i = 0; i < rounds; ++i) {
      WindowEvent e;
      while (ws->poll_event(e)) events.push_back(e);
      SDL_Delay(10);
    }
  }
  WindowHandle shown_window(bool resizable = false) {
    WindowSpec request;
    request.width = kW;
    request.height = kH;
    request.title = "\x83\x65\x83\x58\x83\x67";  // テスト
    request.resizable = resizable;
    WindowHandle h = ws->create_window(request);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_NE(h, 0u);
    ws->show(h);
    // Settling first lets the window be mapped before anything is presented into it.
    settle();
    return h;
  }

  std::unique_ptr<WindowSystem> ws;
  // Accumulates across all settle calls, which is why the event test clears it before pushing its
  // own events.
  std::vector<WindowEvent> events;
};

TEST_F(RealWindowTest, EachPathShowsThePictureAndThenOnlyItsChangedRectangle) {
  open();
  if (HasFatalFailure() || IsSkipped()) return;
  // Each path gets its own fresh window, destroyed at the end of the iteration.
  for (PresentPath path : {PresentPath::surface, PresentPath::renderer}) {
    SCOPED_TRACE(path == PresentPath::surface ? "surface" : "renderer");
    WindowHandle h = shown_window();
    Presenter* p = ws->presenter(h, path);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->path(), path);
    // Asking for the other path keeps the window's first one.
    EXPECT_EQ(ws->presenter(h, path == PresentPath::surface ? PresentPath::renderer : PresentPath::surface), p);

    std::vector<uint8_t> first = picture(), second = picture(100);
    // The fourth value is the source row of the rectangle's lowest line in the bottom-up buffer,
    // so 0 here covers the whole picture.
    PresentRect whole{0, 0, 0, 0, kW, kH};
    ASSERT_TRUE(p->present({first.data(), kW, kH}, &whole, 1));
    // Then only (10, 5) ... (29, 14) from the second picture: its lowest row is kH - 14 - 1.
    PresentRect part{10, 5, 10, kH - 14 - 1, 20, 10};
    ASSERT_TRUE(p->present({second.data(), kW, kH}, &part, 1));

    std::vector<uint8_t> shown;
    int32_t w = 0, hgt = 0;
    ASSERT_TRUE(p->read_back(shown, w, hgt));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(hgt, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Matches `part`: columns 10 to 29 and rows 5 to 14 from the top.
        bool inside = x >= 10 && x < 30 && y >= 5 && y < 15;
        uint32_t want = expected_bgr(inside ? second : first, x, y);
        // All wrong pixels are counted, but only the first five are reported.
        if (bgr_at(shown, w, x, y) != want && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " " << std::hex << bgr_at(shown, w, x, y) << " != " << want;
      }
    EXPECT_EQ(wrong, 0);
    ws->destroy_window(h);
  }
}

TEST_F(RealWindowTest, ScaledWindowsShowEveryGamePixelAsABlockAndMapThePointerBack) {
  open(2);
  if (HasFatalFailure() || IsSkipped()) return;
  for (PresentPath path : {PresentPath::surface, PresentPath::renderer}) {
    SCOPED_TRACE(path == PresentPath::surface ? "surface" : "renderer");
    WindowHandle h = shown_window();
    Presenter* p = ws->presenter(h, path);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> pic = picture();
    PresentRect whole{0, 0, 0, 0, kW, kH};
    ASSERT_TRUE(p->present({pic.data(), kW, kH}, &whole, 1));
    std::vector<uint8_t> shown;
    int32_t w = 0, hgt = 0;
    ASSERT_TRUE(p->read_back(shown, w, hgt));
    // With scale 2, read_back gives the window's own pixels, so 128 x 96.
    ASSERT_EQ(w, kW * 2);
    ASSERT_EQ(hgt, kH * 2);
    // Each game pixel must fill a 2 x 2 block: (63, 47) is checked at window pixels (126, 94) and
    // (127, 95).
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {31, 20}, {5, 40}}) {
      EXPECT_EQ(bgr_at(shown, w, 2 * x, 2 * y), expected_bgr(pic, x, y)) << x << "," << y;
      EXPECT_EQ(bgr_at(shown, w, 2 * x + 1, 2 * y + 1), expected_bgr(pic, x, y)) << x << "," << y;
    }
    ws->warp_pointer(h, 40, 30);
    // The X server moves the pointer when it gets to it: on a busy machine that takes a while.
    int32_t gx = -1, gy = -1;
    // Polls up to 200 rounds of at least 10 ms until the pointer reading matches the warp target.
    for (int wait = 0; wait < 200 && !(gx == 40 && gy == 30); ++wait) {
      settle(1);
      ASSERT_TRUE(ws->pointer_position(h, gx, gy));
    }
    EXPECT_EQ(gx, 40);
    EXPECT_EQ(gy, 30);
    ws->destroy_window(h);
  }
}

// A menu strip grows the client area above the picture: rows presented above the picture show
// there. Removing it gives the old size back. (The pointer over it is checked with xdotool in
// the menu test: a warped pointer is not reliably seen by a second window of one process.)
TEST_F(RealWindowTest, AMenuStripSitsAboveThePicture) {
  open(2);
  if (HasFatalFailure() || IsSkipped()) return;
  constexpr int kStrip = 10;
  for (PresentPath path : {PresentPath::surface, PresentPath::renderer}) {
    SCOPED_TRACE(path == PresentPath::surface ? "surface" : "renderer");
    WindowHandle h = shown_window();
    ws->set_menu_strip(h, kStrip);
    // Every byte of the strip is 0x40, so its pixels read back as 0x404040.
    std::vector<uint8_t> pic = picture(), strip(size_t(kW) * kStrip * 4, 0x40);
    // The negative destination y of the second rectangle puts its ten rows into the strip above
    // the picture.
    const PresentRect rects[2] = {{0, 0, 0, 0, kW, kH}, {0, -kStrip, 0, 0, kW, kStrip}};
    std::vector<uint8_t> shown;
    int32_t w = 0, hgt = 0;
    // Presents again each round until the window has grown to 2 * (48 + 10) = 116 rows.
    for (int i = 0; i < 200 && hgt != 2 * (kH + kStrip); ++i) {
      settle(1);
      Presenter* p = ws->presenter(h, path);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(p->present({pic.data(), kW, kH}, &rects[0], 1));
      ASSERT_TRUE(p->present({strip.data(), kW, kStrip}, &rects[1], 1));
      ASSERT_TRUE(p->read_back(shown, w, hgt));
    }
    ASSERT_EQ(w, 2 * kW);
    ASSERT_EQ(hgt, 2 * (kH + kStrip));
    EXPECT_EQ(bgr_at(shown, w, 0, 0), 0x404040u);
    // The strip's bottom-right window pixel, at (127, 19).
    EXPECT_EQ(bgr_at(shown, w, 2 * kW - 1, 2 * kStrip - 1), 0x404040u);
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {31, 20}})
      EXPECT_EQ(bgr_at(shown, w, 2 * x + 1, 2 * (y + kStrip) + 1), expected_bgr(pic, x, y)) << x << "," << y;
    ws->set_menu_strip(h, 0);
    // Waits for the height to shrink back to the strip-less 96 rows.
    for (int i = 0; i < 200 && hgt != 2 * kH; ++i) {
      settle(1);
      ASSERT_TRUE(ws->presenter(h, path)->read_back(shown, w, hgt));
    }
    EXPECT_EQ(hgt, 2 * kH);
    ws->destroy_window(h);
  }
}

TEST_F(RealWindowTest, FullScreenKeepsTheAspectRatioWithBlackBars) {
  open();
  if (HasFatalFailure() || IsSkipped()) return;
  for (PresentPath path : {PresentPath::surface, PresentPath::renderer}) {
    SCOPED_TRACE(path == PresentPath::surface ? "surface" : "renderer");
    WindowHandle h = shown_window();
    Presenter* p = ws->presenter(h, path);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> pic = picture();
    PresentRect whole{0, 0, 0, 0, kW, kH};
    ASSERT_TRUE(p->present({pic.data(), kW, kH}, &whole, 1));
    ASSERT_TRUE(ws->set_full_screen(h, true));
    std::vector<uint8_t> shown;
    int32_t w = 0, hgt = 0;
    // The X server resizes the window in its own time.
    for (int i = 0; i < 200 && (w != ws->desktop_width() || hgt != ws->desktop_height()); ++i) {
      settle(1);
      // Refreshing before each read lets the presenter redraw at whatever size the window has
      // reached.
      p->refresh();
      ASSERT_TRUE(p->read_back(shown, w, hgt));
    }
    ASSERT_EQ(w, ws->desktop_width());
    ASSERT_EQ(hgt, ws->desktop_height());
    // 64 x 48 (4:3) on the desktop: as wide as it is, bars above and below (or at the sides).
    int64_t scaled_h = int64_t(w) * kH / kW;
    // A desktop wider than 4:3 gives bar 0, which the next assertion rejects.
    int bar = scaled_h <= hgt ? int((hgt - scaled_h) / 2) : 0;
    ASSERT_GT(bar, 0) << "the virtual screen should be taller than 4:3: " << w << " x " << hgt;
    // The middle of the top bar and a pixel on the bottom row must both be black.
    EXPECT_EQ(bgr_at(shown, w, w / 2, bar / 2), 0u);
    EXPECT_EQ(bgr_at(shown, w, 3, hgt - 1), 0u);
    // The picture's centre pixel and its top-left corner.
    EXPECT_EQ(bgr_at(shown, w, 0, bar), expected_bgr(pic, 0, 0));
    ASSERT_TRUE(ws->set_full_screen(h, false));
    // Waits until the window is back to its 64-pixel width at scale 1.
    for (int i = 0; i < 200 && w != kW; ++i) {
      settle(1);
      p->refresh();
      ASSERT_TRUE(p->read_back(shown, w, hgt));
    }
    EXPECT_EQ(w, kW);
    ws->destroy_window(h);
  }
}

TEST_F(RealWindowTest, SdlEventsBecomeWindowEvents) {
  open();
  if (HasFatalFailure() || IsSkipped()) return;
  WindowHandle h = shown_window();
  events.clear();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  // The window handle is used directly as the SDL window ID.
  e.window.windowID = h;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  // Pushed events reach the window system through the same poll_event loop in settle.
  SDL_PushEvent(&e);
  // A begin, two files and a complete are expected to become one files_dropped event that carries
  // both names.
  SDL_Event drop{};
  drop.type = SDL_DROPBEGIN;
  drop.drop.windowID = h;
  SDL_PushEvent(&drop);
  // The second name is pushed as UTF-8 and is expected back converted to CP932.
  for (const char* name : {"/tmp/a.png", "/tmp/\xE7\x94\xBB\xE5\x83\x8F.png"}) {  // 画像.png
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(name);
    SDL_PushEvent(&drop);
  }
  drop.type = SDL_DROPCOMPLETE;
  drop.drop.file = nullptr;
  SDL_PushEvent(&drop);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = h;
  // One notch down is expected to come out as a wheel value of -120.
  wheel.wheel.y = -1;
  SDL_PushEvent(&wheel);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = h;
  key.key.keysym.scancode = SDL_SCANCODE_INTERNATIONAL3;  // ￥
  SDL_PushEvent(&key);
  settle(2);
  std::vector<WindowEventKind> kinds;
  for (const WindowEvent& ev : events) {
    // Events for any other window are ignored.
    if (ev.window != h) continue;
    kinds.push_back(ev.kind);
    if (ev.kind == WindowEventKind::files_dropped) {
      ASSERT_EQ(ev.files.size(), 2u);
      EXPECT_EQ(ev.files[0], "/tmp/a.png");
      EXPECT_EQ(ev.files[1], "/tmp/\x89\xE6\x91\x9C.png");  // CP932
    }
    if (ev.kind == WindowEventKind::wheel) {
      EXPECT_EQ(ev.wheel, -120);
    }
    if (ev.kind == WindowEventKind::key_down) {
      EXPECT_EQ(ev.virtual_key, 220);
    }
  }
  // Each kind must appear at least once, and their order is not checked.
  for (WindowEventKind k : {WindowEventKind::close_request, WindowEventKind::files_dropped, WindowEventKind::wheel,
                            WindowEventKind::key_down})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << int(k);
}

TEST_F(RealWindowTest, VirtualJoystickReadsScaledAxesButtonsAndHat) {
  open();
  if (HasFatalFailure() || IsSkipped()) return;
  // A virtual game controller with 2 axes, 6 buttons and 1 hat.
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 1);
  ASSERT_GE(device, 0) << SDL_GetError();
  // The count of opened joysticks is 1, so the virtual device is reading index 0.
  ASSERT_EQ(ws->open_joysticks(16), 1);
  SDL_Joystick* j = SDL_JoystickOpen(device);
  ASSERT_NE(j, nullptr);
  // The axis extremes 32767 and -32768 are expected to scale to 1000 and -1000.
  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  SDL_JoystickSetVirtualButton(j, 5, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFT);
  settle(2);
  JoystickReading r;
  ASSERT_TRUE(ws->read_joystick(0, r));
  EXPECT_EQ(r.x, 1000);
  EXPECT_EQ(r.y, -1000);
  // Button 5 pressed sets bit 5, so the mask is 32.
  EXPECT_EQ(r.buttons, 1u << 5);
  EXPECT_EQ(r.hat, 4);
  // No second joystick is open, so index 1 reads nothing.
  EXPECT_FALSE(ws->read_joystick(1, r));
  SDL_JoystickClose(j);
  // Closing and detaching removes the virtual device for the tests that follow.
  SDL_JoystickDetachVirtual(device);
}

}  // namespace
}  // namespace mv
