#pragma once
// Command 52: a call into a function of the game's plug-in library (services/plugin_abi.h). The
// first call loads the library named by the game from the game folder; it serves every later
// call, whatever library they name, and is closed at shutdown.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mv {

class Engine;
class PluginLibrary;

struct PluginState {
  std::unique_ptr<PluginLibrary> library;
  PluginState();
  ~PluginState();
};

void register_plugin_commands(Engine& engine);

// The library file a game's name stands for: ".dll" appended unless the name ends in it (any
// case), then that ending replaced by ".so" ("Tools" -> "Tools.so", "a.DLL" -> "a.so"). The
// first element is the name as the game sees it (for the message), the second the file.
struct PluginFileName {
  std::string game_name;
  std::string file;
};
PluginFileName plugin_file_name(std::string_view name);

// The script's input as the plug-in receives it: at most 4095 bytes, never half a character.
std::string plugin_input(std::string_view text);

// What a call gives back.
struct PluginCallResult {
  int64_t result = 0;
  std::string output;  // up to the buffer's first zero, never past its end
  bool called = false;  // the function exists
};

// Loads the library unless one is loaded: 0, or -1 after the "not found" message (the stop flag
// is then set).
int load_plugin(Engine& engine, std::string_view name);
// Calls `function` of the loaded library (nothing when there is none or it lacks the function).
PluginCallResult call_plugin(Engine& engine, const std::string& function, int64_t parameter, std::string_view input);

// Closes the library (shutdown).
void close_plugin(Engine& engine);

}  // namespace mv
