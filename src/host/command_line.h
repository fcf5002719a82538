#pragma once
// The engine executable's command line.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/presentation.h"

namespace mv {

struct EngineOptions {
  std::string game_dir = ".";
  bool headless = false;
  bool release = false;
  int64_t frame_limit = -1;  // -1: no limit
  int64_t click_every = 0;   // headless: the left button is pressed in every N-th frame (0: never)
  std::string dump_vars;     // empty: no dump
  std::string screenshot;    // empty: none
  std::string audio_out;     // empty: the mix is not recorded
  bool help = false;
  bool version = false;
  std::string list_dir;  // --list: print the compiled set of this folder and end
  bool list = false;
  int scale = 1;                             // --scale: windowed windows at this multiple of the game size
  PathChoice present = PathChoice::automatic;  // --present: force window 0's path
  bool frame_thread = false;                   // --frame-thread: frames on their own thread
  bool no_dialogs = false;                     // --no-dialogs: boxes take their default answer
  std::string answers;                         // --answers: answers to boxes, dialogs and popups
  bool present_test = false;                   // --present-test: test the paths even when a choice is kept
  bool game_dir_given = false;
  // The game's command line: the program as started, then the ARGs after `--` (at most 8).
  std::vector<std::string> game_arguments;
};

// The game reads at most this many arguments after the program; later ones are dropped.
inline constexpr size_t kMaxGameArguments = 8;

// 0, or 2 for a usage error with its explanation in `error`.
int parse_engine_options(int argc, const char* const* argv, EngineOptions& options, std::string& error);

// The usage text printed by --help and after a usage error.
const char* engine_usage();

}  // namespace mv
