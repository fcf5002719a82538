#pragma once
// A fresh engine on headless windows, with the main window open (640 x 480 unless the test
// changes the configuration first).
#include <gtest/gtest.h>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/frame_loop.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/window_system.h"
#include "script/compiled_set.h"

namespace mv::test {

// Paints an 8 x 8 box at (2, 3) of window 0 in a colour of this frame (blue = frame x 10): the
// picture the windowed-run tests follow from frame to frame.
inline void paint_frame_box(Engine& e) {
  NamedNode* node = find_node(e, e.trees.display.get(), "W0/box", 0);
  DisplayObject* box = node ? display_object_of(node) : create_image_object(e, "W0/box", 1);
  if (!box) return;
  if (!box->pixels) {
    allocate_pixels(*box, 8, 8);
    box->x = 2, box->y = 3;
  }
  for (int i = 0; i < 64; ++i) {
    uint8_t* p = box->pixels.get() + i * 4;
    p[0] = uint8_t(e.frame->frame_counter * 10), p[1] = 0x40, p[2] = 0x80, p[3] = 0xFF;
  }
  mark_changed(box->owner);
}

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() : engine(services()) {
    engine.scripts->config.width = 640;
    engine.scripts->config.height = 480;
    engine.scripts->config.window_frame = 1;
    engine.scripts->config.title = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
  }

  PlatformServices services() {
    PlatformServices s{&clock, &dialogs, &fs};
    s.window_system = &windows;
    return s;
  }

  // Opens, shows and activates the main window.
  void open_main() {
    ASSERT_EQ(open_main_window(engine), 0);
    show_engine_window(engine, 0);
    pump_window_events(engine);
    ASSERT_TRUE(engine.windows->windows[0].active);
  }

  EngineWindow& window(int i) { return engine.windows->windows[size_t(i)]; }

  void push(WindowEventKind kind, int index, int32_t key = 0) {
    WindowEvent e;
    e.kind = kind;
    e.window = window(index).handle;
    e.virtual_key = key;
    windows.push_event(std::move(e));
  }

  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  HeadlessWindowSystem windows{1280, 720};
  Engine engine;
};

}  // namespace mv::test
