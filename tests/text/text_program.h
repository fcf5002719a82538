#pragma once
// A game assembled from mvasm source and run headless in this process, frame by frame, with
// the synthetic font (or another font source) and a transparent 200 x 60 picture "window.png"
// in its folder for message windows. Global variables are numbered from 1000 in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "graphics/display_object.h"
#include "graphics/screenshot.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "host/headless_runner.h"
#include "host/input.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/font_source.h"
#include "script/variables.h"
#include "support/reports.h"

namespace mv::test {

class TextProgram {
 public:
  // `source` is the whole script (declarations, SYSTEM_START and the rest).
  explicit TextProgram(const std::string& source, FontSource* fonts = nullptr) {
    asmtool::AssembleResult a = asmtool::assemble(
        "p.mvp", {{"p.mvp", "title \"t\"\nsize 320 240\nscript \"s.mvs\"\n"}, {"s.mvs", source}});
    EXPECT_TRUE(a.ok) << a.error;
    for (const auto& [name, bytes] : a.files) files.add_file(name, bytes);
    DisplayObject picture;
    EXPECT_TRUE(allocate_pixels(picture, 200, 60));
    std::fill_n(picture.pixels.get(), size_t(200) * 60 * 4, uint8_t(0));
    std::vector<uint8_t> png;
    EXPECT_TRUE(encode_png(picture, true, png));
    files.add_file("window.png", png);
    engine.platform.fonts = fonts ? fonts : &synthetic;
    started = a.ok && start_engine(engine) == 0;
  }

  // Runs frames; the left button goes down in the first of them when `click` is set.
  void frames(int n, bool click = false) {
    for (int i = 0; i < n && started && !engine.stop && !engine.end_requested; ++i) {
      advance_key(*engine.host, 1, click && i == 0);
      run_frame(engine);
    }
  }

  int64_t integer(int number, int64_t element = 0) { return read_integer_element(engine, number, element); }
  std::string text(int number, int64_t element = 0) {
    const std::string* t = read_text_element(engine, number, element);
    return t ? *t : std::string("<none>");
  }
  bool reported(uint32_t number) const { return test::reported(engine, number); }
  const std::vector<uint32_t>& errors() const { return engine.error_report->numbers; }
  // The run reported `error`, or nothing at all when it is 0.
  bool ended_with(uint32_t error) const { return error ? reported(error) : errors().empty(); }

  SyntheticFontSource synthetic;
  VirtualClock clock{1000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem files;
  Engine engine{{&clock, &dialogs, &files}};
  bool started = false;
};

}  // namespace mv::test
