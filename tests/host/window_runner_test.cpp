// The windowed run on headless windows: the main window is shown after the first pass, each
// frame presents what the scripts drew, a destroyed screen object leaves the window black, and
// the run ends on the frame limit, a closed window or an error with the window blacked and gone.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/window_runner.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "support/script_set_fixture.h"
#include "window_fixture.h"

namespace mv {
namespace {

// What window 0 showed when each frame's script pass began.
struct Seen {
  bool shown = false;
  int blue = -1;  // of the box's top-left pixel; -1 before anything was presented
  bool has_screen = false;
};

struct Harness {
  VirtualClock clock{5000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  HeadlessWindowSystem windows{1280, 720};
  Engine engine{services()};
  PlatformServices services() {
    PlatformServices s{&clock, &dialogs, &fs};
    s.window_system = &windows;
    return s;
  }
};

// Test-local commands on opcodes no engine command uses; one command holds the harness.
enum : uint8_t { kPaint = 85, kDestroyScreen = 86, kClose = 87 };
Harness* g_harness = nullptr;
std::vector<Seen>* g_seen = nullptr;

void look(Engine& e) {
  Seen s;
  EngineWindow& w0 = e.windows->windows[0];
  if (auto* w = g_harness->windows.window(w0.handle)) {
    s.shown = w->shown;
    if (!w->pixels.empty()) s.blue = w->pixels[(3 * size_t(w->request.width) + 2) * 4];
  }
  s.has_screen = w0.screen != nullptr;
  g_seen->push_back(s);
}

// Paints an 8 x 8 box at (2, 3) in a colour of this frame.
int8_t paint_command(Engine& e) {
  look(e);
  test::paint_frame_box(e);
  return -1;
}

int8_t destroy_screen_command(Engine& e) {
  look(e);
  destroy_subtree(e, find_node(e, e.trees.display.get(), "W0", 1));
  return -1;
}

int8_t close_command(Engine& e) {
  look(e);
  WindowEvent close;
  close.kind = WindowEventKind::close_request;
  close.window = e.windows->windows[0].handle;
  g_harness->windows.push_event(close);
  return -1;
}

struct WindowedGame {
  Harness h;
  std::vector<Seen> seen;
  RunOutcome out;
  WindowedGame(std::vector<uint8_t> opcodes, int64_t frame_limit) {
    g_harness = &h;
    g_seen = &seen;
    mbn::ScriptSetDesc desc = test::small_script_set();
    mbn::CodeBuilder b;
    for (uint8_t op : opcodes) b.instruction(op, 1, {});
    desc.images[0] = {b.code(), b.expressions()};
    test::install(h.fs, desc);
    register_command(h.engine, kPaint, paint_command);
    register_command(h.engine, kDestroyScreen, destroy_screen_command);
    register_command(h.engine, kClose, close_command);
    WindowLimits limits;
    limits.frame_limit = frame_limit;
    out = run_windowed(h.engine, limits);
  }
};

TEST(WindowedRun, ShowsAfterTheFirstPassAndPresentsEveryFrame) {
  WindowedGame r({kPaint, kPaint, kPaint, kPaint, kPaint, kPaint}, 4);
  EXPECT_EQ(r.out.end, RunEnd::frames);
  EXPECT_EQ(r.out.frames, 4u);
  EXPECT_EQ(r.out.exit_status, 0);
  ASSERT_EQ(r.seen.size(), 4u);
  EXPECT_FALSE(r.seen[0].shown);
  EXPECT_EQ(r.seen[0].blue, -1);
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r.seen[size_t(i)].shown);
    EXPECT_EQ(r.seen[size_t(i)].blue, i * 10);  // the previous frame's colour
  }
  // Paced by the clock: 16 + 17 + 16 + 17 ms.
  EXPECT_EQ(r.h.clock.now_ms(), 5000u + 66u);
  // The run closed the main window.
  EXPECT_EQ(r.h.engine.windows->windows[0].handle, 0u);
  EXPECT_EQ(r.h.windows.window_count(), 0u);
  EXPECT_TRUE(r.h.engine.stop);
}

TEST(WindowedRun, ADestroyedScreenObjectLeavesTheWindowBlack) {
  WindowedGame r({kPaint, kDestroyScreen, kClose}, 3);
  ASSERT_EQ(r.seen.size(), 3u);
  EXPECT_EQ(r.seen[1].blue, 10);
  EXPECT_TRUE(r.seen[1].has_screen);
  EXPECT_FALSE(r.seen[2].has_screen);  // the window forgot the destroyed object
  EXPECT_EQ(r.seen[2].blue, 0);
}

TEST(WindowedRun, EndsWhenTheWindowIsClosedOrAnErrorStopsIt) {
  {
    WindowedGame r({kPaint, kClose, kPaint, kPaint}, -1);
    EXPECT_EQ(r.out.end, RunEnd::command);
    EXPECT_EQ(r.out.exit_status, 0);
    EXPECT_EQ(r.out.frames, 2u);
    EXPECT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.h.windows.window_count(), 0u);
  }
  {
    WindowedGame r({kPaint, 90}, -1);  // then an opcode without a command
    EXPECT_EQ(r.out.end, RunEnd::error);
    EXPECT_EQ(r.out.exit_status, 1);
    EXPECT_EQ(r.out.frames, 2u);
    EXPECT_EQ(r.h.windows.window_count(), 0u);
  }
}

}  // namespace
}  // namespace mv
