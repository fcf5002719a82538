#pragma once
// Command 77: number/text conversion, extraction and deletion of characters, full-width and
// half-width conversion and letter case, on texts held in variables.
#include <cstdint>

namespace mv {

class Engine;

inline constexpr int kTextCommand = 77;

int8_t text_function(Engine& engine);

void register_text_function_command(Engine& engine);

}  // namespace mv
