// The window commands on headless windows: 81's arguments in their order and its errors, 82
// and 83, the host switches of 69, the window outline built from an image, and the drag
// area's click test with the drag the next frame starts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/display_tree.h"
#include "host/command_registry.h"
#include "host/engine_window.h"
#include "host/input.h"
#include "host/window_commands.h"
#include "host/window_shape.h"
#include "platform/text_codec.h"
#include "script/script_fixture.h"
#include "sound/sound_state.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;
using Args = std::vector<std::pair<uint8_t, Bytes>>;

constexpr uint8_t kSwitches = 69, kWindow = 81, kHide = 82, kInfo = 83, kHalt = 84;

Bytes num(int64_t v) { return EB().integer(v).bytes(); }
Bytes text(const std::string& s) { return EB().text(s).bytes(); }
Bytes ref(uint16_t variable) { return EB().reference(variable).bytes(); }

// Paints a w x h image of colours given row by row from the top ('#' white, '.' black).
void paint(DisplayObject& o, const std::vector<std::string>& rows) {
  const int32_t h = int32_t(rows.size()), w = int32_t(rows[0].size());
  ASSERT_TRUE(allocate_pixels(o, w, h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = o.pixel_at(x, y);
      const uint8_t v = rows[size_t(y)][size_t(x)] == '#' ? 0xFF : 0;
      p[0] = p[1] = p[2] = v;
      p[3] = 0xFF;  // the fourth byte never counts
    }
}

class WindowCommandsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    engine.platform.window_system = &windows;
    engine.scripts->config.width = 320;
    engine.scripts->config.height = 240;
    engine.scripts->config.window_frame = 1;
    engine.scripts->config.title = "main";
    engine.host->game_directory = "/games/demo";
    auto& commands = engine.scripts->commands;
    commands.resize(85);
    commands[kWindow] = {"window", {"no", "title", "x", "y", "z", "w", "h", "front", "max", "full", "min", "close",
                                    "object", "menu", "shape", "drag"},
                         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {}};
    commands[kHide] = {"hide", {"no"}, {0}, {}};
    commands[kInfo] = {"info", {"no", "var"}, std::vector<uint8_t>(13, 0), {}};
    commands[kSwitches] = {"switches", {"saver", "inactive"}, {0, 0}, {}};
    register_all_commands(engine);
    register_command(engine, kHalt, [](Engine&) -> int8_t { return -1; });  // ends the pass
    ASSERT_EQ(open_main_window(engine), 0);
    show_engine_window(engine, 0);
    pump_window_events(engine);
    ASSERT_EQ(create_startup_display_tree(engine, 320, 240), 0);
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
  }

  // Runs one instruction of `opcode` with a fresh error list.
  void run(uint8_t opcode, const Args& args) {
    CodeBuilder b;
    std::vector<mbn::ArgumentRecord> records;
    for (auto& [id, expr] : args) records.push_back(b.argument(id, expr));
    b.instruction(opcode, 1, records);
    b.instruction(kHalt, 2, {});
    install(0, b);
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    add_context(engine.trees.script.get(), "t", 1);
    engine.error_report->numbers.clear();
    engine.stop = false;
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
  }

  EngineWindow& record(int i) { return engine.windows->windows[size_t(i)]; }
  HeadlessWindowSystem::Window* shown(int i) { return windows.window(record(i).handle); }
  DisplayObject* image(const std::string& path, const std::vector<std::string>& rows) {
    DisplayObject* o = create_image_object(engine, path, 1);
    if (o) paint(*o, rows);
    return o;
  }

  HeadlessWindowSystem windows{1280, 720};
};

TEST_F(WindowCommandsTest, CreatesASubWindowShownAtOnceWithItsClassAndDefaults) {
  run(kWindow, {{0, num(2)}, {1, text("second")}});
  EXPECT_FALSE(any_error());
  const EngineWindow& w = record(2);
  EXPECT_EQ(w.state, 1);
  EXPECT_EQ(w.width, 128);
  EXPECT_EQ(w.height, 128);
  EXPECT_EQ(w.close_mode, kCloseAsk);
  EXPECT_TRUE(w.prepared);
  ASSERT_NE(shown(2), nullptr);
  EXPECT_TRUE(shown(2)->shown);
  EXPECT_EQ(shown(2)->request.title, "second");
  EXPECT_EQ(shown(2)->request.class_name, ":games:demo_sub_2");
  EXPECT_EQ(shown(0)->request.class_name, ":games:demo");

  // Without a title nothing is created.
  run(kWindow, {{0, num(3)}, {5, num(50)}});
  EXPECT_TRUE(reported(101320));
  EXPECT_EQ(record(3).state, -1);
}

TEST_F(WindowCommandsTest, ConfiguresAnExistingWindowInTheCommandsOrder) {
  run(kWindow, {{0, num(1)}, {1, text("one")}, {5, num(200)}, {6, num(100)}, {2, num(7)}, {3, num(8)}});
  ASSERT_EQ(record(1).state, 1);
  EXPECT_EQ(shown(1)->request.width, 200);
  EXPECT_EQ(shown(1)->request.x, 7);  // a new window goes where it was asked to at once
  EXPECT_FALSE(shown(1)->request.centred);
  run(kWindow, {{0, num(1)}, {1, text("renamed")}, {2, num(30)}, {3, num(40)}, {6, num(90)}, {11, num(3)},
                {8, num(1)}, {10, num(1)}});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(shown(1)->request.title, "renamed");
  EXPECT_EQ(shown(1)->request.x, 30);
  EXPECT_EQ(shown(1)->request.y, 40);
  EXPECT_EQ(shown(1)->request.width, 200);  // only the height changed
  EXPECT_EQ(shown(1)->request.height, 90);
  EXPECT_EQ(record(1).close_mode, kCloseThisOnly);
  EXPECT_TRUE(shown(1)->maximise_box);
  EXPECT_TRUE(shown(1)->is_minimised);
  run(kWindow, {{0, num(1)}, {8, num(2)}, {10, num(0)}});
  EXPECT_FALSE(shown(1)->maximise_box);
  EXPECT_FALSE(shown(1)->is_minimised);

  // 83 reads them back; the edges come from the window and are stored in the record.
  declare_int(1000, -1);
  declare_text(1001, "x");
  struct Case {
    uint8_t id;
    int64_t expected;
  };
  for (Case c : {Case{2, 1}, Case{3, 1}, Case{6, 30}, Case{7, 40}, Case{9, 200}, Case{10, 90}, Case{11, 0},
                 Case{12, 0}}) {
    SCOPED_TRACE(int(c.id));
    run(kInfo, {{0, num(1)}, {1, ref(1000)}, {c.id, num(1)}});
    EXPECT_EQ(engine.variables[1000].integers[0], c.expected);
  }
  run(kInfo, {{0, num(1)}, {1, ref(1001)}, {5, num(1)}});
  EXPECT_EQ(engine.variables[1001].texts[0], "renamed");
  // The title into a number leaves it; the first present id decides.
  run(kInfo, {{0, num(1)}, {1, ref(1000)}, {5, num(1)}, {2, num(1)}});
  EXPECT_EQ(engine.variables[1000].integers[0], 1);
  engine.variables[1000].integers[0] = 77;
  run(kInfo, {{0, num(1)}, {1, ref(1000)}, {5, num(1)}});
  EXPECT_EQ(engine.variables[1000].integers[0], 77);
  // A window that does not exist clears the variable.
  run(kInfo, {{0, num(3)}, {1, ref(1000)}, {2, num(1)}});
  EXPECT_EQ(engine.variables[1000].integers[0], 0);
  run(kInfo, {{0, num(3)}, {1, ref(1001)}, {5, num(1)}});
  EXPECT_EQ(engine.variables[1001].texts[0], "");
}

TEST_F(WindowCommandsTest, RangeErrorsAndHidingRules) {
  struct Case {
    const char* name;
    uint8_t opcode;
    Args args;
    uint32_t error;
  };
  const Case cases[] = {
      {"index 4 in 81", kWindow, {{0, num(4)}, {1, text("t")}}, 101310},
      {"index -1 in 82", kHide, {{0, num(-1)}}, 101310},
      {"index 7 in 83", kInfo, {{0, num(7)}, {1, ref(1000)}, {2, num(1)}}, 101310},
      {"window 0 behind itself", kWindow, {{4, num(3)}}, 101310},
      {"close mode 3 for window 0", kWindow, {{11, num(3)}}, 101310},
      {"hiding window 0", kHide, {{0, num(0)}}, 101330},
      {"missing object", kWindow, {{12, text("W0/none")}}, 101250},
      {"missing drag area", kWindow, {{15, text("nothing")}}, 101250},
  };
  declare_int(1000, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.opcode, c.args);
    EXPECT_EQ(engine.error_report->numbers, std::vector<uint32_t>{c.error});
  }
  EXPECT_EQ(engine.variables[1000].integers[0], 5);
  EXPECT_EQ(record(0).close_mode, kCloseAsk);
  EXPECT_TRUE(shown(0)->shown);

  // 82 on a window that is not there does nothing; on a sub-window it hides it.
  run(kHide, {{0, num(2)}});
  EXPECT_FALSE(any_error());
  run(kWindow, {{0, num(2)}, {1, text("two")}});
  run(kHide, {{0, num(2)}});
  EXPECT_FALSE(shown(2)->shown);
  EXPECT_EQ(record(2).state, 1);
}

TEST_F(WindowCommandsTest, StackingPlacesWindowsAsAsked) {
  for (int i = 1; i <= 3; ++i) run(kWindow, {{0, num(i)}, {1, text("w")}});
  auto order = [&] {
    std::vector<int> indices;
    for (WindowHandle h : windows.stacking())
      for (int i = 0; i < 4; ++i)
        if (record(i).handle == h) indices.push_back(i);
    return indices;
  };
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
  run(kWindow, {{0, num(1)}, {4, num(1)}});  // topmost stays above what is raised later
  run(kWindow, {{0, num(2)}, {4, num(0)}});
  EXPECT_EQ(order(), (std::vector<int>{0, 3, 2, 1}));
  run(kWindow, {{0, num(1)}, {4, num(3)}});  // no longer topmost, just behind window 0
  EXPECT_EQ(order(), (std::vector<int>{1, 0, 3, 2}));
  run(kWindow, {{0, num(2)}, {4, num(2)}});
  EXPECT_EQ(order(), (std::vector<int>{2, 1, 0, 3}));
}

TEST_F(WindowCommandsTest, ScreenObjectMovesTheScreenMark) {
  DisplayObject* other = create_container_object(engine, "W1", 64, 64, 2);
  ASSERT_NE(other, nullptr);
  run(kWindow, {{0, num(1)}, {1, text("one")}, {12, text("W1")}});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(engine.display->screens[1], other);
  EXPECT_TRUE(other->is_window_root);
  EXPECT_TRUE(other->whole_changed);
  DisplayObject* w0 = engine.display->screens[0];
  run(kWindow, {{0, num(1)}, {12, text("W0")}});
  EXPECT_FALSE(other->is_window_root);
  EXPECT_EQ(engine.display->screens[1], w0);
}

TEST_F(WindowCommandsTest, HostSwitches) {
  EXPECT_TRUE(engine.interpreter.keep_running);  // scripts and sounds run while inactive until told not to
  run(kSwitches, {{0, num(0)}});
  EXPECT_FALSE(engine.windows->block_screen_saver);
  EXPECT_TRUE(engine.interpreter.keep_running);
  if (engine.sound) {
    EXPECT_TRUE(engine.sound->run_in_background.load());
  }
  run(kSwitches, {{1, num(0)}});
  EXPECT_FALSE(engine.interpreter.keep_running);
  EXPECT_FALSE(engine.sound->run_in_background.load());
  run(kSwitches, {{1, num(1)}});
  EXPECT_TRUE(engine.interpreter.keep_running);
  EXPECT_TRUE(engine.sound->run_in_background.load());
  // Only while window 0 is active.
  set_window_active(engine, 0, false);
  run(kSwitches, {{1, num(0)}});
  EXPECT_TRUE(engine.interpreter.keep_running);
}

// ---- shapes ----

TEST(WindowShape, RowsOfRunsFromTheTop) {
  DisplayObject ring;
  paint(ring, {".###.",  //
               "#...#",  //
               "#.#.#",  //
               ".###."});
  std::vector<ShapeRect> rects;
  ASSERT_EQ(build_window_shape(ring, rects), ShapeBuild::ok);
  const std::vector<std::array<int32_t, 4>> expected = {{1, 0, 4, 1}, {0, 1, 1, 2}, {4, 1, 5, 2}, {0, 2, 1, 3},
                                                        {2, 2, 3, 3}, {4, 2, 5, 3}, {1, 3, 4, 4}};
  ASSERT_EQ(rects.size(), expected.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((std::array<int32_t, 4>{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom}), expected[i]);
  }

  DisplayObject black;
  paint(black, {"...", "..."});
  ASSERT_EQ(build_window_shape(black, rects), ShapeBuild::ok);
  EXPECT_TRUE(rects.empty());

  DisplayObject empty;  // never given pixels
  EXPECT_EQ(build_window_shape(empty, rects), ShapeBuild::no_pixels);
}

TEST(WindowShape, LongRunsMatchAPixelByPixelScan) {
  // Runs of every length from 1 to 40 at every offset, so block-wise scanning meets each edge.
  std::vector<std::string> rows;
  for (int length = 1; length <= 40; ++length)
    for (int offset = 0; offset < 9; ++offset) {
      std::string row(64, '.');
      for (int x = offset; x < 64; x += length + 3)
        for (int i = 0; i < length && x + i < 64; ++i) row[size_t(x + i)] = '#';
      rows.push_back(row);
    }
  DisplayObject image;
  paint(image, rows);
  image.pixel_at(5, 0)[3] = 0;  // the fourth byte alone never makes a pixel black or lit
  std::vector<ShapeRect> expected;
  for (int32_t y = 0; y < int32_t(rows.size()); ++y)
    for (int32_t x = 0; x < 64;) {
      if (rows[size_t(y)][size_t(x)] == '.') {
        ++x;
        continue;
      }
      int32_t start = x;
      while (x < 64 && rows[size_t(y)][size_t(x)] == '#') ++x;
      expected.push_back({start, y, x, y + 1});
    }
  ASSERT_LE(expected.size(), kMaxShapeRects);
  std::vector<ShapeRect> rects;
  ASSERT_EQ(build_window_shape(image, rects), ShapeBuild::ok);
  ASSERT_EQ(rects.size(), expected.size());
  for (size_t i = 0; i < rects.size(); ++i)
    ASSERT_TRUE(rects[i].left == expected[i].left && rects[i].right == expected[i].right &&
                rects[i].top == expected[i].top)
        << i;
}

TEST(WindowShape, AtMost1999Rectangles) {
  // Every other pixel lit: one rectangle per lit pixel.
  auto stripes = [](int runs) {
    std::string row;
    for (int i = 0; i < runs; ++i) row += "#.";
    return std::vector<std::string>{row};
  };
  DisplayObject fits, over;
  paint(fits, stripes(1999));
  paint(over, stripes(2000));
  std::vector<ShapeRect> rects;
  EXPECT_EQ(build_window_shape(fits, rects), ShapeBuild::ok);
  EXPECT_EQ(rects.size(), 1999u);
  EXPECT_EQ(build_window_shape(over, rects), ShapeBuild::too_complex);
}

TEST_F(WindowCommandsTest, ShapeCommandShapesWindowZeroOrFails) {
  image("ring", {"###", "#.#", "###"});
  run(kWindow, {{0, num(0)}, {14, text("ring")}, {8, num(1)}});
  EXPECT_FALSE(any_error());
  ASSERT_TRUE(shown(0)->shaped);
  EXPECT_EQ(shown(0)->shape.size(), 4u);
  EXPECT_TRUE(shown(0)->maximise_box);

  image("dark", {"..", ".."});
  run(kWindow, {{14, text("dark")}});
  EXPECT_TRUE(shown(0)->shaped);
  EXPECT_TRUE(shown(0)->shape.empty());

  // Too complex: the player is told, the command ends before its later arguments.
  std::string row;
  for (int i = 0; i < 2000; ++i) row += "#.";
  image("lace", {row});
  run(kWindow, {{14, text("lace")}, {8, num(0)}});
  EXPECT_EQ(dialogs.messages().size(), 1u);
  EXPECT_TRUE(shown(0)->shape.empty());
  EXPECT_TRUE(shown(0)->maximise_box);

  // An image without pixels fails the same way, without a message.
  ASSERT_NE(create_image_object(engine, "blank", 1), nullptr);
  run(kWindow, {{14, text("blank")}, {8, num(0)}});
  EXPECT_TRUE(shown(0)->maximise_box);
  EXPECT_EQ(dialogs.messages().size(), 1u);
}

// ---- drag area ----

class DragAreaTest : public WindowCommandsTest {
 protected:
  // A click at (x, y) of window 0, then the next frame's input step.
  int click(int32_t x, int32_t y) {
    windows.set_pointer(record(0).handle, x, y);
    WindowEvent e;
    e.kind = WindowEventKind::mouse_button_down;
    e.window = record(0).handle;
    e.virtual_key = 1;
    windows.push_event(std::move(e));
    const int before = shown(0)->moves_begun;
    pump_window_events(engine);
    process_frame_input(engine, 0);
    return shown(0)->moves_begun - before;
  }
};

TEST_F(DragAreaTest, NonBlackPixelsStartADragAtTheClicksOffset) {
  // A 4 x 4 handle inside a group at (10, 20), itself at (5, 5) in the group: screen (15, 25).
  DisplayObject* group = create_container_object(engine, "W0/g", 100, 100, 1);
  ASSERT_NE(group, nullptr);
  group->x = 10, group->y = 20;
  DisplayObject* handle = image("W0/g/h", {"#...", "....", "....", "...#"});
  handle->x = 5, handle->y = 5;
  run(kWindow, {{15, text("W0/g/h")}});
  ASSERT_FALSE(any_error());
  EXPECT_EQ(engine.display->drag_area, handle);
  // Only clicks below the area's own size are tested at all; this one is off it.
  EXPECT_EQ(click(3, 3), 0);
  EXPECT_EQ(click(15, 25), 0);  // outside the group-offset area: x < left

  // Put it at the corner to test the pixels themselves.
  group->x = 0, group->y = 0, handle->x = 0, handle->y = 0;
  EXPECT_EQ(click(0, 0), 1);  // lit
  EXPECT_EQ(click(1, 0), 0);  // black
  EXPECT_EQ(click(3, 3), 1);

  // Partly off-screen: the visible part is clipped, the pixel is still the one under the click.
  handle->x = -2, handle->y = -2;
  EXPECT_EQ(click(1, 1), 1);  // pixel (3, 3)
  EXPECT_EQ(click(0, 0), 0);  // pixel (2, 2)
}

TEST_F(DragAreaTest, NestedOffsetsAddUp) {
  DisplayObject* group = create_container_object(engine, "W0/g", 100, 100, 1);
  ASSERT_NE(group, nullptr);
  group->x = 1, group->y = 2;
  DisplayObject* handle = image("W0/g/h", {"#.##", "####", "####", "####"});
  handle->x = 1, handle->y = 0;
  run(kWindow, {{15, text("W0/g/h")}});
  EXPECT_EQ(click(2, 2), 1);  // pixel (0, 0)
  EXPECT_EQ(click(3, 2), 0);  // pixel (1, 0), black
  EXPECT_EQ(click(1, 2), 0);  // left of the area
}

TEST_F(DragAreaTest, DestroyedOrEmptyAreasAndClosedWindowsStartNothing) {
  DisplayObject* handle = image("W0/h", {"##", "##"});
  run(kWindow, {{15, text("W0/h")}});
  EXPECT_EQ(click(1, 1), 1);
  destroy_object(engine, handle->owner);
  EXPECT_EQ(engine.display->drag_area, nullptr);
  EXPECT_EQ(click(1, 1), 0);

  ASSERT_NE(create_image_object(engine, "W0/blank", 1), nullptr);
  run(kWindow, {{15, text("W0/blank")}});
  EXPECT_EQ(click(0, 0), 0);

  // A drag asked for by a window that closes before the next frame is dropped.
  run(kWindow, {{0, num(1)}, {1, text("one")}, {11, num(3)}});
  image("W0/h2", {"##", "##"});
  run(kWindow, {{15, text("W0/h2")}});
  windows.set_pointer(record(1).handle, 0, 0);
  WindowEvent e;
  e.kind = WindowEventKind::mouse_button_down;
  e.window = record(1).handle;
  e.virtual_key = 1;
  windows.push_event(std::move(e));
  pump_window_events(engine);
  EXPECT_EQ(engine.windows->pending_drag, 2);
  close_engine_window(engine, 1);
  EXPECT_EQ(engine.windows->pending_drag, 0);
}

}  // namespace
}  // namespace mv::test
