#pragma once
// The ring of sound commands between the script commands and the sound thread, and the
// sound thread's tick that runs it.
#include <cstdint>
#include <string_view>

namespace mv {

class Engine;
struct NamedNode;
struct SoundState;

// Posts an entry (the poster must not hold the engine lock): its ring index, or -1 when sound
// is off or the ring was full (110200 reported; the new entry is dropped, nothing queued is).
int post_sound_command(Engine& engine, NamedNode* node, uint8_t kind, int32_t parameter,
                       std::string_view file_name = {});

// Waits until the entry at `index` is done: 0, or -1 when the ticks have ended or the engine
// stops first. A headless wait runs the ticks itself, sleeping the clock to each one.
int wait_sound_command(Engine& engine, int index);

// Marks every queued entry for the node dead (under the engine lock).
void forget_sound_node(SoundState& s, NamedNode* node);

// One tick at `now` under the engine lock: focus, queued entries, fades, tracking, refills.
// 0, or the error code that ends the ticks.
int sound_tick(SoundState& s, uint32_t now, bool stopping);

// Runs the commands posted since the last tick, between ticks (the sound thread, under the
// engine lock); 0, or the error that ends the ticks.
int run_posted_commands(SoundState& s, uint32_t now);

// Wakes the sound thread to run the posted commands before its next tick. Call without the
// engine lock held.
void wake_sound_thread(SoundState& s);

}  // namespace mv
