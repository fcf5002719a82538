#pragma once
// The video window: a movie played over window 0's picture in a rectangle of its client area,
// drawn by the engine's own player through window 0's presenter. Commands 49 (play), 50
// (close) and 51 (query); the frame loop asks whether it may present and ticks the player.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/video_window_sound.h"

namespace mv {

class Engine;
class Movie;

namespace video_window_error {
constexpr uint32_t not_found = 104060;     // the movie file does not exist
constexpr uint32_t no_file = 101510;       // mode 1 start without a file
constexpr uint32_t cannot_play = 101520;   // mode 1: the movie cannot be played
constexpr uint32_t cannot_open = 101530;   // mode 0: the movie cannot be opened
}  // namespace video_window_error

struct VideoWindowState {
  VideoWindowState();
  ~VideoWindowState();

  // 0: the window exists from the file command on and a start resumes where a stop left it;
  // 1: the file is remembered, each start plays it from its beginning and the end releases it.
  // Other values: the window is handled as mode 1 and the frame loop never presents.
  uint8_t mode = 1;
  // The rectangle in window 0's client area; width and height -1 stand for window 0's size.
  int64_t x = 0, y = 0, width = -1, height = -1;
  int32_t volume = 256;
  std::string file;              // the file name given with the file argument
  std::unique_ptr<Movie> movie;  // the player: mode 0 from the file on, mode 1 while started
  bool playing = false;
  uint32_t started_at = 0;   // clock time of the last start
  int64_t played_ms = 0;     // movie time reached when it last stopped
  // The movie's sound on the mixer; while it plays, the movie's time is what the mixer played.
  // Released with the player (the mixer outlives the window at shutdown).
  VideoWindowSound sound;
  // The picture last converted: at the rectangle's size, or at the movie's own size when the
  // rectangle reaches out of window 0; then `visible` holds its stretched visible part.
  std::vector<uint8_t> picture;
  int32_t picture_width = 0, picture_height = 0;
  std::vector<uint8_t> visible;
};

void register_video_window_commands(Engine& engine);

// What command 49 was given; an argument left out is empty.
struct VideoWindowRequest {
  struct Operand {
    int op = 0;  // as the display commands' operators: 0 set, 1 add, 2 subtract, ...
    int64_t value = 0;
  };
  std::optional<std::string> file;
  std::optional<int64_t> control;  // 1 start, 0 stop
  std::optional<Operand> x, y, width, height;
  std::optional<int64_t> volume;
  std::optional<int64_t> mode;
};
// Command 49's work: 0, or -1 (errors reported).
int play_video_window(Engine& engine, const VideoWindowRequest& request);
// Command 51's values: 0 playing, 1 x, 2 y, 3 width, 4 height, 5 volume.
int64_t video_window_value(const Engine& engine, int which);

// False while the video window covers window 0: mode 0 while a player exists, mode 1 while it
// plays, never with another mode value.
bool frame_loop_may_present(const Engine& engine);

// True while a movie plays in the video window.
bool video_window_playing(const Engine& engine);

// Moves the player on to the engine clock's time and draws its picture over window 0 when it
// changed or when window 0 was presented this frame; handles the end of the movie.
void tick_video_window(Engine& engine, bool window_presented);

// Closes the window (shutdown and command 50): the player goes, window 0 is repainted.
void close_video_window(Engine& engine);

// Volume levels of the two modes, v clamped to 0 ... 256: hundredths of a decibel
// (trunc(4000 log10(v / 256)), -10000 for 0) and a gain in thousandths ((v * 1000 / 256)).
int32_t video_volume_level(int64_t v);
int32_t video_volume_gain(int64_t v);

}  // namespace mv
