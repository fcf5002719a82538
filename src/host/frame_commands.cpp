#include "host/frame_commands.h"

#include <cstdint>

#include "host/engine_records.h"
#include "host/frame_loop.h"
#include "script/arguments.h"
#include "script/interpreter.h"

namespace mv {
namespace {

constexpr int kFrameRateCommand = 19;

// Argument 0 sets the frames per second, argument 1 the frame skipping value (stored as given;
// its lowest bit switches skipping). Each applies only when given. The command table declares
// the rate at least 1, so a rate of 0 is refused before it could divide the second.
int8_t frame_rate_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  FrameLoopState& frame = frame_state(engine);
  const ArgumentSlots& a = argument_slots(engine);
  if (const ArgumentSlot* rate = a.find(0)) {
    int64_t v = rate->value;
    frame.frame_rate = v < 1 ? 1 : v > INT32_MAX ? INT32_MAX : int32_t(v);
  }
  if (const ArgumentSlot* skip = a.find(1)) frame.frame_skipping = int32_t(skip->value);
  return 0;
}

}  // namespace

void register_frame_commands(Engine& engine) { register_command(engine, kFrameRateCommand, frame_rate_command); }

}  // namespace mv
