#pragma once

namespace mv {

class Engine;

// Command 19: the frame rate and frame skipping.
void register_frame_commands(Engine& engine);

}  // namespace mv
