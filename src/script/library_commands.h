#pragma once

namespace mv {

class Engine;

// The script library commands: 42 (math functions) and 77 (text functions).
void register_library_commands(Engine& engine);

}  // namespace mv
