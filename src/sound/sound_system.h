#pragma once
// The sound subsystem's life in a run: start-up on the platform's audio device, the ticks
// (a sound thread in windowed runs; in headless runs ticks at 20 ms steps of the virtual clock,
// run by the frames and by waiting posters), what the frames take over from the sound thread,
// and the way out.
#include <cstdint>
#include <vector>

namespace mv {

class Engine;

// Where the ticks run.
enum class SoundTicks : uint8_t { thread, frames };

// Start-up in three steps. Before the scripts are set up: the mixer opened on the platform's
// audio device; without a device (or when it cannot start) sound is off and the configuration's
// sound flag reads 0. Nothing when the configuration disables sound.
void open_sound_device(Engine& engine, SoundTicks ticks);
// After the scripts are set up: the ticks start (the sound thread, or the clock's ticks).
void start_sound_ticks(Engine& engine);
// Then the keep-alive sound, which keeps the device running. 0, or -1 when it cannot be made.
int start_keep_alive_sound(Engine& engine);
// The three at once.
void start_sound(Engine& engine, SoundTicks ticks);

// Once per frame on the thread running the frames: hands the window's state to the sound
// thread, reads a file it asked for, shows the message of a failed tick (and stops the
// engine), and in a headless run runs the ticks that are due.
void sound_frame(Engine& engine);

// Lets the ticks move on while a poster waits: a headless run sleeps the clock to the next
// tick and runs it; otherwise the waiting thread serves the sound thread and sleeps 1 ms.
void wait_for_sound_tick(Engine& engine);

// A headless run's ticks due by now, so that the device has played up to the clock (the video
// window's sound between frames); nothing in a windowed run, where the device runs on its own.
void run_headless_sound_ticks(Engine& engine);

// The end of a run in two steps: the ticks stop (the sound thread releases every channel and
// reports finished) and the thread is joined; later the device stops. The mixer and its
// recording stay.
void end_sound_ticks(Engine& engine);
void close_sound_device(Engine& engine);
// Both at once.
void stop_sound(Engine& engine);

// Recording the whole mix of a run (--audio-out): asked for before the run starts.
void record_sound(Engine& engine);
// The recorded mix (stereo 16-bit frames) and its rate; empty when nothing was recorded.
std::vector<int16_t> take_sound_recording(Engine& engine, int32_t* rate);

// Set by the window commands: the game keeps playing while its window is inactive.
void set_sound_run_in_background(Engine& engine, bool on);

}  // namespace mv
