#pragma once
// Frame-thread mode: the frames run on a thread of their own while the main thread keeps the
// platform (windows, events, input devices, message boxes) and makes every platform call the
// frame thread hands it.
#include <functional>

#include "host/headless_runner.h"

namespace mv {

class Engine;

// Runs `frames` (the frame loop of a run, ending with the window closed) on a new frame thread.
// For that time the engine's window system and dialogs are stand-ins that hand each call to
// this thread; this thread gathers the platform's events and makes those calls until the frame
// thread's state byte says it has finished, then joins it and puts the platform back. Runs
// `frames` here when no thread can be started.
RunOutcome run_on_frame_thread(Engine& engine, const std::function<RunOutcome()>& frames);

}  // namespace mv
