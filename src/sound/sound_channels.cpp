/*
 * Turns a channel's script settings (volume 0 ... 256, pan and frequency 0 ... 512) into mixer
 * values and moves each channel through idle, loaded, fading, playing and fading out. Play and
 * stop requests set a fade with start_fade; advance_fades ramps the volume on each tick and
 * releases the channel when a fade-out ends. track_positions counts bytes played from the mixer's
 * play cursor to find the end position and loop passes. refill_buffers fills whichever ring half
 * the write cursor has left. handle_focus drops buffers when the window goes inactive and reopens
 * and reseeks them when it comes back.
 */
#include "sound/sound_channels.h"

#include <algorithm>
#include <cmath>

#include "host/engine_records.h"
#include "sound/sound_channel.h"
#include "sound/sound_decoding.h"
#include "sound/sound_state.h"

namespace mv {
namespace {

namespace code {
// Negative results handed back to the queue, each naming the step that failed.
constexpr int no_buffer = -1, play_from_idle = -110, play_from_loaded = -120;
constexpr int track_no_buffer = -310, track_cursor = -320;
constexpr int refill_no_buffer = -330, refill_cursor = -340;
}  // namespace code

// Level to hundredths of a dB as 4000 x log10(level / 256): 256 gives 0, 128 gives -1204, 2 gives
// -8428 (kLevelTwo), 1 gives -9633. Zero or below is silent, and levels above 256 clamp to 0.
int32_t attenuation(int32_t level) {
  if (level <= 0) return kSilentVolume;
  double db = 4000.0 * std::log10(double(level) / 256.0);
  return int32_t(std::clamp(db, double(kSilentVolume), 0.0));
}

void apply_volume(SoundState& s, SoundChannel& c, int32_t volume) {
  if (c.device_buffer >= 0) s.mixer->set_volume(c.device_buffer, device_volume(volume, c.audible != 0));
}
void apply_level_two(SoundState& s, SoundChannel& c) {
  if (c.device_buffer >= 0) s.mixer->set_volume(c.device_buffer, c.audible ? kLevelTwo : kSilentVolume);
}
void apply_pan(SoundState& s, SoundChannel& c) {
  if (c.device_buffer >= 0) s.mixer->set_pan(c.device_buffer, device_pan(c.pan));
}
void apply_frequency(SoundState& s, SoundChannel& c) {
  if (c.device_buffer >= 0) s.mixer->set_frequency(c.device_buffer, device_frequency(c.frequency, c.format_block.rate));
}

// The slope is volume x 1024 per ms so integer division keeps precision: a difference of 256 over
// 500 ms gives 524. A zero duration uses the whole difference per ms, so the first tick with
// elapsed time reaches the target. fade_end 0 marks the fade as running.
void start_fade(SoundChannel& c, int32_t from, int64_t difference, int32_t ms, uint32_t now) {
  c.fade_start_volume = from;
  c.fade_time = ms;
  c.fade_slope = int32_t(ms != 0 ? difference * 1024 / ms : difference * 1024);
  c.fade_start = int32_t(now);
  c.fade_end = 0;
}

// A fade-out that ends (or is cut short by a play) leaves the target where it was before the
// stop, so the next play is heard again.
void end_fade_out(SoundState& s, SoundChannel& c) {
  c.target_volume = c.previous_target = c.target_before_stop;
  silence_and_release(s, c);
}

// Fading, playing and fading out all count as playing.
bool playing_state(const SoundChannel& c) { return c.state >= kFading && c.state <= kFadingOut; }

// A playing channel that is not paused, unless the engine stops: it then goes down to level two
// and idle.
bool streaming(SoundState& s, SoundChannel& c, bool stopping) {
  if (!playing_state(c) || c.suspended) return false;
  if (!stopping) return true;
  // A stopping engine leaves the buffer at level two and only marks the channel idle, without
  // releasing it.
  apply_level_two(s, c);
  c.state = kIdle;
  return false;
}

// Reads the play cursor and adds what was played since the last reading; false without one.
bool take_played(SoundState& s, SoundChannel& c, uint32_t* cursor) {
  uint32_t play = 0;
  if (c.device_buffer < 0 || !s.mixer->cursors(c.device_buffer, &play, nullptr)) return false;
  // The ring wraps, so a cursor below the last reading means one wrap: with a ring of 8000, last
  // 7000 and now 1000, the delta is 1000 - 7000 + 8000 = 2000. Each reading counts at most one
  // wrap, so readings must come more often than one ring's worth of play.
  int64_t delta = int64_t(play) - c.last_cursor;
  if (delta < 0) delta += c.buffer_bytes;
  c.last_cursor = int32_t(play);
  c.played_bytes += delta;
  if (cursor) *cursor = play;
  return true;
}

// The common start of playing from a position: seek, first half, then the buffer loops.
int start_stream(SoundState& s, SoundChannel& c, int64_t position) {
  if (int r = seek_sound(s, c, position)) return r;
  // played_bytes starts where the seek left decoded_bytes, so it counts from the stream's start,
  // not from zero.
  c.played_bytes = c.decoded_bytes;
  // The first fill goes to the ring's start and waits for half one next; refill_buffers alternates
  // from here.
  c.next_half = 1;
  c.fill_offset = 0;
  // A new or restarted buffer reads from its start.
  c.last_cursor = 0;
  return fill_half(s, c);
}

// From idle a file name is needed (none returns 1, done with nothing played), the start position
// resets to 0 and the file loads. A positive load result returns 0, so the entry runs again next
// tick. From loaded the kept start position is used.
int start_playing(SoundState& s, SoundChannel& c, int32_t fade_ms, uint32_t now, bool from_idle) {
  if (from_idle) {
    if (c.file_name.empty()) return 1;
    c.start_position = 0;
  }
  c.played_bytes = c.decoded_bytes = c.silence_bytes = 0;
  c.carry_bytes = 0;
  c.passes_done = 0;
  if (from_idle) {
    int r = load_sound(s, c);
    if (r > 0) return 0;
    if (r < 0) return r;
  }
  if (int r = start_stream(s, c, c.start_position)) return r;
  if (c.device_buffer < 0) return code::no_buffer;
  // The mixer makes buffers at 0 dB, so it is silenced before play and the fade from 0 to the
  // target raises it. It plays looping because the ring is refilled half by half, and the end is
  // found by track_positions.
  s.mixer->set_volume(c.device_buffer, kSilentVolume);
  apply_pan(s, c);
  apply_frequency(s, c);
  if (!s.mixer->play(c.device_buffer, true)) return from_idle ? code::play_from_idle : code::play_from_loaded;
  c.volume = 0;
  start_fade(c, 0, c.target_volume, fade_ms, now);
  c.state = kFading;
  return 1;
}

}  // namespace

int32_t device_volume(int32_t volume, bool audible) { return audible ? attenuation(volume) : kSilentVolume; }

// Only the far side is cut. Pan 0 gives -10000 (only left heard), 512 gives 10000 (only right),
// 256 gives 0, and 128 gives -1204. Out-of-range values mean centre.
int32_t device_pan(int32_t pan) {
  if (pan < 0 || pan > 512) return 0;
  int32_t side = pan <= 256 ? pan : 512 - pan;
  int32_t a = attenuation(side);
  return pan <= 256 ? a : -a;
}

// Linear around the file's rate, where 256 steps add or remove half of it. At 44100 Hz, 512 gives
// 44100 + 256 x 22050 / 256 = 66150 and 0 gives 22050. Out-of-range settings use the rate itself.
int32_t device_frequency(int32_t frequency, int32_t rate) {
  if (frequency < 0 || frequency > 512) frequency = 256;
  return rate + (frequency - 256) * (rate / 2) / 256;
}

// Depth first, each node's channel before its children, starting below the tree's root, which is
// not visited itself. A false from f stops the whole walk, since each level returns false upward.
// Nothing is visited without an engine and sound tree.
void for_each_channel(SoundState& s, const std::function<bool(SoundChannel&)>& f) {
  std::function<bool(NamedNode*)> walk = [&](NamedNode* node) {
    for (NamedNode* n = node->first_child; n; n = n->next_sibling) {
      if (SoundChannel* c = sound_channel_of(n))
        if (!f(*c)) return false;
      if (n->first_child && !walk(n)) return false;
    }
    return true;
  };
  if (s.engine && object_trees(*s.engine).sound) walk(object_trees(*s.engine).sound.get());
}

// release_channel runs even without a device buffer, and the state always ends idle.
void silence_and_release(SoundState& s, SoundChannel& c) {
  if (c.device_buffer >= 0) {
    s.mixer->set_volume(c.device_buffer, kSilentVolume);
    s.mixer->stop(c.device_buffer);
  }
  release_channel(s, c);
  c.state = kIdle;
}

int play_channel(SoundState& s, SoundChannel& c, int32_t fade_ms, uint32_t now) {
  switch (c.state) {
    case kIdle: return start_playing(s, c, fade_ms, now, true);
    case kLoaded: return start_playing(s, c, fade_ms, now, false);
    // While fading in, the new fade runs from the current volume over the change between the
    // previous and new targets. While playing, it runs over the distance from the current volume
    // to the target.
    case kFading:
      start_fade(c, c.volume, int64_t(c.target_volume) - c.previous_target, fade_ms, now);
      return 1;
    case kPlaying:
      start_fade(c, c.volume, int64_t(c.target_volume) - c.volume, fade_ms, now);
      c.state = kFading;
      return 1;
    default:
      // Fading out: stopped at once, and the entry starts it from idle next tick.
      end_fade_out(s, c);
      return 0;
  }
}

int stop_channel(SoundState&, SoundChannel& c, int32_t fade_ms, uint32_t now) {
  // The target is remembered only from fading or playing, so a second stop during a fade-out keeps
  // the first one.
  if (c.state == kFading || c.state == kPlaying) c.target_before_stop = c.target_volume;
  if (c.state == kFading) {
    // From fading the slope is taken over the previous target, from playing or fading out over the
    // current volume; both end at 0.
    start_fade(c, c.volume, -int64_t(c.previous_target), fade_ms, now);
  } else if (c.state == kPlaying || c.state == kFadingOut) {
    start_fade(c, c.volume, -int64_t(c.volume), fade_ms, now);
  } else {
    return 1;  // nothing plays
  }
  c.target_volume = 0;
  c.state = kFadingOut;
  return 1;
}

void set_channel_volume(SoundState& s, SoundChannel& c, int32_t volume) {
  // All three levels agree, so a later play while fading has a zero difference and ends at this
  // volume on its next step.
  c.volume = c.target_volume = c.previous_target = volume;
  apply_volume(s, c, volume);
}

void set_channel_fade_target(SoundChannel& c, int32_t volume) {
  // The old target is kept as previous for play_channel's fading case. Nothing reaches the device
  // until a fade advances.
  c.previous_target = c.target_volume;
  c.target_volume = volume;
}

void set_channel_pan(SoundState& s, SoundChannel& c, int32_t pan) {
  c.pan = pan;
  apply_pan(s, c);
}

void set_channel_frequency(SoundState& s, SoundChannel& c, int32_t frequency) {
  c.frequency = frequency;
  apply_frequency(s, c);
}

// Acts only when window_active changes. On deactivation, each playing, unsuspended channel records
// its played count, loses its buffers and notes when it paused; with stopping it drops to level
// two and idle instead. On activation, suspended channels resume. Any failure stops the walk for
// the remaining channels.
void handle_focus(SoundState& s, uint32_t now, bool stopping) {
  const bool active = s.window_active.load();
  if (active == s.was_active) return;
  s.was_active = active;
  if (!active) {
    for_each_channel(s, [&](SoundChannel& c) {
      if (!playing_state(c) || c.suspended) return true;
      if (stopping) {
        apply_level_two(s, c);
        c.state = kIdle;
        return true;
      }
      if (!take_played(s, c, nullptr)) return false;
      release_buffers(s, c);
      c.suspended = 1;
      c.suspend_time = int32_t(now);
      return true;
    });
    return;
  }
  for_each_channel(s, [&](SoundChannel& c) {
    if (!playing_state(c) || !c.suspended) return true;
    const int64_t bps = c.bytes_per_second;
    // The resume point is the played position in ms: 441000 bytes at 176400 bytes/s is 2500 ms.
    // The file is reopened, streamed from there and set to the target volume.
    if (bps > 0) c.start_position = int32_t(std::clamp<int64_t>(c.played_bytes * 1000 / bps, INT32_MIN, INT32_MAX));
    c.played_bytes = c.decoded_bytes = c.silence_bytes = 0;
    c.carry_bytes = 0;
    if (open_sound(s, c) != 0 || start_stream(s, c, c.start_position) != 0) return false;
    apply_volume(s, c, c.target_volume);
    apply_pan(s, c);
    apply_frequency(s, c);
    if (!s.mixer->play(c.device_buffer, true)) return false;
    c.suspended = 0;
    return true;
  });
}

void advance_fades(SoundState& s, uint32_t now) {
  for_each_channel(s, [&](SoundChannel& c) {
    if (c.state != kFading && c.state != kFadingOut) return true;
    if (c.suspended) {
      // While suspended, the fade start moves forward by the time paused, so the ramp resumes
      // where it stopped.
      c.fade_start += int32_t(now) - c.suspend_time;
      c.suspend_time = int32_t(now);
      return true;
    }
    // A wrapping uint32 difference read as signed, so a fade start after now gives negative t. A
    // fade-in not yet begun holds level two.
    int64_t t = int32_t(now - uint32_t(c.fade_start));
    if (c.state == kFading && t < 0) {
      apply_level_two(s, c);
      return true;
    }
    // With slope 524, start volume 0 and t 250 ms: 250 x 524 / 1024 = 127. Reaching or passing the
    // target clamps to it; a finished fade-in becomes playing and a finished fade-out releases the
    // channel.
    int64_t v = t * c.fade_slope / 1024 + c.fade_start_volume;
    bool reached = false;
    if ((c.fade_slope < 0 && v <= c.target_volume) || (c.fade_slope >= 0 && v >= c.target_volume)) {
      v = c.target_volume;
      c.fade_end = int32_t(now);
      reached = true;
    }
    c.volume = int32_t(v);
    apply_volume(s, c, c.volume);
    if (reached) {
      c.fade_end = 0;
      if (c.state == kFading) c.state = kPlaying;
      else end_fade_out(s, c);
    }
    return true;
  });
}

// A pass ends when the played time reaches end_position ms: 882000 bytes at 176400 bytes/s is 5000
// ms. The channel stops when the pass count equals loop_count, so a loop count of 0 never matches,
// because passes start at 1. Otherwise counting jumps back to the loop position. The first failure
// is returned and ends the walk.
int track_positions(SoundState& s, bool stopping) {
  int error = 0;
  for_each_channel(s, [&](SoundChannel& c) {
    if (!streaming(s, c, stopping)) return true;
    if (c.device_buffer < 0) {
      error = code::track_no_buffer;
      return false;
    }
    if (!take_played(s, c, nullptr)) {
      error = code::track_cursor;
      return false;
    }
    const int64_t bps = c.bytes_per_second;
    if (bps <= 0 || c.played_bytes * 1000 / bps < c.end_position) return true;
    ++c.passes_done;
    if (c.passes_done == c.loop_count) {
      c.played_bytes = 0;
      silence_and_release(s, c);
    } else {
      c.played_bytes = int64_t(c.loop_position) * bps / 1000;
    }
    return true;
  });
  return error;
}

// Double buffering over the ring, where next_half says which half waits. With a ring of 16000, a
// write cursor of 3000 while half one waits means the second half is free, so it is filled from
// 8000. Once the cursor reaches 8000 or beyond, the first half is filled from 0. Each half is
// filled once per pass, and a fill error ends the walk.
int refill_buffers(SoundState& s, bool stopping) {
  int error = 0;
  for_each_channel(s, [&](SoundChannel& c) {
    if (!streaming(s, c, stopping)) return true;
    uint32_t write = 0;
    if (c.device_buffer < 0) {
      error = code::refill_no_buffer;
      return false;
    }
    if (!s.mixer->cursors(c.device_buffer, nullptr, &write)) {
      error = code::refill_cursor;
      return false;
    }
    const uint32_t half = uint32_t(c.buffer_bytes / 2);
    if (c.next_half == 1 && write < half) {
      c.fill_offset = int32_t(half);
      c.next_half = 2;
      error = fill_half(s, c);
    } else if (c.next_half == 2 && write >= half) {
      c.fill_offset = 0;
      c.next_half = 1;
      error = fill_half(s, c);
    }
    return error == 0;
  });
  return error;
}

}  // namespace mv
