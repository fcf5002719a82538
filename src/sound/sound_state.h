#pragma once
// The sound subsystem's state: the mixer on the audio device, the command ring, the sound
// thread (windowed runs) or the tick schedule on the virtual clock (headless runs), and what
// the sound thread hands to the thread running the frames.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/mixer.h"

namespace mv {

class AudioDevice;
class Engine;
struct NamedNode;

enum SoundCommandKind : uint8_t {
  kSoundLoad = 1,
  kSoundPlay = 2,
  kSoundStop = 3,
  kSoundSetVolume = 4,
  kSoundSetFadeTarget = 5,
  kSoundSetLoopCount = 6,
  kSoundSetEnd = 7,
  kSoundSetStart = 8,
  kSoundSetLoopPosition = 9,
  kSoundSetPan = 10,
  kSoundSetFrequency = 11,
  kSoundUnload = 13,
};

struct SoundQueueEntry {
  NamedNode* node = nullptr;  // null: a dead entry
  uint8_t kind = 0;
  int32_t parameter = 0;
  bool done = false;
  std::string file_name;  // kind 1
};

// A file the sound thread asked the frame thread to read (the reader may report, which only
// that thread does).
struct SoundFileRequest {
  enum class Stage : uint8_t { none, asked, ready, failed };
  Stage stage = Stage::none;
  std::string name;
  std::vector<uint8_t> bytes;
};

struct SoundState {
  static constexpr uint32_t kQueueSize = 256;
  static constexpr uint32_t kTickMs = 20;

  Engine* engine = nullptr;
  AudioDevice* device = nullptr;
  std::unique_ptr<Mixer> mixer;
  bool capture = false;  // record the mix from the start (--audio-out)

  // Under the engine lock.
  std::array<SoundQueueEntry, kQueueSize> queue;
  uint32_t write_index = 0;
  uint32_t read_index = 0;
  bool running = false;  // ticks happen: the thread runs, or headless ticking is on
  int failure = 0;       // the code that ended the ticks, until the frame thread shows it
  SoundFileRequest file;

  // Shared with the sound thread without the lock.
  std::atomic<bool> quit{false};
  std::atomic<bool> window_active{true};
  std::atomic<bool> run_in_background{true};  // the host's run-while-inactive switch starts on

  bool threaded = false;
  std::thread thread;
  // Between its ticks the sound thread waits here; a posted command (or a file the frame
  // thread has read for it) wakes it to run the queue at once, so a script waiting on a load
  // or a play is not held up for whole ticks. Fades and buffers still move only on the ticks.
  std::mutex wake_lock;
  std::condition_variable wake;
  bool woken = false;  // under wake_lock
  // And the other way: the sound thread tells the waiting frame thread that it has run the
  // queue (a command done, or a file asked for), so that it need not poll.
  std::condition_variable replied;
  uint64_t replies = 0;  // under wake_lock
  bool was_active = true;  // the window's state at the last focus check (sound thread only)
  uint32_t start_ms = 0;      // headless: the device's time 0
  uint32_t next_tick_ms = 0;  // headless: when the next tick is due
  NamedNode* keep_alive = nullptr;
};

}  // namespace mv
