#pragma once
// Reading a sound's file for the sound thread. The resource reader may report errors, which
// only the thread running the frames does: a headless run ticks on that thread and reads at
// once; the sound thread asks that thread for the file and takes it on a later tick.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class Engine;
struct SoundState;

// Under the engine lock: 0 the file is in `bytes`, 1 not yet read (asked for), -1 it could not
// be read.
int take_sound_file(SoundState& s, const std::string& name, std::vector<uint8_t>& bytes);

// On the thread running the frames, without the engine lock held: reads the file the sound
// thread asked for, if any.
void serve_sound_file_request(Engine& engine);

}  // namespace mv
