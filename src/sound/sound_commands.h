#pragma once
// The sound commands: sound_object (65), delete_sound (66) and get_sound_info (67). They run
// on the thread running the frames and reach the sound thread only through the command ring.
#include <cstdint>

namespace mv {

class Engine;

void register_sound_commands(Engine& engine);

int8_t sound_object(Engine& engine);
int8_t delete_sound(Engine& engine);
int8_t get_sound_info(Engine& engine);

}  // namespace mv
