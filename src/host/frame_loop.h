#pragma once
// One step of the engine: a script pass (repeated while a command asks for another), then the
// pacing to the frame rate.
#include <cstdint>

namespace mv {

class Engine;

struct FrameLoopState {
  int32_t frame_rate = 60;
  int32_t frame_skipping = 1;  // a late frame may skip its redraw when odd
  uint16_t accumulator = 0;    // fractional milliseconds carried between frames (16.16)
  uint32_t last_frame_time = 0;
  uint32_t current_frame_time = 0;
  uint64_t frame_counter = 0;  // one per script pass
  bool modal = false;          // the quit confirmation is open: no frame runs
  bool windowed = false;       // real windows: input and showing window 0 run each frame
  bool composes = false;       // the runners' frames end with the redraw (compose, then present)
  bool first_frame_shown = false;
};

// The whole milliseconds of the next frame period; the fraction stays in the accumulator.
// At 60 frames per second the periods run 16, 17, 16, 17, 17, ... (999 ms per 60 frames).
uint32_t next_frame_period(FrameLoopState& frame);

// Resets the pacing counters: the next frame is measured from now.
void reset_frame_pacing(Engine& engine);

// Waits out the rest of the frame period; true when the frame came so late that its redraw
// is to be skipped.
bool frame_pace(Engine& engine);

// Points each engine window at its screen display object (the display tree forgets destroyed
// screens; the windows must not keep them).
void attach_window_screens(Engine& engine);

// The redraw of a frame: presents windows 0 ... 3 in order, then resets every display object's
// change marks. false when presenting failed (the engine must end).
bool redraw_windows(Engine& engine);

// Runs one frame; true when the engine must end (stopped, or a script asked to end). A windowed
// frame also advances input before the script pass and shows window 0 after the first pass; a
// frame of either runner ends with the redraw of the windows unless the pacing skips it.
bool run_frame(Engine& engine);

}  // namespace mv
