#pragma once
// Keyboard, mouse and joystick input as numbered virtual keys that advance once per frame:
// each has a state (up or down), a signed frame counter (positive: frames held, negative:
// frames released, 0: never seen) and a press count. Snapshots are taken by poll_input on the
// thread that pumps events; process_frame_input advances the keys once per frame.
#include <cstdint>

#include "host/host_state.h"

namespace mv {

class Engine;

// The keyboard keys that are advanced each frame, in their order (117 codes).
inline constexpr int kKeyboardTableSize = 117;
extern const uint8_t kKeyboardTable[kKeyboardTableSize];

// One step of a key's two-state machine with its current down bit.
void advance_key(HostState& host, int key, bool down);

// Takes the input snapshot: the active window (the lowest index whose window is active), the
// keyboard and mouse buttons while one is active (every key up otherwise), and the pointer
// position in each window with its outside flag.
void poll_input(Engine& engine);

// Advances every key once (mouse, keyboard, joysticks), then runs the cursor auto-hide of
// window 0 with the frame time `now` and applies a pending cursor change.
void process_frame_input(Engine& engine, uint32_t now);

// Opens up to 16 joysticks; sets the joystick count and the present flag; returns the count.
int detect_joysticks(Engine& engine);

// Commands 31 (input switches) and 48 (mouse cursor).
void register_input_commands(Engine& engine);

}  // namespace mv
