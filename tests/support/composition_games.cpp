/*
 * Builds the composition test games: a table of script sources with their frame limits and
 * expected results, a writer that puts each game's project, script and flat pictures into a folder
 * and assembles it with mvasm, and a runner that starts mvengine on that folder and collects its
 * status, output, variable dump and screenshot. The folder must be built with
 * build_composition_game before run_composition_game reads it.
 */
#include "support/composition_games.h"

#include <cstdint>
#include <fstream>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv::test {
namespace {

// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
std::string flat_bmp(int width, int height, uint32_t rgb) {
  // Each BMP row is padded to a multiple of 4 bytes: width 20 gives 60 bytes with no padding,
  // width 10 gives 30 rounded up to 32.
  const int stride = (width * 3 + 3) & ~3;
  // The pixel data starts after the 14-byte file header and the 40-byte info header, so a 20 x 20
  // picture is 54 + 1200 = 1254 bytes.
  const uint32_t data = uint32_t(stride * height), file = 54 + data;
  std::string b;
  auto u16 = [&](uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b += "BM";
  u32(file), u32(0), u32(54);
  // The height is positive, so rows run bottom-up; every row is the same colour here, so the order
  // does not show.
  u32(40), u32(uint32_t(width)), u32(uint32_t(height)), u16(1), u16(24), u32(0), u32(data), u32(2835), u32(2835),
      u32(0), u32(0);
  for (int y = 0; y < height; ++y) {
    // BMP stores each pixel as blue, green, red, so the low byte of 0xRRGGBB is written first.
    for (int x = 0; x < width; ++x) b += char(rgb & 0xFF), b += char(rgb >> 8 & 0xFF), b += char(rgb >> 16 & 0xFF);
    b.append(size_t(stride - width * 3), '\0');
  }
  return b;
}

}  // namespace

const std::vector<CompositionGame>& composition_games() {
  // Each entry gives name, source, frame limit, exit status, dump fragments and an output
  // fragment. In container_query the red picture spans box x 4 to 23, so point 6,6 reads 16711680
  // (0xFF0000) and point 30,25 reads 0. In effect_on_container blue moves to x 8 over red, so
  // point 9,2 reads 255 (0x0000FF).
  static const std::vector<CompositionGame> games = {
      {"container_query", R"(
global int inside = 0
global int outside = 0
SYSTEM_START:
    set_display_object name = "box/", priority = 1, width = 40, height = 30, x = 10, y = 10
    set_display_object name = "box/red", priority = 1, image = "red.bmp", x = 4, y = 4
    wait frames = 2
    query_display_object name = "box/", object_colour = 1, px = 6, py = 6, result = inside
    query_display_object name = "box/", object_colour = 1, px = 30, py = 25, result = outside
    end_engine
)",
       10, 0, {"\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [16711680]}",
               "\"1001\": {\"type\": \"integer\", \"dims\": [], \"values\": [0]}"}, ""},
      {"wrong_mask_size", R"(
global int reached = 0
SYSTEM_START:
    set_display_object name = "mask", priority = 0, image = "small.bmp", visible = 0
    set_display_object name = "pic", priority = 1, image = "red.bmp", transition_mask = "mask", transition = 128
    wait frames = 3
    reached = 1
    end_engine
)",
       10, 1, {"\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [0]}"}, "error 100310"},
      {"effect_on_container", R"(
global int colour = 0
SYSTEM_START:
    set_display_object name = "box/", priority = 1, width = 40, height = 30
    set_display_object name = "box/red", priority = 1, image = "red.bmp"
    set_display_object name = "box/blue", priority = 2, image = "blue.bmp", x = 20
    wait frames = 1
    set_display_object name = "box/blue", x = 8
    apply_image_effect name = "box/"
    query_display_object name = "box/", object_colour = 1, px = 9, py = 2, result = colour
    wait frames = 1
    end_engine
)",
       10, 0, {"\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [255]}"}, ""},
      {"early_changes_only", R"(
global int waited = 0
SYSTEM_START:
    set_display_object name = "red", priority = 1, image = "red.bmp", x = 5, y = 5
    wait frames = 1
    set_display_object name = "blue", priority = 2, image = "blue.bmp", x = 15, y = 15
    wait frames = 1
    set_display_object name = "red", x = 40
    while waited < 30
        waited += 1
        wait frames = 1
    end
    end_engine
)",
       60, 0, {"\"1000\": {\"type\": \"integer\", \"dims\": [], \"values\": [30]}"}, ""},
  };
  return games;
}

std::string build_composition_game(const CompositionGame& game, const std::string& dir) {
  // Every game uses the same 128 x 96 project pointing at main.mvs, so only the script differs
  // between games.
  std::ofstream(dir + "/game.mvp") << "title \"" << game.name << "\"\nsize 128 96\nscript \"main.mvs\"\n";
  std::ofstream(dir + "/main.mvs") << game.source;
  std::ofstream(dir + "/red.bmp", std::ios::binary) << flat_bmp(20, 20, 0xFF0000);
  std::ofstream(dir + "/blue.bmp", std::ios::binary) << flat_bmp(20, 20, 0x0000FF);
  // The 10 x 10 picture differs in size from the 20 x 20 ones, which wrong_mask_size relies on for
  // its error.
  std::ofstream(dir + "/small.bmp", std::ios::binary) << flat_bmp(10, 10, 0x808080);
  RunResult r = run_shell(tools_dir() + "/mvasm " + dir + "/game.mvp -o " + dir + "/mvbin 2>&1");
  // Only mvasm's exit status decides success; its combined output is kept for the failure message.
  return r.status == 0 ? std::string() : "mvasm failed: " + r.out;
}

GameRun run_composition_game(const CompositionGame& game, const std::string& dir, const std::string& options,
                             const std::string& tag) {
  GameRun run;
  // The tag keeps the dump and screenshot of several runs on one folder apart.
  const std::string dump = dir + "/" + tag + "-vars.json", shot = dir + "/" + tag + ".png";
  // A window run's error report must not wait for a click on its message box.
  RunResult r = run_shell("MV_DIALOGS=headless " + app_dir() + "/mvengine " + options + " --release --frames " + std::to_string(game.frames) + " --dump-vars " + dump +
                           " --screenshot " + shot + " " + dir);
  run.status = r.status;
  run.output = r.out;
  // A dump or screenshot the run did not write reads back as an empty string.
  run.dump = read_file(dump);
  run.screenshot = read_file(shot);
  return run;
}

}  // namespace mv::test
