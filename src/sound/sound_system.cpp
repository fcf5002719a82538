/*
 * Sets up and runs an Engine's sound. start_sound opens the device with a Mixer as its callback,
 * then starts the ticks: a thread ticking every kTickMs when threaded, or headless ticks on the
 * clock driven by sound_frame and waits. It then posts a looping silent keep-alive sound. The two
 * threads share SoundState under engine_lock and signal each other through wake and replied under
 * wake_lock. A failure is left in s.failure for the frame thread to show before it stops the
 * engine. stop_sound ends the ticks, which releases every channel, then stops the device.
 */
#include "sound/sound_system.h"

#include <chrono>
#include <system_error>

#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "host/thread_states.h"
#include "platform/audio_device.h"
#include "platform/text_codec.h"
#include "sound/sound_channel.h"
#include "sound/sound_channels.h"
#include "sound/sound_decoding.h"
#include "sound/sound_files.h"
#include "sound/sound_queue.h"
#include "sound/sound_state.h"

namespace mv {
namespace {

// Must equal code::ogg_chained in sound_decoding.cpp.
constexpr int kChainedOgg = -1045;
// Must equal kKeepAliveKey in sound_decoding.cpp, where a node with this key loads the silent
// image.
constexpr int64_t kKeepAliveKey = 999999999;
constexpr const char* kKeepAliveName = "MO-VAK_SYSTEM_MUTE_999999999";

// The state is made on first use, so record_sound and set_sound_run_in_background can set flags
// before the device is opened.
SoundState& ensure_state(Engine& engine) {
  if (!engine.sound) {
    engine.sound.reset(new SoundState);
    engine.sound->engine = &engine;
  }
  return *engine.sound;
}

uint32_t now_ms(Engine& engine) { return engine.platform.clock ? engine.platform.clock->now_ms() : 0; }

void release_all(SoundState& s) {
  for_each_channel(s, [&](SoundChannel& c) {
    silence_and_release(s, c);
    return true;
  });
}

// The tick ended with an error: the thread running the frames shows it and stops the engine.
void end_ticks(SoundState& s, int error) {
  s.running = false;
  // Only negative codes are kept. Clearing running makes wait_sound_command return -1 and stops
  // run_due_ticks.
  if (error < 0) s.failure = error;
}

void tell_frame_thread(SoundState& s) {
  {
    std::lock_guard<std::mutex> hold(s.wake_lock);
    // A counter rather than a flag lets a waiter see any reply made since it read the count, even
    // one made before it began waiting.
    ++s.replies;
  }
  s.replied.notify_all();
}

// The sound thread's wait for its next tick, on the machine's clock: commands posted meanwhile
// run as soon as they come. False when one of them failed and the ticks end.
bool wait_between_ticks(Engine& engine, SoundState& s) {
  // The due time is fixed once, so wakes for posted commands never push the tick back; a timed-out
  // wait returns true and the tick runs.
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(SoundState::kTickMs);
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(s.wake_lock);
      if (!s.wake.wait_until(hold, due, [&] { return s.woken || s.quit.load(); })) return true;
      s.woken = false;
    }
    if (s.quit.load()) return true;
    // While sounds are held for an inactive window, the tick's focus check goes first.
    if (!s.run_in_background.load() && !s.window_active.load()) continue;
    int r;
    {
      std::lock_guard<std::mutex> hold(engine.engine_lock);
      r = run_posted_commands(s, now_ms(engine));
      // The failure is recorded under the lock before the frame thread is told.
      if (r < 0) end_ticks(s, r);
    }
    tell_frame_thread(s);
    if (r < 0) return false;
  }
}

void sound_thread_main(SoundState& s) {
  Engine& engine = *s.engine;
  Clock* clock = engine.platform.clock;
  // State 0 while running; end_sound_ticks waits until it becomes 1.
  set_thread_state(engine, EngineThread::sound, 0);
  for (;;) {
    if (!wait_between_ticks(engine, s)) break;
    bool leave = false;
    {
      std::lock_guard<std::mutex> hold(engine.engine_lock);
      bool stopping = engine.stop.load();
      int r = sound_tick(s, now_ms(engine), stopping);
      if (r < 0) {
        end_ticks(s, r);
        leave = true;
      }
    }
    tell_frame_thread(s);
    if (leave || engine.stop.load() || s.quit.load()) break;
  }
  if (clock) clock->sleep_ms(SoundState::kTickMs);
  std::lock_guard<std::mutex> hold(engine.engine_lock);
  release_all(s);
  s.running = false;
  // Set last, under the lock and after every channel is released; end_sound_ticks joins the thread
  // only after seeing it.
  engine.thread_states->sound = 1;
}

// Headless: the ticks due by now, each after the device has rendered up to its time.
void run_due_ticks(Engine& engine, SoundState& s) {
  // open_sound_device allows headless ticks only with a MemoryAudioDevice, which this cast relies
  // on.
  auto* device = static_cast<MemoryAudioDevice*>(s.device);
  if (!device) return;
  uint32_t now = now_ms(engine);
  // The signed difference survives the 32-bit wrap, e.g. next 4294967290 and now 10 give 16, so
  // the tick runs.
  while (int32_t(now - s.next_tick_ms) >= 0) {
    std::lock_guard<std::mutex> hold(engine.engine_lock);
    if (!s.running) return;
    uint64_t elapsed = uint32_t(s.next_tick_ms - s.start_ms);
    // Frames up to the tick's time, e.g. 1000 ms at 44100 Hz renders to frame 44100.
    device->render_to(elapsed * uint64_t(device->rate()) / 1000);
    // The tick is stamped with its scheduled time, so ticks caught up late stay 20 ms apart.
    int r = sound_tick(s, s.next_tick_ms, engine.stop.load());
    s.next_tick_ms += SoundState::kTickMs;
    if (r < 0) {
      end_ticks(s, r);
      return;
    }
  }
}

// The chained-Ogg code gets its own message; any other code is shown negated, e.g. -3030 as 3030,
// in CP932.
std::string failure_text(int error) {
  if (error == kChainedOgg) return utf8_to_cp932("複数曲連結OGGには対応していません。");
  char text[512];
  std::snprintf(text, sizeof text,
                "エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
                "このエラーが発生した場合、宜しければエラー番号と一緒に\n"
                "システム制作者までご報告いただけますと非常に助かります。",
                -error);
  return utf8_to_cp932(text);
}

void show_failure(Engine& engine, SoundState& s) {
  int error = 0;
  {
    // The failure is taken and cleared under the lock but shown outside it; any shown failure
    // stops the engine.
    std::lock_guard<std::mutex> hold(engine.engine_lock);
    error = s.failure;
    s.failure = 0;
  }
  if (error == 0) return;
  if (engine.platform.dialogs) engine.platform.dialogs->show_message(failure_text(error), "DEBUG Message");
  engine.stop = true;
}

// The keep-alive sound loops silence for ever, which keeps the device running.
int start_keep_alive(Engine& engine, SoundState& s) {
  // The node goes into the sound tree under the lock with the keep-alive key, and its load and
  // play are posted without waiting; the result is always 0.
  NamedNode* root = engine.trees.sound.get();
  auto node = std::make_unique<NamedNode>();
  node->set_name(kKeepAliveName);
  auto channel = std::make_unique<SoundChannel>();
  channel->file_name.assign(1, ' ');
  channel->format = SoundFormat::wav;
  node->set_payload(std::move(channel));
  NamedNode* n = node.release();
  {
    std::lock_guard<std::mutex> hold(engine.engine_lock);
    insert_child(root, n, kKeepAliveKey);
  }
  s.keep_alive = n;
  post_sound_command(engine, n, kSoundLoad, 0, " ");
  post_sound_command(engine, n, kSoundPlay, 0);
  return 0;
}

}  // namespace

void SoundStateDeleter::operator()(SoundState* s) const {
  if (!s) return;
  // quit is set before the join so the thread's loop ends; the device is stopped before the state
  // and its mixer are deleted.
  if (s->thread.joinable()) {
    s->quit = true;
    s->thread.join();
  }
  if (s->device) s->device->stop();
  delete s;
}

void open_sound_device(Engine& engine, SoundTicks ticks) {
  // When the device is missing, fails to start, or is not a MemoryAudioDevice for frame ticks,
  // sound is switched off in the config, and later calls find no mixer.
  if (engine.scripts->config.sound_enabled == 0) return;
  SoundState& s = ensure_state(engine);
  s.device = engine.platform.audio;
  if (!s.device || (ticks == SoundTicks::frames && !dynamic_cast<MemoryAudioDevice*>(s.device))) {
    engine.scripts->config.sound_enabled = 0;
    return;
  }
  s.mixer = std::make_unique<Mixer>(s.device->rate(), s.device->period_frames());
  if (s.capture) s.mixer->start_capture();
  Mixer* mixer = s.mixer.get();
  // The callback keeps a raw mixer pointer; close_sound_device and the deleter stop the device
  // before the mixer is destroyed.
  if (!s.device->start([mixer](int16_t* out, size_t frames) { mixer->mix(out, frames); })) {
    s.mixer.reset();
    engine.scripts->config.sound_enabled = 0;
    return;
  }
  s.threaded = ticks == SoundTicks::thread;
}

void start_sound_ticks(Engine& engine) {
  SoundState* s = engine.sound.get();
  // Runs at most once while the ticks run. If the thread cannot be made, running is cleared again
  // and no ticks happen; headless ticks begin one tick after now.
  if (!s || !s->mixer || s->running) return;
  s->window_active = engine.host->window_active;
  s->was_active = engine.host->window_active;
  s->running = true;
  if (s->threaded) {
    try {
      s->thread = std::thread(sound_thread_main, std::ref(*s));
    } catch (const std::system_error&) {
      s->running = false;
    }
  } else {
    s->start_ms = s->next_tick_ms = now_ms(engine);
    s->next_tick_ms += SoundState::kTickMs;
  }
}

int start_keep_alive_sound(Engine& engine) {
  SoundState* s = engine.sound.get();
  // Only one keep-alive sound is made, and none without a mixer.
  if (!s || !s->mixer || s->keep_alive) return 0;
  return start_keep_alive(engine, *s);
}

void start_sound(Engine& engine, SoundTicks ticks) {
  open_sound_device(engine, ticks);
  start_sound_ticks(engine);
  start_keep_alive_sound(engine);
}

void sound_frame(Engine& engine) {
  SoundState* s = engine.sound.get();
  if (!s || !s->mixer) return;
  // Each frame copies the window state, then either serves the sound thread's file request or runs
  // the headless ticks due, and then shows any failure.
  s->window_active = engine.host->window_active;
  if (s->threaded) serve_sound_file_request(engine);
  else run_due_ticks(engine, *s);
  show_failure(engine, *s);
}

void wait_for_sound_tick(Engine& engine) {
  SoundState* s = engine.sound.get();
  if (!s) return;
  if (s->threaded) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> hold(s->wake_lock);
      // The count is read before serving, so a reply made while the file is read still ends the
      // wait below at once.
      seen = s->replies;
    }
    serve_sound_file_request(engine);
    show_failure(engine, *s);
    // Until the sound thread has run the queue again; at most a millisecond, so that a stop
    // of the engine is seen.
    std::unique_lock<std::mutex> hold(s->wake_lock);
    s->replied.wait_for(hold, std::chrono::milliseconds(1), [&] { return s->replies != seen; });
    return;
  }
  uint32_t now = now_ms(engine);
  // Headless: sleeps the clock up to the next due tick, then runs it.
  if (int32_t(s->next_tick_ms - now) > 0 && engine.platform.clock) engine.platform.clock->sleep_ms(s->next_tick_ms - now);
  run_due_ticks(engine, *s);
  show_failure(engine, *s);
}

void run_headless_sound_ticks(Engine& engine) {
  SoundState* s = engine.sound.get();
  if (s && s->mixer && !s->threaded) run_due_ticks(engine, *s);
}

void end_sound_ticks(Engine& engine) {
  SoundState* s = engine.sound.get();
  if (!s || !s->mixer) return;
  // quit and a wake make a thread waiting between ticks leave at once; file requests are served
  // while its state byte is awaited.
  s->quit = true;
  wake_sound_thread(*s);
  if (s->thread.joinable()) {
    // The thread releases every channel and says so in its state byte.
    while (thread_state(engine, EngineThread::sound) == 0) {
      serve_sound_file_request(engine);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s->thread.join();
  } else {
    std::lock_guard<std::mutex> hold(engine.engine_lock);
    release_all(*s);
    s->running = false;
  }
  show_failure(engine, *s);
}

void close_sound_device(Engine& engine) {
  SoundState* s = engine.sound.get();
  if (!s || !s->mixer || !s->device) return;
  s->device->stop();
  s->device = nullptr;  // the platform's device may go before the engine does
}

void stop_sound(Engine& engine) {
  end_sound_ticks(engine);
  close_sound_device(engine);
}

void record_sound(Engine& engine) { ensure_state(engine).capture = true; }

std::vector<int16_t> take_sound_recording(Engine& engine, int32_t* rate) {
  SoundState* s = engine.sound.get();
  if (!s || !s->mixer) return {};
  // The rate is written only when a mixer exists.
  if (rate) *rate = s->mixer->device_rate();
  return s->mixer->take_capture();
}

void set_sound_run_in_background(Engine& engine, bool on) { ensure_state(engine).run_in_background = on; }

}  // namespace mv
