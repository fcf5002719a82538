#include "host/frame_loop.h"

#include <algorithm>

#include "graphics/display_tree.h"
#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/input.h"
#include "script/interpreter.h"
#include "services/menu_loop.h"
#include "sound/sound_system.h"

namespace mv {

template <>
FrameLoopState* new_state<FrameLoopState>() { return new FrameLoopState(); }
template <>
void delete_state<FrameLoopState>(FrameLoopState* state) noexcept { delete state; }

namespace {

constexpr uint32_t kForgetLateness = 250;
constexpr uint32_t kSkipAfterPeriods = 3;

// Sleeps out the pacing wait; a playing video window moves on in small steps meanwhile, so a
// movie keeps its own rate when it is faster than the game's frames.
void sleep_ticking_video(Engine& engine, Clock& clock, uint32_t ms) {
  constexpr uint32_t kVideoStep = 5;
  if (!video_window_playing(engine)) {
    clock.sleep_ms(ms);
    return;
  }
  while (ms > 0) {
    const uint32_t step = std::min(ms, kVideoStep);
    clock.sleep_ms(step);
    ms -= step;
    tick_video_window(engine, false);
  }
}

}  // namespace

uint32_t next_frame_period(FrameLoopState& frame) {
  // A rate below 1 would divide by zero: it paces as 1 frame per second.
  uint32_t rate = frame.frame_rate < 1 ? 1u : uint32_t(frame.frame_rate);
  uint32_t sum = uint32_t(frame.accumulator) + 65536000u / rate;
  frame.accumulator = uint16_t(sum & 0xFFFF);
  return sum >> 16;
}

void reset_frame_pacing(Engine& engine) {
  FrameLoopState& f = *engine.frame;
  f.accumulator = 0;
  f.last_frame_time = f.current_frame_time = engine.platform.clock ? engine.platform.clock->now_ms() : 0;
}

bool frame_pace(Engine& engine) {
  FrameLoopState& f = *engine.frame;
  Clock* clock = engine.platform.clock;
  uint32_t period = next_frame_period(f);
  uint32_t now = clock ? clock->now_ms() : f.last_frame_time;
  uint32_t elapsed = now - f.last_frame_time;
  if (elapsed < period) {
    f.current_frame_time = now;
    if (clock) sleep_ticking_video(engine, *clock, period - elapsed);
    f.last_frame_time += period;
    f.current_frame_time = clock ? clock->now_ms() : f.last_frame_time;
    return false;
  }
  // Never catch up: a late frame does not shorten the next one, and long stalls are forgotten.
  uint32_t late = elapsed - period;
  if (late >= kForgetLateness) late = 0;
  bool skip = late >= kSkipAfterPeriods * period && (f.frame_skipping & 1) != 0;
  f.current_frame_time = f.last_frame_time = now + late;
  return skip;
}

void attach_window_screens(Engine& engine) {
  for (int i = 0; i < kEngineWindows && i < kWindowCount; ++i)
    engine.windows->windows[size_t(i)].screen = engine.display->screens[i];
}

bool redraw_windows(Engine& engine) {
  attach_window_screens(engine);
  for (int i = 0; i < kEngineWindows; ++i)
    if (present_window(engine, i) < 0) return false;
  reset_change_state(engine.trees.display.get());
  return true;
}

bool run_frame(Engine& engine) {
  FrameLoopState& f = *engine.frame;
  if (f.modal || engine.windows->modal) return false;
  sound_frame(engine);
  if (engine.stop || engine.end_requested) return true;
  if (f.windowed) process_frame_input(engine, f.current_frame_time);
  InterpreterState& in = engine.interpreter;
  do {
    in.rerun = false;
    in.frame_number = int64_t(++f.frame_counter);
    run_script_tree(engine, engine.trees.script.get());
    // A script may have destroyed a screen object: the windows forget it at once.
    if (f.composes) attach_window_screens(engine);
    if (engine.stop || engine.end_requested) return true;
  } while (in.rerun);
  // The frame that first shows the window is drawn even when late: a window never appears
  // without its picture.
  const bool showing = f.windowed && !f.first_frame_shown;
  if (showing) {
    show_engine_window(engine, 0);
    f.first_frame_shown = true;
  }
  bool skip = frame_pace(engine) && !showing;
  // A skipped frame saves only the redraw; the video window covers window 0 while it plays.
  const bool redraw = f.composes && !skip && frame_loop_may_present(engine);
  if (redraw && !redraw_windows(engine)) return true;
  tick_video_window(engine, redraw);
  menu_frame(engine);
  return engine.stop || engine.end_requested;
}

}  // namespace mv
