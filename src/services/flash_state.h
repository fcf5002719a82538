#pragma once
// The Flash movie window (commands 13-15). There is no Flash player on this system: the engine
// keeps what a game sets (rectangle, movie, user value), shows nothing, and reports a movie that
// never plays and has no frames, so that games polling it move on.
#include <cstdint>
#include <optional>
#include <string>

namespace mv {

class Engine;

namespace flash_error {
constexpr uint32_t not_found = 104060;  // the movie file does not exist
}

struct FlashState {
  std::string movie;  // the movie's path as checked (lower case, '\' separators)
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool shown = false;
  int32_t total_frames = 0;
  int32_t user_value = 0;
};

void register_flash_commands(Engine& engine);

// What command 13 was given; an argument left out is empty.
struct FlashRequest {
  struct Operand {
    int op = 0;  // as the display commands' operators: 0 set, 1 add, 2 subtract, ...
    int64_t value = 0;
  };
  std::optional<std::string> movie;
  std::optional<int64_t> open;
  std::optional<Operand> x, y, width, height;
  std::optional<int64_t> user_value;
};
// Command 13's work: 0, or -1 after reporting a missing movie.
int open_flash(Engine& engine, const FlashRequest& request);
// Command 14 (and shutdown): the window goes, the movie, frames and user value are cleared.
void close_flash(Engine& engine);
// Command 15's answer for ids 0 ... 7; empty when the variable is to be cleared (the frame,
// user value and total frame count without a shown movie).
std::optional<int64_t> flash_value(Engine& engine, int which);

}  // namespace mv
