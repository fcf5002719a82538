/*
 * Streams a movie's sound through a one-second looping mixer buffer and times the movie from it.
 * play_video_sound creates the buffer at the mixer's device rate (16-bit stereo, 4 bytes a frame),
 * fills it and plays it. feed_video_sound, called on each tick through the window's timing, reads
 * how far the mixer got, skips decoded sound over any overrun and tops the ring up again.
 * `written` and `consumed` count frames since the movie's start, and a position in the ring is
 * their remainder by ring_frames.
 */
#include "graphics/video_window_sound.h"

#include <algorithm>
#include <cmath>

#include "graphics/video_window.h"
#include "host/engine_records.h"
#include "platform/video_decoder.h"
#include "sound/mixer.h"
#include "sound/sound_state.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

// A second of sound ahead of the mixer: the frame loop may stall that long without a gap.
constexpr int32_t kRingSeconds = 1;

// Null when the engine has no sound state; every function below then does nothing.
Mixer* mixer_of(Engine& engine) {
  SoundState* s = sound_state(engine);
  return s ? s->mixer.get() : nullptr;
}

// Writes the movie's next frames (silence once its sound has ended) up to just behind the
// play cursor.
void top_up(Mixer& mixer, VideoWindowSound& sound, Movie& movie) {
  // Example with a 44100-frame ring: written 44000 and consumed 1000 give end 45100, so 100 frames
  // go at ring frame 44000 and then 1000 frames wrap to frame 0.
  const int64_t end = sound.consumed + sound.ring_frames;
  while (sound.written < end) {
    const uint32_t at = uint32_t(sound.written % sound.ring_frames);
    const size_t frames = size_t(std::min<int64_t>(end - sound.written, sound.ring_frames - at));
    sound.scratch.resize(frames * 2);
    const size_t got = movie.read_audio(sound.scratch.data(), frames);
    // A short read from the movie is padded with silence, so the ring never replays stale samples.
    std::fill(sound.scratch.begin() + ptrdiff_t(got * 2), sound.scratch.end(), int16_t(0));
    mixer.write(sound.buffer, at * 4, reinterpret_cast<const uint8_t*>(sound.scratch.data()), uint32_t(frames * 4));
    sound.written += int64_t(frames);
  }
}

}  // namespace

int32_t video_sound_rate(Engine& engine) {
  Mixer* mixer = mixer_of(engine);
  return mixer ? mixer->device_rate() : 0;
}

// Example for mode 0: volume 128 gives gain 500, and 2000 log10(0.5) rounds to -602; a gain of 0
// is silent.
int32_t video_sound_level(int64_t volume, uint8_t mode) {
  if (mode != 0) return video_volume_level(volume);
  const int32_t gain = video_volume_gain(volume);
  if (gain <= 0) return kSilentVolume;
  return std::max(int32_t(std::lround(2000.0 * std::log10(gain / 1000.0))), kSilentVolume);
}

bool play_video_sound(Engine& engine, VideoWindowSound& sound, Movie& movie, int32_t volume, uint8_t mode) {
  Mixer* mixer = mixer_of(engine);
  if (!mixer || !movie.has_audio()) return false;
  // A buffer is created only when none exists; a resume after a pause keeps the buffer and its
  // counters and only sets the volume and plays again.
  if (sound.buffer < 0) {
    const int32_t rate = mixer->device_rate();
    const PcmFormat format{2, 16, rate, 4};
    sound = VideoWindowSound{};
    sound.buffer = mixer->create_buffer(format, uint32_t(rate * kRingSeconds) * 4);
    // Without a buffer `buffer` stays -1, so the movie is timed by the engine clock.
    if (sound.buffer < 0) return false;
    sound.rate = rate;
    sound.ring_frames = uint32_t(rate * kRingSeconds);
    top_up(*mixer, sound, movie);
  }
  set_video_sound_volume(engine, sound, volume, mode);
  mixer->play(sound.buffer, true);
  return true;
}

int64_t feed_video_sound(Engine& engine, VideoWindowSound& sound, Movie& movie) {
  Mixer* mixer = mixer_of(engine);
  if (!mixer || sound.buffer < 0) return 0;
  run_headless_sound_ticks(engine);
  uint64_t played = 0;
  // When the mixer cannot report its position, consumed keeps its last value and the time returned
  // does not advance.
  if (mixer->frames_played(sound.buffer, &played)) {
    sound.consumed = int64_t(played);
    // The mixer went past what was written (a stall): it played old sound there, and the
    // movie's sound skips as far so that it stays with the pictures.
    while (sound.written < sound.consumed) {
      const size_t frames = size_t(std::min<int64_t>(sound.consumed - sound.written, sound.ring_frames));
      sound.scratch.resize(frames * 2);
      movie.read_audio(sound.scratch.data(), frames);
      sound.written += int64_t(frames);
    }
    top_up(*mixer, sound, movie);
  }
  // Example: 66150 frames at 44100 give 1500 ms; rate was set when the buffer was created.
  return sound.consumed * 1000 / sound.rate;
}

void pause_video_sound(Engine& engine, VideoWindowSound& sound) {
  Mixer* mixer = mixer_of(engine);
  if (mixer && sound.buffer >= 0) mixer->stop(sound.buffer);
}

void set_video_sound_volume(Engine& engine, VideoWindowSound& sound, int32_t volume, uint8_t mode) {
  Mixer* mixer = mixer_of(engine);
  if (mixer && sound.buffer >= 0) mixer->set_volume(sound.buffer, video_sound_level(volume, mode));
}

void release_video_sound(Engine& engine, VideoWindowSound& sound) {
  Mixer* mixer = mixer_of(engine);
  if (mixer && sound.buffer >= 0) mixer->release_buffer(sound.buffer);
  // The reset sets buffer to -1 and zeroes the counters, so the next play creates a new buffer
  // from frame 0.
  sound = VideoWindowSound{};
}

}  // namespace mv
