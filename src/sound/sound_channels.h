#pragma once
// How a channel plays: script volume, pan and frequency as device values, fades on the 20 ms
// tick, play-position tracking that counts passes, and the pause while the window is inactive.
// Everything here runs on the sound thread (or a headless tick) under the engine lock.
#include <cstdint>
#include <functional>

namespace mv {

struct SoundChannel;
struct SoundState;

inline constexpr int32_t kLevelTwo = -8428;  // 4000 x log10(2 / 256): the level of a stopping engine

// Device values of the script settings.
int32_t device_volume(int32_t volume, bool audible);
int32_t device_pan(int32_t pan);
int32_t device_frequency(int32_t frequency, int32_t rate);

// Handlers of the queue kinds: 1 done, 0 not yet (run again next tick), or an error code.
int play_channel(SoundState& s, SoundChannel& c, int32_t fade_ms, uint32_t now);
int stop_channel(SoundState& s, SoundChannel& c, int32_t fade_ms, uint32_t now);
void set_channel_volume(SoundState& s, SoundChannel& c, int32_t volume);
void set_channel_fade_target(SoundChannel& c, int32_t volume);
void set_channel_pan(SoundState& s, SoundChannel& c, int32_t pan);
void set_channel_frequency(SoundState& s, SoundChannel& c, int32_t frequency);
// Silences and releases everything, state idle.
void silence_and_release(SoundState& s, SoundChannel& c);

// The tick steps over every channel of the sound tree.
void handle_focus(SoundState& s, uint32_t now, bool stopping);
void advance_fades(SoundState& s, uint32_t now);
int track_positions(SoundState& s, bool stopping);
int refill_buffers(SoundState& s, bool stopping);

// Calls `f` for the channel of every node of the sound tree until it returns false.
void for_each_channel(SoundState& s, const std::function<bool(SoundChannel&)>& f);

}  // namespace mv
