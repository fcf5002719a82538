// A game that shows an AVI clip as a picture and steps its frames from a script: frame 0 after
// loading, frames set and stepped with an operator, the video's size back after the object was
// cropped, the same frame again after an effect, and frameCount itself refused with 100160.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/composition_games.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Builds one JSON entry for the run's dump, keyed by the variable number and holding a single
// integer with empty dims; for example int_var(1001, 10) gives "1001": {"type": "integer", "dims":
// [], "values": [10]}.
std::string int_var(int number, long long value) {
  return "\"" + std::to_string(number) + "\": {\"type\": \"integer\", \"dims\": [], \"values\": [" +
         std::to_string(value) + "]}";
}
// Repeats an 8-bit level into all three bytes of a 24-bit colour, so grey(5) is 0x050505 and
// grey(51) is 0x333333.
long long grey(int v) { return (long long)v * 0x010101; }

TEST(VideoScript, FrameStepsEffectsAndTheLastFrame) {
  // A missing test media folder skips the test and reports the reason instead of failing it.
  if (std::string why = test::testmedia_missing(); !why.empty()) GTEST_SKIP() << why;
  // The nine integer entries line up with the nine globals in declaration order: frame 3 stepped
  // by 4 lands on frame 7, the crop reads back width 10, and setting a frame brings back the full
  // width 32. Pixel (20,20) lies outside the 10x8 crop, so reading grey(51) there shows the whole
  // frame again. The inverted frame 2 reads the same grey(51) as before the effect. Frame 10 is
  // one past the clip's 10 frames, so the script stops with error 100160 before it sets reached,
  // which stays 0.
  test::CompositionGame game{"video_frames", R"(
global int c0 = 0
global int count = 0
global int c3 = 0
global int c7 = 0
global int cropped = 0
global int c2 = 0
global int restored = 0
global int again = 0
global int reached = 0
SYSTEM_START:
    set_display_object name = "v", priority = 1, image = "clip.avi"
    query_display_object name = "v", object_colour = 1, px = 3, py = 3, result = c0
    query_display_object name = "v", frame_count = 1, result = count
    set_display_object name = "v", frame = 3
    query_display_object name = "v", object_colour = 1, px = 3, py = 3, result = c3
    set_display_object name = "v", frame += 4
    query_display_object name = "v", object_colour = 1, px = 3, py = 3, result = c7
    set_display_object name = "v", image = "clip.avi", width = 10, height = 8
    query_display_object name = "v", width = 1, result = cropped
    set_display_object name = "v", frame = 2
    query_display_object name = "v", object_colour = 1, px = 20, py = 20, result = c2
    query_display_object name = "v", width = 1, result = restored
    apply_image_effect name = "v", invert = 1
    set_display_object name = "v", frame = 2
    query_display_object name = "v", object_colour = 1, px = 3, py = 3, result = again
    set_display_object name = "v", frame = 10
    reached = 1
    end_engine
)",
                             10, 1,
                             {int_var(1000, grey(5)), int_var(1001, 10), int_var(1002, grey(75)),
                              int_var(1003, grey(168)), int_var(1004, 10), int_var(1005, grey(51)),
                              int_var(1006, 32), int_var(1007, grey(51)), int_var(1008, 0)},
                             "error 100160"};
  test::TempDir dir;
  // The project names a 128x96 screen and the script written next to it.
  std::ofstream(dir / "game.mvp") << "title \"video\"\nsize 128 96\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << game.source;
  // The clip is 32x24 with 10 grey frames, which gives the expected width 32 and the frame limit
  // of 10.
  std::filesystem::copy_file(test::testmedia_dir() + "/video/avi/generated/raw-bgr24-32x24-10f-gray.avi",
                             dir / "clip.avi");
  // The assembler's stderr is folded into the captured output, so a failed build shows its
  // messages in the assertion below.
  test::RunResult built = test::run_shell(test::tools_dir() + "/mvasm " + dir.path() + "/game.mvp -o " +
                                          dir.path() + "/mvbin 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
  test::GameRun run = test::run_composition_game(game, dir.path(), "--headless", "headless");
  EXPECT_EQ(run.status, game.exit_status) << run.output;
  // Each expected variable entry must appear somewhere in the dump; a missing one prints the
  // fragment and the whole dump.
  for (const std::string& fragment : game.dump_has) EXPECT_NE(run.dump.find(fragment), std::string::npos) << fragment << "\n" << run.dump;
  EXPECT_NE(run.output.find(game.output_has), std::string::npos) << run.output;
}

}  // namespace
}  // namespace mv
