#pragma once
// The engine's start-up and shutdown around the frames (start_engine itself is declared in
// host/headless_runner.h, beside the runs that call it).
#include <cstdint>

namespace mv {

class Engine;

// What the machine tells scripts: the system code (255: not Windows), the desktop's size and
// depth, the memory, the graphics interface version.
void collect_machine_facts(Engine& engine);

// The one-time set-up: the script engine's fixed tables, the random generator seeded from the
// clock, the font list. Runs once per engine; the executable runs it while the script compiler
// works, and the start-up finds it done.
void prepare_fixed_tables(Engine& engine);

// The start of a run whose desktop has exactly the main window's size: full screen, window 0
// shown, then a 1,500 ms pause on the engine's clock with the window events handled.
void enter_exact_fit(Engine& engine);

// Releases what the run started, in order: the sound thread joined (the frame thread has been
// joined by its runner), the video window closed, the sound device stopped, full screen left,
// the pointer shown. Safe after a failed start-up.
void ShutdownEngine(Engine& engine);

inline constexpr int64_t kNotWindowsCode = 255;
inline constexpr int64_t kGraphicsVersion = 9;
inline constexpr uint32_t kExactFitPauseMs = 1500;

}  // namespace mv
