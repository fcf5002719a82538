#pragma once
// Small games whose scripts observe composition (a container's composed pixels, a mask of the
// wrong size, an effect on a container, changes made in early frames only). The headless tests
// check what each observes; the real-window tests check that a window run observes the same.
#include <string>
#include <vector>

namespace mv::test {

struct CompositionGame {
  const char* name;
  const char* source;  // main.mvs in the assembler's language
  int frames;          // --frames limit
  int exit_status;     // what mvengine must end with
  // Expected fragments of the variable dump ("1000": ... values) and of the engine's output.
  std::vector<std::string> dump_has;
  std::string output_has;
};

const std::vector<CompositionGame>& composition_games();

// Writes the game into `dir` (project, script, pictures) and assembles it into dir/mvbin with
// mvasm; empty, or mvasm's output when assembling failed.
std::string build_composition_game(const CompositionGame& game, const std::string& dir);

// Runs mvengine on an assembled game folder with `options` (e.g. "--headless"), writing the
// variable dump and the screenshot beside it under `tag`.
struct GameRun {
  int status = -1;
  std::string output, dump, screenshot;
};
GameRun run_composition_game(const CompositionGame& game, const std::string& dir, const std::string& options,
                             const std::string& tag);

}  // namespace mv::test
