#pragma once
// A run without window or sound device: the start-up of the script engine, then frames on the
// engine's clock until a script ends the run, an error stops it or the frame limit is reached.
#include <cstdint>
#include <functional>
#include <string>

namespace mv {

class Engine;

enum class RunEnd { command, error, frames };

struct RunOutcome {
  RunEnd end = RunEnd::command;
  uint64_t frames = 0;  // frames run
  int exit_status = 0;  // 0 ended normally, 1 stopped by an error report
};

struct HeadlessLimits {
  int64_t frame_limit = -1;             // -1: no limit
  int64_t click_every = 0;              // the left button is down in every N-th frame (0: never)
  std::function<void()> on_first_pass;  // called just before the first script pass
};

// The script engine's start-up in the host's order: fixed tables, the folder write probe,
// configuration, script tree, pacing counters, compiled set. `open_windows`, when given, runs
// once the configuration and the display tree are there (a windowed run opens its main window
// then); a non-zero result ends the start-up. 0, or 1 when the start-up failed (reported).
int start_engine(Engine& engine, int (*open_windows)(Engine&) = nullptr);

// The outcome of a run that ran `frames` frames: an error when a report stopped it, the frame
// limit when that was reached first, otherwise the end command (or a closed window).
RunOutcome finish_run(Engine& engine, uint64_t frames, bool limit_reached);

// Starts the engine and runs frames until the run ends.
RunOutcome run_headless(Engine& engine, const HeadlessLimits& limits);

// Every declared script variable (1000 up) as JSON: {"end", "frames", "variables": {"1000":
// {"type", "dims", "values"}}}; texts in UTF-8, reals so that they read back exactly.
std::string variables_json(Engine& engine, const RunOutcome& outcome);

}  // namespace mv
