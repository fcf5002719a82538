#pragma once
// A run in real windows: the start-up with the main window, then frames paced by the real clock
// until a script ends the run, an error stops it, the main window is closed or the frame limit
// is reached. The window system comes with the engine's platform services.
#include <cstdint>
#include <functional>
#include <string>

#include "graphics/presentation.h"
#include "host/headless_runner.h"

namespace mv {

class Engine;
class InstanceLock;
class UserCache;

struct WindowLimits {
  int64_t frame_limit = -1;  // -1: no limit
  PathChoice path = PathChoice::automatic;
  // When set, what window 0 shows is read back and written here as PNG just before the
  // window is blacked and closed (a check for tests).
  std::string capture_path;
  std::function<void()> on_first_pass;  // called just before the first script pass
  std::function<void()> on_first_present;  // called just after window 0 is first presented
  // Runs the frames on a frame thread even when the configuration does not ask for it.
  bool frame_thread = false;
  // The game's lock, polled once per frame: another start of the game asks through it for the
  // main window to come forward. Null: none is held.
  InstanceLock* instance_lock = nullptr;
  // Where the presentation speed test's choice is kept, tagged with the engine's version; null:
  // tested every start. `present_test` tests even when a choice is kept.
  UserCache* present_cache = nullptr;
  std::string present_cache_tag;
  bool present_test = false;
};

// Starts the engine with its windows and runs frames until the run ends; the main window is
// then blacked and closed. In frame-thread mode (the configuration's, or forced by the limits)
// the frames run on a frame thread while this thread keeps the windows; the frame thread has
// ended when this returns.
RunOutcome run_windowed(Engine& engine, const WindowLimits& limits);

// The common way out: stops the engine, paints window 0 black and closes it without asking.
void request_quit(Engine& engine);

// Restores window 0 when minimised and raises it (another start of the game asked for it).
void raise_main_window(Engine& engine);

// Reads back what window `index` shows and writes it to a host file as PNG. 0, or -1 when the
// window has no picture to read or the file cannot be written.
int capture_window_png(Engine& engine, int index, const std::string& path);

}  // namespace mv
