/*
 * Turns the engine's argv into an EngineOptions record and supplies the usage text.
 * parse_engine_options walks the arguments once from index 1. Flags are set directly, and each
 * option's value is pulled through a local lambda that consumes the next argument; numeric values
 * go through parse_count, which accepts only plain decimal digits. The first usage error stops the
 * walk, leaves its explanation in error and returns 2. A `--` hands up to kMaxGameArguments
 * following arguments to the game and ends option parsing. After the walk, a check across options
 * rejects two outputs that both name standard output.
 */
#include "host/command_line.h"

#include <algorithm>
#include <string_view>

#include "host/scripted_answers.h"

namespace mv {
namespace {

// A whole non-negative decimal number, at most 18 digits.
bool parse_count(std::string_view s, int64_t& out) {
  // The 18-digit cap keeps v * 10 + digit inside int64_t: the largest 18-digit value, 10^18 - 1,
  // is below the int64_t limit of about 9.2 * 10^18. An empty value fails, so an empty --frames
  // value is an error rather than zero.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    // Signs, spaces and every other character are rejected, so a negative value such as -1 cannot
    // be given. Leading zeros are accepted: 007 yields 7.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // out is written only on success, so a failed parse leaves the option's earlier value in place.
  out = v;
  return true;
}

}  // namespace

const char* engine_usage() {
  return "usage: mvengine [options] [GAME_DIR] [-- ARG...]\n"
         "  GAME_DIR        the game folder (default: the folder of an executable that carries\n"
         "                  the game's data, else the current directory)\n"
         "  ARG...          the game's own command line, read by its scripts (the first 8)\n"
         "  --headless      no window and no sound card: sound is mixed in memory on a virtual\n"
         "                  clock paced by the frame rate;\n"
         "                  without a display the engine runs headless anyway;\n"
         "                  windows count as active; message boxes take their default answer;\n"
         "                  error reports go to stderr\n"
         "  --frames N      end after N frames\n"
         "  --click-every N press the left mouse button for one frame in every N (headless runs)\n"
         "  --scale N       show windows at N times the game size (1 ... 8; windowed runs)\n"
         "  --present P     draw window 0 through P: surface or renderer (default: the faster one)\n"
         "  --present-test  measure which path is faster even when an earlier start's choice is kept\n"
         "  --frame-thread  run the frames on a thread of their own, as the configuration's\n"
         "                  frame-thread setting does (windowed runs)\n"
         "  --no-dialogs    windowed runs: message boxes take their default answer, the error\n"
         "                  dialog exits (reports go to stderr)\n"
         "  --answers LIST  answer message boxes, the quit question, input dialogs and popup\n"
         "                  menus in turn: ok, cancel, yes, no, text:TEXT, menu:N, separated by\n"
         "                  commas (\\, in TEXT for a comma); past the list, headless runs take\n"
         "                  the default and say so on stderr\n"
         "  --release       force release mode: no script compiler is started, loose files are read\n"
         "  --dump-vars F   at exit, write every declared script variable to F as JSON\n"
         "  --screenshot F  at exit, write window 0's composed screen to F as PNG\n"
         "                  (F = -: to standard output, for one of the two)\n"
         "  --audio-out F   at exit, write everything the sound mixer played to F as WAV\n"
         "  --list GAME_DIR print what the compiled script set of a game folder holds\n"
         "  --help, --version\n";
}

int parse_engine_options(int argc, const char* const* argv, EngineOptions& options, std::string& error) {
  bool have_dir = false;
  // argv[0] becomes the game's program name; with argc 0 or a null argv[0], "mvengine" is used
  // instead. assign(1, ...) also drops any arguments already in the vector.
  options.game_arguments.assign(1, argc > 0 && argv[0] ? argv[0] : "mvengine");
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      // As the game reads its command line: the first 8 arguments count, the rest are not read.
      int last = std::min(argc, i + 1 + int(kMaxGameArguments));
      // Example: argc 12 with `--` at index 2 gives last = min(12, 2 + 1 + 8) = 11, so argv[3]
      // through argv[10] are copied and argv[11] is dropped. With fewer trailing arguments, last
      // is argc and all of them are taken.
      options.game_arguments.insert(options.game_arguments.end(), argv + i + 1, argv + last);
      // Everything after `--` belongs to the game, so nothing later is checked as an option, not
      // even a second game folder.
      break;
    }
    // Takes the following argument as this option's value by advancing the loop index, so the
    // value is never examined as an option itself. An option at the very end of the line fails
    // with "needs a value". A value that starts with '-' is accepted as it stands.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--frame-thread") {
      options.frame_thread = true;
    } else if (arg == "--no-dialogs") {
      options.no_dialogs = true;
    } else if (arg == "--release") {
      options.release = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--frames") {
      std::string n;
      if (!value(n)) return 2;
      // frame_limit keeps its default of -1, meaning no limit, unless this option is given; a
      // value of 0 is accepted.
      if (!parse_count(n, options.frame_limit)) {
        error = "--frames needs a whole number of frames, not '" + n + "'";
        return 2;
      }
    } else if (arg == "--click-every") {
      std::string n;
      if (!value(n)) return 2;
      // 0 passes parse_count but is refused here, because 0 in the record means the button is
      // never pressed.
      if (!parse_count(n, options.click_every) || options.click_every < 1) {
        error = "--click-every needs a whole number of frames from 1 up, not '" + n + "'";
        return 2;
      }
    } else if (arg == "--scale") {
      std::string n;
      if (!value(n)) return 2;
      int64_t scale = 0;
      // The value is parsed into a local, so a rejected value such as 9 leaves options.scale
      // untouched.
      if (!parse_count(n, scale) || scale < 1 || scale > 8) {
        error = "--scale needs a whole number from 1 to 8, not '" + n + "'";
        return 2;
      }
      options.scale = int(scale);
    } else if (arg == "--present") {
      std::string p;
      if (!value(p)) return 2;
      if (p == "surface") {
        options.present = PathChoice::surface;
      } else if (p == "renderer") {
        options.present = PathChoice::renderer;
      } else {
        error = "--present takes surface or renderer, not '" + p + "'";
        return 2;
      }
    } else if (arg == "--answers") {
      // The list is parsed here only so that a malformed one is reported as a usage error at
      // start-up. The parsed entries are discarded, and options keeps the raw text.
      if (!value(options.answers)) return 2;
      std::vector<ScriptedAnswer> list;
      if (!parse_scripted_answers(options.answers, list, error)) return 2;
    } else if (arg == "--present-test") {
      options.present_test = true;
    } else if (arg == "--dump-vars") {
      if (!value(options.dump_vars)) return 2;
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot)) return 2;
    } else if (arg == "--audio-out") {
      if (!value(options.audio_out)) return 2;
    } else if (arg == "--list") {
      if (!value(options.list_dir)) return 2;
      options.list = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return 2;
    } else if (have_dir) {
      error = "only one game folder may be given";
      return 2;
    } else {
      options.game_dir = std::string(arg);
      options.game_dir_given = have_dir = true;
    }
  }
  // This is checked after the walk because the two options may come in either order. "-" names
  // standard output, and only one of the two may write there.
  if (options.dump_vars == "-" && options.screenshot == "-") {
    error = "--dump-vars and --screenshot cannot both write to standard output";
    return 2;
  }
  return 0;
}

}  // namespace mv
