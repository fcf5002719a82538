#pragma once
// An engine with sound on a memory device and the virtual clock: ticks at 20 ms steps, the
// whole mix recorded, files in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "sound/sound_channel.h"
#include "sound/sound_queue.h"
#include "sound/sound_state.h"
#include "sound/sound_system.h"

namespace mv::test {

// A WAV file image of PCM frames.
inline std::vector<uint8_t> wav_file(int channels, int bits, int rate, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> w(44 + pcm.size());
  std::memcpy(&w[0], "RIFF", 4);
  store_u32(&w[4], uint32_t(36 + pcm.size()));
  std::memcpy(&w[8], "WAVEfmt ", 8);
  store_u32(&w[16], 16);
  store_u16(&w[20], 1);
  store_u16(&w[22], uint16_t(channels));
  store_u32(&w[24], uint32_t(rate));
  uint16_t align = uint16_t(channels * bits / 8);
  store_u32(&w[28], uint32_t(rate) * align);
  store_u16(&w[32], align);
  store_u16(&w[34], uint16_t(bits));
  std::memcpy(&w[36], "data", 4);
  store_u32(&w[40], uint32_t(pcm.size()));
  std::copy(pcm.begin(), pcm.end(), w.begin() + 44);
  return w;
}

// Mono 16-bit frames whose values are their own index.
inline std::vector<uint8_t> ramp_pcm(int frames) {
  std::vector<uint8_t> pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) store_u16(&pcm[size_t(i) * 2], uint16_t(i));
  return pcm;
}

// Mono 16-bit sine.
inline std::vector<uint8_t> sine_pcm(int frames, int rate, double hz, double amplitude) {
  std::vector<uint8_t> pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    store_u16(&pcm[size_t(i) * 2], uint16_t(int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)))));
  return pcm;
}

class SoundRig {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kFramesPerTick = kRate / 50;

  SoundRig() : engine_(services()) {
    engine_.scripts->config.sound_enabled = 1;
    engine_.scripts->config.sound_search_order[0] = 1;
    engine_.scripts->config.sound_search_order[1] = 2;
    record_sound(engine_);
    start_sound(engine_, SoundTicks::frames);
  }
  ~SoundRig() { stop_sound(engine_); }

  Engine& engine() { return engine_; }
  MemoryFileSystem& files() { return files_; }
  HeadlessDialogs& dialogs() { return dialogs_; }
  SoundState& state() { return *engine_.sound; }
  uint32_t now() { return clock_.now_ms(); }

  // A sound node with a channel of the given format, holding `file` once loaded.
  NamedNode* add_sound(const std::string& name, SoundFormat format = SoundFormat::wav) {
    auto node = std::make_unique<NamedNode>();
    node->set_name(name);
    auto c = std::make_unique<SoundChannel>();
    c->format = format;
    node->set_payload(std::move(c));
    NamedNode* n = node.release();
    insert_child(engine_.trees.sound.get(), n, 1);
    return n;
  }
  static SoundChannel& channel(NamedNode* n) { return *sound_channel_of(n); }

  int post(NamedNode* n, uint8_t kind, int32_t parameter = 0, const std::string& file = {}) {
    return post_sound_command(engine_, n, kind, parameter, file);
  }
  void set_loop_count(NamedNode* n, int32_t count) {
    channel(n).loop_count = count;
    post(n, kSoundSetLoopCount, count);
  }
  // Moves the clock on and runs the ticks due.
  void run_ms(uint32_t ms) {
    clock_.advance(ms);
    sound_frame(engine_);
  }
  // Runs tick by tick until `ms` has passed, calling `each` after each tick.
  template <typename F>
  void each_tick(uint32_t ms, F&& each) {
    for (uint32_t t = 0; t < ms; t += 20) {
      run_ms(20);
      each();
    }
  }
  // The left channel of everything mixed so far.
  std::vector<int16_t> left() {
    std::vector<int16_t> all = take_sound_recording(engine_, nullptr);
    recorded_.insert(recorded_.end(), all.begin(), all.end());
    std::vector<int16_t> l(recorded_.size() / 2);
    for (size_t i = 0; i < l.size(); ++i) l[i] = recorded_[2 * i];
    return l;
  }
  std::vector<int16_t> stereo() {
    left();
    return recorded_;
  }

 private:
  PlatformServices services() {
    PlatformServices p{&clock_, &dialogs_, &files_, &display_};
    p.audio = &audio_;
    return p;
  }

  VirtualClock clock_;
  HeadlessDialogs dialogs_{false};
  MemoryFileSystem files_;
  HeadlessDisplay display_;
  MemoryAudioDevice audio_{kRate, 441};
  Engine engine_;
  std::vector<int16_t> recorded_;
};

}  // namespace mv::test
