// The sound thread of windowed runs, on the real clock with SDL's dummy output calling back on
// its own thread: posters wait for their entries while the thread reads files through the
// frame side, and the way out joins it. Built with ThreadSanitizer by scripts/test.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/thread_states.h"
#include "sound/sound_rig.h"

namespace mv {
namespace {

class ThreadedSound {
 public:
  ThreadedSound() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    device_ = open_sdl_audio_device();
    PlatformServices p{&clock_, &dialogs_, &files_, &display_};
    p.audio = device_.get();
    engine_ = std::make_unique<Engine>(p);
    engine_->scripts->config.sound_enabled = 1;
    engine_->frame->windowed = true;
  }
  ~ThreadedSound() { stop_sound(*engine_); }
  Engine& engine() { return *engine_; }
  MemoryFileSystem& files() { return files_; }
  bool has_device() const { return device_ != nullptr; }
  NamedNode* add_sound(const char* name) {
    auto node = std::make_unique<NamedNode>();
    node->set_name(name);
    auto c = std::make_unique<SoundChannel>();
    c->format = SoundFormat::wav;
    node->set_payload(std::move(c));
    NamedNode* n = node.release();
    std::lock_guard<std::mutex> hold(engine_->engine_lock);
    insert_child(engine_->trees.sound.get(), n, 1);
    return n;
  }
  int8_t state_of(NamedNode* n) {
    std::lock_guard<std::mutex> hold(engine_->engine_lock);
    return sound_channel_of(n)->state;
  }

 private:
  SystemClock clock_;
  HeadlessDialogs dialogs_{false};
  MemoryFileSystem files_;
  HeadlessDisplay display_;
  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<Engine> engine_;
};

TEST(SoundThread, PostersWaitForTheirEntriesWhileTheThreadPlays) {
  ThreadedSound t;
  if (!t.has_device()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  t.files().add_file("ramp.wav", test::wav_file(1, 16, 44100, test::ramp_pcm(22050)));
  start_sound(t.engine(), SoundTicks::thread);
  NamedNode* n = t.add_sound("ramp");
  // The thread asks this side for the file; the wait reads it.
  ASSERT_EQ(wait_sound_command(t.engine(), post_sound_command(t.engine(), n, kSoundLoad, 0, "ramp.wav")), 0);
  EXPECT_EQ(t.state_of(n), kLoaded);
  ASSERT_EQ(wait_sound_command(t.engine(), post_sound_command(t.engine(), n, kSoundPlay, 100)), 0);
  for (int i = 0; i < 20; ++i) {
    post_sound_command(t.engine(), n, kSoundSetPan, 100 + i);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int8_t s = t.state_of(n);
  EXPECT_TRUE(s == kFading || s == kPlaying) << int(s);
  ASSERT_EQ(wait_sound_command(t.engine(), post_sound_command(t.engine(), n, kSoundUnload, 0)), 0);
  EXPECT_EQ(t.state_of(n), kIdle);
  stop_sound(t.engine());
  EXPECT_EQ(thread_state(t.engine(), EngineThread::sound), 1);
}

TEST(SoundThread, AWaitEndsWhenTheThreadHasEnded) {
  ThreadedSound t;
  if (!t.has_device()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  start_sound(t.engine(), SoundTicks::thread);
  NamedNode* n = t.add_sound("late");
  stop_sound(t.engine());
  int index = post_sound_command(t.engine(), n, kSoundLoad, 0, "nothing.wav");
  EXPECT_EQ(wait_sound_command(t.engine(), index), -1);
}

}  // namespace
}  // namespace mv
