#include <cstdio>
#include <cstring>
#include <string>

#include "host/engine.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"

namespace {

// --list GAME_DIR: loads the compiled script set of a game folder and prints what it holds.
int list_script_set(const char* game_dir) {
  mv::SystemClock clock;
  mv::HeadlessDialogs dialogs(true);
  mv::DiskFileSystem files(game_dir);
  mv::HeadlessDisplay display;
  mv::Engine engine({&clock, &dialogs, &files, &display});

  // The start-up order: error texts first, so that every later report has its text.
  if (mv::load_error_texts(engine) != 0 || mv::load_command_table(engine) != 0 ||
      mv::load_script_header(engine) != 0 || mv::load_script_list(engine) != 0 ||
      mv::load_declarations(engine) != 0 || mv::load_label_table(engine) != 0 ||
      mv::load_startup_config(engine) != 0)
    return 1;

  const mv::ScriptSet& set = engine.scripts;
  std::printf("commands: %zu\n", set.commands.size());
  std::printf("variables: %d (highest %d), project value %d\n", int(engine.variables.size()), set.highest_variable,
              set.project_value);
  std::printf("scripts: %zu\n", set.script_names.size());
  for (size_t i = 0; i < set.script_names.size(); ++i)
    std::printf("  %5zu %s\n", i, mv::cp932_to_utf8(set.script_names[i]).c_str());
  std::printf("labels: %zu\n", set.labels.size());
  std::printf("declarations: %zu bytes\n", set.declarations.size());
  std::printf("error texts: %zu\n", set.error_numbers.size());
  const mv::StartupConfig& c = set.config;
  std::printf("screen: %d x %d\n", c.width, c.height);
  std::printf("title: %s\n", mv::cp932_to_utf8(c.title).c_str());
  std::printf("frame thread: %d, debug: %d, sound: %d, resizable: %d, window frame: %d\n", c.frame_thread_mode,
              c.debug_mode, c.sound_enabled, c.resizable_frame, c.window_frame);
  std::printf("image order: %d %d %d %d %d, sound order: %d %d\n", c.image_search_order[0], c.image_search_order[1],
              c.image_search_order[2], c.image_search_order[3], c.image_search_order[4], c.sound_search_order[0],
              c.sound_search_order[1]);
  return 0;
}

}  // namespace

// The engine executable. Until the runner lands it answers --help, --version and --list.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("mvengine 0.1.0\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--list") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "--list needs a game folder\n");
        return 2;
      }
      return list_script_set(argv[i + 1]);
    }
  }
  std::printf("usage: mvengine [options] [GAME_DIR]\n");
  std::printf("  --list GAME_DIR  print what the compiled script set of a game folder holds\n");
  return 0;
}
