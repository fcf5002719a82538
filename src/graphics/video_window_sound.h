#pragma once
// The video window's sound: the movie's samples streamed through a looping buffer of the
// engine's mixer, topped up on every tick, and the movie's time taken from the samples the
// mixer has consumed so that pictures follow what is heard.
#include <cstdint>
#include <vector>

namespace mv {

class Engine;
class Movie;

struct VideoWindowSound {
  int buffer = -1;  // the mixer buffer; -1 while the movie plays without sound
  int32_t rate = 0;
  uint32_t ring_frames = 0;
  int64_t consumed = 0;      // frames the mixer has played since the movie's start
  int64_t written = 0;       // frames written into the ring since the movie's start
  std::vector<int16_t> scratch;
};

// The rate a movie's sound is decoded for: the mixer's, or 0 while sound is off.
int32_t video_sound_rate(Engine& engine);

// Starts or resumes the movie's sound at `volume` (the window's v and mode); false when the
// movie has no sound or sound is off: the engine clock times the movie then.
bool play_video_sound(Engine& engine, VideoWindowSound& sound, Movie& movie, int32_t volume, uint8_t mode);
// Counts what the mixer played since the last call, tops up the ring and returns the movie
// time heard so far, in milliseconds.
int64_t feed_video_sound(Engine& engine, VideoWindowSound& sound, Movie& movie);
// Stops the buffer where it is (the sound stays for a resume).
void pause_video_sound(Engine& engine, VideoWindowSound& sound);
void set_video_sound_volume(Engine& engine, VideoWindowSound& sound, int32_t volume, uint8_t mode);
// Releases the mixer buffer; the next play starts from a new movie.
void release_video_sound(Engine& engine, VideoWindowSound& sound);

// The mixer's level for the window's volume: mode 0 scales by a gain in thousandths, any other
// mode uses the level curve in hundredths of a decibel.
int32_t video_sound_level(int64_t volume, uint8_t mode);

}  // namespace mv
