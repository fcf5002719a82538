// Exact headless output of one sound: the memory device renders up to each 20 ms tick, so what
// a channel plays can be compared frame by frame with what it should play.
#include <gtest/gtest.h>

#include "sound/sound_channels.h"
#include "sound/sound_rig.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

using test::SoundRig;

constexpr int kRampFrames = 22050;  // 500 ms at 44.1 kHz
constexpr int kTick = SoundRig::kFramesPerTick;

// A sound "ramp" with the ramp file, its load posted.
NamedNode* load_ramp(SoundRig& rig) {
  rig.files().add_file("ramp.wav", test::wav_file(1, 16, 44100, test::ramp_pcm(kRampFrames)));
  NamedNode* n = rig.add_sound("ramp");
  rig.post(n, kSoundLoad, 0, "ramp.wav");
  return n;
}

// The frames one pass list plays: [from, to) of the ramp, or silence for negative frames.
struct Piece {
  int from, to;
};

std::vector<int16_t> expected_stream(const std::vector<Piece>& pieces) {
  std::vector<int16_t> out;
  for (const Piece& p : pieces)
    for (int i = p.from; i < p.to; ++i) out.push_back(int16_t(i < 0 ? 0 : i));
  return out;
}

// Plays the ramp with the settings, starting at the first tick (20 ms, output frame 882);
// the fade of 0 ms brings the volume up at the second tick (frame 1764).
struct Case {
  const char* what;
  int32_t start, loop, end, loop_count;  // ms; end -1: the length
  std::vector<Piece> stream;
  uint32_t finishing_tick;  // ms of the tick that leaves the channel idle; 0 never
};

TEST(ChannelPlayback, PositionsLoopsAndTheTickThatFinishes) {
  const Case cases[] = {
      {"whole sound once", 0, 0, -1, 1, {{0, kRampFrames}}, 520},
      {"start 200 ms", 200, 0, -1, 1, {{8820, kRampFrames}}, 320},
      {"half a second of silence first", -500, 0, -1, 1, {{-22050, kRampFrames}}, 1020},
      {"end 300 ms", 0, 0, 300, 1, {{0, 13230}}, 320},
      {"three passes resume at the loop position", 0, 100, 400, 3, {{0, 17640}, {4410, 17640}, {4410, 17640}}, 1020},
      {"endless", 0, 0, -1, 0, {{0, kRampFrames}, {0, kRampFrames}, {0, kRampFrames}, {0, kRampFrames}}, 0},
      {"start beyond the length plays the last 10 ms", 600, 0, -1, 1, {{21609, kRampFrames}}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundRig rig;
    NamedNode* n = load_ramp(rig);
    rig.set_loop_count(n, c.loop_count);
    if (c.start) rig.post(n, kSoundSetStart, c.start);
    if (c.loop) rig.post(n, kSoundSetLoopPosition, c.loop);
    if (c.end >= 0) rig.post(n, kSoundSetEnd, c.end);
    rig.post(n, kSoundPlay, 0);
    uint32_t finished = 0;
    rig.each_tick(1600, [&] {
      if (!finished && SoundRig::channel(n).state == kIdle) finished = rig.now();
    });
    EXPECT_EQ(finished, c.finishing_tick);
    std::vector<int16_t> want = expected_stream(c.stream);
    std::vector<int16_t> got = rig.left();
    // Silent until the fade's first step; then the stream; after the finishing tick silence.
    for (int k = 0; k < 2 * kTick; ++k) ASSERT_EQ(got[size_t(k)], 0) << k;
    size_t end = c.finishing_tick ? size_t(c.finishing_tick) * 441 / 10 : got.size();
    for (size_t k = 2 * kTick; k < end; ++k) {
      size_t i = k - kTick;
      ASSERT_EQ(got[k], i < want.size() ? want[i] : 0) << "frame " << k;
    }
    for (size_t k = end; k < got.size(); ++k) ASSERT_EQ(got[k], 0) << "after the end, frame " << k;
  }
}

TEST(ChannelPlayback, ASoundPlayedAgainAfterItsLastPassFinishesAgain) {
  SoundRig rig;
  NamedNode* n = load_ramp(rig);
  rig.set_loop_count(n, 1);
  rig.post(n, kSoundSetStart, 300);
  rig.post(n, kSoundPlay, 0);
  rig.run_ms(400);
  ASSERT_EQ(SoundRig::channel(n).state, kIdle);
  EXPECT_EQ(SoundRig::channel(n).file_name, "ramp.wav");
  // From idle the file is read again and plays from its start.
  rig.post(n, kSoundPlay, 0);
  uint32_t played_at = rig.now() + 20;
  uint32_t finished = 0;
  rig.each_tick(700, [&] {
    if (!finished && SoundRig::channel(n).state == kIdle) finished = rig.now();
  });
  EXPECT_EQ(finished, played_at + 500);
  std::vector<int16_t> got = rig.left();
  size_t first = size_t(played_at) * 441 / 10;
  for (int i = kTick; i < kRampFrames; ++i) ASSERT_EQ(got[first + size_t(i)], i);
}

TEST(ChannelPlayback, AnInactiveWindowPausesAtTheSampleAndResumesThere) {
  SoundRig rig;
  set_sound_run_in_background(rig.engine(), false);  // a game that turned off running while inactive
  NamedNode* n = load_ramp(rig);
  rig.post(n, kSoundPlay, 0);
  rig.run_ms(200);  // ticks 20 ... 200: playing from frame 882
  rig.engine().host->window_active = false;
  rig.run_ms(20);  // tick 220 pauses at stream frame 200 ms
  EXPECT_EQ(SoundRig::channel(n).suspended, 1);
  EXPECT_EQ(SoundRig::channel(n).device_buffer, -1);
  rig.run_ms(180);
  rig.engine().host->window_active = true;
  rig.run_ms(20);  // tick 420 resumes
  EXPECT_EQ(SoundRig::channel(n).suspended, 0);
  rig.run_ms(100);
  std::vector<int16_t> got = rig.left();
  const size_t paused = 220 * 441 / 10, resumed = 420 * 441 / 10;
  for (size_t k = 2 * kTick; k < paused; ++k) ASSERT_EQ(got[k], int16_t(k - kTick));
  for (size_t k = paused; k < resumed; ++k) ASSERT_EQ(got[k], 0);
  for (size_t k = resumed; k < got.size(); ++k) ASSERT_EQ(got[k], int16_t(8820 + (k - resumed))) << k;
}

TEST(ChannelPlayback, EightBitSilenceIsTheMidpoint) {
  SoundRig rig;
  // 4400 frames: the length, and so the end position, is 99 ms (4365 frames), which ends the pass
  // 45 frames before the tick that stops it.
  std::vector<uint8_t> pcm(4400, 0xFF);
  rig.files().add_file("loud.wav", test::wav_file(1, 8, 44100, pcm));
  NamedNode* n = rig.add_sound("loud");
  rig.post(n, kSoundLoad, 0, "loud.wav");
  rig.set_loop_count(n, 1);
  rig.post(n, kSoundSetStart, -100);
  rig.post(n, kSoundPlay, 0);
  rig.run_ms(300);
  std::vector<int16_t> got = rig.left();
  // 100 ms of lead-in silence, the sound, then the silence after the last pass until its tick.
  const size_t sound = 120 * 441 / 10, after = sound + 4365;
  ASSERT_GE(got.size(), after + 10);
  for (size_t k = 2 * kTick; k < sound; ++k) ASSERT_EQ(got[k], 0) << k;
  for (size_t k = sound; k < after; ++k) ASSERT_EQ(got[k], 127 << 8) << k;
  for (size_t k = after; k < got.size(); ++k) ASSERT_EQ(got[k], 0) << k;
}

// ---- fades ------------------------------------------------------------------------------

int32_t device_volume_of(SoundRig& rig, NamedNode* n) {
  int32_t v = 0;
  rig.state().mixer->levels(SoundRig::channel(n).device_buffer, &v, nullptr, nullptr);
  return v;
}

TEST(ChannelFades, DeviceVolumePerTick) {
  struct Step {
    uint32_t after_ms;  // since the fade's entry ran
    int32_t device;     // -1: the channel is idle (released)
    int8_t state;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, int32_t>> before;  // entries run before the fade's tick
    uint8_t kind;
    int32_t ms;
    std::vector<Step> steps;
    int32_t new_target = -1;  // set just before the fade's entry
  };
  const Case cases[] = {
      {"play from loaded, 1 s", {}, kSoundPlay, 1000,
       {{0, -10000, kFading}, {20, -6837, kFading}, {500, -1217, kFading}, {1000, -6, kFading}, {1020, 0, kPlaying}}},
      {"play with no fade reaches the target on the next tick", {}, kSoundPlay, 0,
       {{0, -10000, kFading}, {20, 0, kPlaying}}},
      {"stop from 256 over 1 s, then idle", {{kSoundPlay, 0}}, kSoundStop, 1000,
       {{20, -34, kFadingOut}, {1000, -9632, kFadingOut}, {1020, -1, kIdle}}},
      {"new target 64 while playing at 256, over 200 ms", {{kSoundPlay, 0}}, kSoundPlay, 200,
       {{0, 0, kFading}, {100, -805, kFading}, {200, -2381, kFading}, {220, -2408, kPlaying}}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundRig rig;
    NamedNode* n = load_ramp(rig);
    for (auto [kind, p] : c.before) rig.post(n, kind, p);
    rig.run_ms(40);
    if (c.new_target >= 0) rig.post(n, kSoundSetFadeTarget, c.new_target);
    rig.post(n, c.kind, c.ms);
    rig.run_ms(20);
    uint32_t start = rig.now();
    for (const Step& s : c.steps) {
      rig.run_ms(start + s.after_ms - rig.now());
      EXPECT_EQ(SoundRig::channel(n).state, s.state) << s.after_ms;
      if (s.device != -1) EXPECT_EQ(device_volume_of(rig, n), s.device) << s.after_ms;
      else EXPECT_EQ(SoundRig::channel(n).device_buffer, -1);
    }
    // A fade-out that ended gives the target back for the next play.
    if (c.kind == kSoundStop) {
      EXPECT_EQ(SoundRig::channel(n).target_volume, 256);
    }
  }
}

// ---- pan and frequency on a rendered sine -------------------------------------------------

double rms_db(const std::vector<int16_t>& stereo, int side, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to; ++k) sum += double(stereo[2 * k + size_t(side)]) * stereo[2 * k + size_t(side)];
  double rms = std::sqrt(sum / double(to - from));
  return rms == 0 ? -200 : 20 * std::log10(rms);
}

int zero_crossings(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  int n = 0;
  for (size_t k = from + 1; k < to; ++k) n += (stereo[2 * (k - 1)] < 0) != (stereo[2 * k] < 0);
  return n;
}

std::vector<int16_t> play_sine(int32_t pan, int32_t frequency) {
  SoundRig rig;
  rig.files().add_file("sine.wav", test::wav_file(1, 16, 44100, test::sine_pcm(44100, 44100, 441, 16000)));
  NamedNode* n = rig.add_sound("sine");
  rig.post(n, kSoundLoad, 0, "sine.wav");
  rig.post(n, kSoundSetPan, pan);
  rig.post(n, kSoundSetFrequency, frequency);
  rig.post(n, kSoundPlay, 0);
  rig.run_ms(600);
  return rig.stereo();
}

TEST(ChannelSettings, PanAttenuatesOneSideByItsDistanceFromTheCentre) {
  const double centre = rms_db(play_sine(256, 256), 0, 4410, 22050);
  struct Case {
    int32_t pan;
    double left_db, right_db;  // relative to the centre; -100: silent
  } cases[] = {{0, 0, -100}, {128, 0, -12.04}, {256, 0, 0}, {384, -12.04, 0}, {512, -100, 0}, {600, 0, 0}};
  for (const Case& c : cases) {
    std::vector<int16_t> out = play_sine(c.pan, 256);
    for (int side = 0; side < 2; ++side) {
      double want = side == 0 ? c.left_db : c.right_db;
      double got = rms_db(out, side, 4410, 22050) - centre;
      if (want <= -100) EXPECT_LT(got, -150) << c.pan << " side " << side;
      else EXPECT_NEAR(got, want, 0.05) << c.pan << " side " << side;
    }
  }
}

TEST(ChannelSettings, FrequencyScalesTheRateFromHalfToOneAndAHalf) {
  // 441 Hz: 882 zero crossings a second at 256; over 0.4 s 352.8.
  const struct {
    int32_t frequency;
    double crossings;
  } cases[] = {{0, 176.4}, {256, 352.8}, {512, 529.2}, {-5, 352.8}};
  for (const auto& c : cases) {
    std::vector<int16_t> out = play_sine(256, c.frequency);
    EXPECT_NEAR(zero_crossings(out, 4410, 4410 + 17640), c.crossings, 2.0) << c.frequency;
  }
}

TEST(ChannelSettings, DeviceValuesOfTheScriptSettings) {
  EXPECT_EQ(device_volume(256, true), 0);
  EXPECT_EQ(device_volume(2, true), kLevelTwo);
  EXPECT_EQ(device_volume(0, true), -10000);
  EXPECT_EQ(device_volume(-5, true), -10000);
  EXPECT_EQ(device_volume(300, true), 0);
  EXPECT_EQ(device_volume(256, false), -10000);
  EXPECT_EQ(device_pan(0), -10000);
  EXPECT_EQ(device_pan(512), 10000);
  EXPECT_EQ(device_pan(-1), 0);
  EXPECT_EQ(device_frequency(0, 44100), 22050);
  EXPECT_EQ(device_frequency(512, 44100), 66150);
  EXPECT_EQ(device_frequency(513, 22050), 22050);
}

}  // namespace
}  // namespace mv
