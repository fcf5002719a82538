/*
 * Carries sound commands from the frame thread to the sound thread through a ring of 256 entries.
 * post_sound_command fills the slot at write_index under the engine lock. run_queue consumes
 * entries from read_index in order, applies each one to its node's channel and marks it done,
 * which wait_sound_command polls by index. An entry that cannot finish yet, such as a load waiting
 * for its file or for a stop, holds the queue at that entry until a later run.
 */
#include "sound/sound_queue.h"

#include <algorithm>

#include "host/engine_records.h"
#include "script/errors.h"
#include "sound/sound_channel.h"
#include "sound/sound_channels.h"
#include "sound/sound_decoding.h"
#include "sound/sound_state.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

constexpr uint32_t kErrorQueueFull = 110200;

// Returns 1 when loaded, 0 to stay at the head of the queue, or an error. A channel that still
// holds a sound is silenced and released first; the next run finds it idle and loads. Every
// playing setting is reset, with pan and frequency at 256.
int load_entry(SoundState& s, SoundChannel& c, const SoundQueueEntry& e) {
  if (c.state != kIdle) {
    // Stopped first; the load itself runs on the next tick.
    silence_and_release(s, c);
    return 0;
  }
  c.file_name = e.file_name;
  c.start_position = c.loop_position = 0;
  c.fill_loop_count = 0;
  c.played_bytes = 0;
  c.pan = c.frequency = 256;
  c.next_half = 1;
  int r = load_sound(s, c);
  // The file is not read yet, so the entry is retried on the next run.
  if (r > 0) return 0;
  if (r < 0) return r;
  c.state = kLoaded;
  return 1;
}

int run_entry(SoundState& s, SoundChannel& c, const SoundQueueEntry& e, uint32_t now) {
  const int32_t p = e.parameter;
  switch (e.kind) {
    case kSoundLoad: return load_entry(s, c, e);
    case kSoundPlay: return play_channel(s, c, p, now);
    case kSoundStop: return stop_channel(s, c, p, now);
    case kSoundUnload:
      // Unloading an idle channel is a no-op that still completes.
      if (c.state != kIdle) {
        c.file_name.clear();
        silence_and_release(s, c);
      }
      return 1;
    default: break;
  }
  // The settings act only on a channel that holds a sound.
  if (c.state == kIdle) return 1;
  switch (e.kind) {
    case kSoundSetVolume: set_channel_volume(s, c, p); break;
    case kSoundSetFadeTarget: set_channel_fade_target(c, p); break;
    case kSoundSetLoopCount: c.fill_loop_count = p; break;
    // The end is clamped to the length, e.g. 90000 on a 60000 ms sound becomes 60000.
    case kSoundSetEnd: c.end_position = int32_t(std::min<int64_t>(p, c.length)); break;
    case kSoundSetStart: c.start_position = p; break;
    case kSoundSetLoopPosition: c.loop_position = p; break;
    case kSoundSetPan: set_channel_pan(s, c, p); break;
    case kSoundSetFrequency: set_channel_frequency(s, c, p); break;
    default: break;
  }
  return 1;
}

// Stops at the first error or the first unfinished entry. Entries whose node was forgotten (null)
// or has no channel are simply marked done.
int run_queue(SoundState& s, uint32_t now) {
  while (s.read_index != s.write_index) {
    SoundQueueEntry& e = s.queue[s.read_index];
    SoundChannel* c = sound_channel_of(e.node);
    if (c) {
      int r = run_entry(s, *c, e, now);
      if (r < 0) return r;
      if (r == 0) return 0;
    }
    e.done = true;
    // The read index moves on only after done is set.
    s.read_index = (s.read_index + 1) % SoundState::kQueueSize;
  }
  return 0;
}

}  // namespace

int post_sound_command(Engine& engine, NamedNode* node, uint8_t kind, int32_t parameter,
                       std::string_view file_name) {
  SoundState* s = sound_state(engine);
  if (!s || !s->mixer) return -1;
  bool full = false;
  int index = -1;
  {
    std::lock_guard<std::mutex> hold(engine_lock(engine));
    const uint32_t n = SoundState::kQueueSize;
    // One slot always stays empty so that a full ring differs from an empty one. For example, read
    // 10 and write 9 give (9 + 256 - 10) % 256 = 255, which is full, so at most 255 entries wait.
    full = (s->write_index + n - s->read_index) % n == n - 1;
    if (!full) {
      index = int(s->write_index);
      SoundQueueEntry& e = s->queue[s->write_index];
      e.node = node;
      e.kind = kind;
      e.parameter = parameter;
      e.done = false;
      e.file_name.assign(file_name);
      s->write_index = (s->write_index + 1) % n;
    }
  }
  // The error report and the wake both happen after the lock is released.
  if (full) report_error(engine, kErrorQueueFull, false);
  else if (s->threaded) wake_sound_thread(*s);
  return index;
}

void wake_sound_thread(SoundState& s) {
  {
    // Setting woken under wake_lock before the notify keeps a wake that comes before the thread
    // waits from being lost, because the wait's predicate sees the flag.
    std::lock_guard<std::mutex> hold(s.wake_lock);
    s.woken = true;
  }
  s.wake.notify_one();
}

int run_posted_commands(SoundState& s, uint32_t now) { return run_queue(s, now); }

void forget_sound_node(SoundState& s, NamedNode* node) {
  // Only the entries still waiting are searched; nulling them makes run_queue mark them done
  // without reaching the node.
  for (uint32_t i = s.read_index; i != s.write_index; i = (i + 1) % SoundState::kQueueSize)
    if (s.queue[i].node == node) s.queue[i].node = nullptr;
}

// Each pass checks done and running under the lock. Between checks, wait_for_sound_tick serves
// file requests and lets a tick happen.
int wait_sound_command(Engine& engine, int index) {
  SoundState* s = sound_state(engine);
  if (!s || index < 0) return -1;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(engine_lock(engine));
      if (s->queue[size_t(index)].done) return 0;
      if (!s->running) return -1;
    }
    if (stop_requested(engine)) return -1;
    wait_for_sound_tick(engine);
  }
}

int sound_tick(SoundState& s, uint32_t now, bool stopping) {
  // Focus is handled only when sound does not run in the background; a queue error ends the tick
  // before fades, tracking and refills.
  if (!s.run_in_background.load()) handle_focus(s, now, stopping);
  if (int r = run_queue(s, now)) return r;
  advance_fades(s, now);
  if (int r = track_positions(s, stopping)) return r;
  return refill_buffers(s, stopping);
}

}  // namespace mv
