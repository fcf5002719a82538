// Image effects from an assembled game: which operation the arguments select, and the text
// of a parameter range error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// The game scales a 4 by 2 box into "d" with invert and scale_nearest both set, reads back d's
// size and one pixel, draws text and then copies a region into "e", and finally gives blur a
// parameter of 300, the step the run is expected to fail on.
constexpr const char* kEffectsGame = R"(
global int scaled_width = 0
global int scaled_height = 0
global int colour = 7
global int after_text = 0

SYSTEM_START:
    set_display_object name = "box/", priority = 1, width = 4, height = 2
    apply_image_effect name = "box/", destination = "d", invert = 1, scale_nearest = 1, width = 3, height = 5
    query_display_object name = "d", width = 1, result = scaled_width
    query_display_object name = "d", height = 1, result = scaled_height
    apply_image_effect name = "d", invert = 1, brightness = 1, parameter = 128
    query_display_object name = "d", object_colour = 1, px = 0, py = 0, result = colour
    apply_image_effect name = "d", draw_text = 1, text = "ab", copy_region = 1, destination = "e", x2 = 1
    query_display_object name = "e", width = 1, result = after_text
    apply_image_effect name = "d", blur = 1, parameter = 300
    end_engine
)";

TEST(EffectsEndToEnd, SelectionOrderAndTheRangeErrorText) {
  test::TempDir dir;
  std::ofstream(dir / "game.mvp") << "title \"effects\"\nsize 320 240\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << kEffectsGame;
  test::RunResult asm_run =
      test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  ASSERT_EQ(asm_run.status, 0) << asm_run.out;
  std::string dump = dir / "vars.json";
  test::RunResult r = test::run_engine("--headless --release --frames 10 --dump-vars " + dump + " " + dir.path());
  // Status 1 comes from the blur's range error, but the variables stored before it are still
  // written to the dump.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("error 101000"), std::string::npos) << r.out;
  // The report must name the command, the parameter, the rejected value 300 and the bound 256.
  for (const char* part : {"apply_image_effect", "parameter", "300", "256"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  std::string json = test::read_file(dump);
  // The globals take ids from 1000 in declaration order: scaled_width 1000, scaled_height 1001,
  // colour 1002, after_text 1003. The match needs the exact JSON layout of a scalar integer.
  auto has = [&](const std::string& variable, const std::string& value) {
    EXPECT_NE(json.find("\"" + variable + "\": {\"type\": \"integer\", \"dims\": [], \"values\": [" + value + "]"),
              std::string::npos)
        << variable << "\n" << json;
  };
  has("1000", "3");  // scaling is looked at before inversion
  has("1001", "5");
  // colour is declared as 7, so reading 0 also shows that the pixel query stored its result.
  has("1002", "0");  // brightness 128 before inversion: the black stays black
  has("1003", "2");  // the text ran, then the copy of columns 0 ... 1
}

}  // namespace
}  // namespace mv
