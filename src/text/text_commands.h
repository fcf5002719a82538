#pragma once
// The text commands: set_text_style (17), get_text_info (18), end_message_block (56),
// set_message_window (73), get_message_info (74), append_message_value (79) and
// append_message_text (84).
#include <cstdint>

namespace mv {

class Engine;

// Binds the seven commands and lets the interpreter step contexts that wait for their message.
void register_text_commands(Engine& engine);

int8_t set_text_style(Engine& engine);
int8_t get_text_info(Engine& engine);
int8_t end_message_block(Engine& engine);
int8_t set_message_window(Engine& engine);
int8_t get_message_info(Engine& engine);
int8_t append_message_value(Engine& engine);
int8_t append_message_text(Engine& engine);

}  // namespace mv
