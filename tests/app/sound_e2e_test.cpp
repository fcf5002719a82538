// Sound end to end: games written in the assembler's language, run headless by mvengine, checked
// through the variable dump, the recorded mix (--audio-out) and what the run prints.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "sound/sound_rig.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// The globals take ids from 1000 in declaration order, from r_ghost as 1000 to r_loaded as 1010,
// which the expected table relies on. "ramp" is loaded by file = "ramp", yet the name read back is
// "ramp.wav". "quick" is deleted right after its settings, so its loaded query should read 0.
constexpr const char* kSoundGame = R"(
global int r_ghost = -1
global int r_sound_on = 0
global int r_rate = 0
global int r_playing = 0
global int r_volume = 0
global int r_after_stop = -1
global text r_name = ""
global int r_replayed = -1
global int r_passes = 0
global int r_deleted = -1
global int r_loaded = 0

SYSTEM_START:
    r_sound_on = sound_on
    // No file and no such sound: nothing is made.
    sound_object name = "ghost", volume = 100
    get_sound_info name = "ghost", loaded = 1, result = r_ghost
    sound_object name = "ramp", file = "ramp", loop_count = 1, play = 1
    get_sound_info name = "ramp", loaded = 1, result = r_loaded
    get_sound_info name = "ramp", playing = 1, result = r_playing
    // Both present: the later store wins.
    get_sound_info name = "ramp", length = 1, rate = 1, result = r_rate
    sound_object name = "ramp", volume = 64
    wait frames = 4
    get_sound_info name = "ramp", volume = 1, result = r_volume
    // Faded out and idle, the file name kept; a later play reads it again from the start and is
    // heard at the volume the sound had before the stop.
    sound_object name = "ramp", play = 0, fade = 100
    wait frames = 20
    get_sound_info name = "ramp", playing = 1, result = r_after_stop
    get_sound_info name = "ramp", file = 1, result = r_name
    sound_object name = "ramp", play = 1
    get_sound_info name = "ramp", playing = 1, result = r_replayed
    wait frames = 40
    get_sound_info name = "ramp", passes = 1, result = r_passes
    // Deleted right after settings that are still queued.
    sound_object name = "quick", file = "ramp.wav", play = 1
    sound_object name = "quick", pan = 10, frequency = 300, volume = 20, start = 100
    delete_sound name = "quick"
    get_sound_info name = "quick", loaded = 1, result = r_deleted
    wait frames = 2
    end_engine
)";

// Writes the project with the given sound_order, the script, and a one-channel, 16-bit, 44100 Hz
// WAV holding ramp_pcm(22050), then assembles. It returns an empty string on success, or the
// assembler's output, so a failing ASSERT_EQ shows that output.
std::string make_game(const test::TempDir& dir, const std::string& source, const std::string& order = "1 2") {
  std::ofstream(dir / "game.mvp") << "title \"sound\"\nsize 320 240\nsound_order " << order << "\nscript \"main.mvs\"\n";
  std::ofstream(dir / "main.mvs") << source;
  std::vector<uint8_t> ramp = test::wav_file(1, 16, 44100, test::ramp_pcm(22050));
  std::ofstream(dir / "ramp.wav", std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(ramp.size()));
  test::RunResult r = test::run_shell(test::tools_dir() + "/mvasm " + (dir / "game.mvp") + " -o " + (dir / "mvbin"));
  return r.status == 0 ? std::string() : r.out;
}

// Matches the id together with everything from "type" onward, so callers pass the whole JSON from
// the type name to the values.
bool has_value(const std::string& json, int variable, const std::string& values) {
  return json.find("\"" + std::to_string(variable) + "\": {\"type\": " + values) != std::string::npos;
}

TEST(SoundEndToEnd, TheCommandsCasesHeadless) {
  test::TempDir dir;
  ASSERT_EQ(make_game(dir, kSoundGame), "");
  std::string dump = dir / "vars.json", mix = dir / "mix.wav";
  // 200 frames are more than the game's waits add up to (4 + 20 + 40 + 2 = 66), so end_engine is
  // reached and the status is 0.
  test::RunResult r = test::run_engine("--headless --release --frames 200 --dump-vars " + dump + " --audio-out " + mix +
                                       " " + dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  std::string json = test::read_file(dump);
  // r_ghost is declared as -1 and r_deleted too, so 0 in those slots shows that the query ran and
  // found no loaded sound.
  const struct {
    int variable;
    const char* values;
  } expected[] = {
      {1000, "\"integer\", \"dims\": [], \"values\": [0]"},      // ghost: cleared
      {1001, "\"integer\", \"dims\": [], \"values\": [1]"},      // sound on
      {1002, "\"integer\", \"dims\": [], \"values\": [44100]"},  // rate, not length
      {1003, "\"integer\", \"dims\": [], \"values\": [1]"},      // playing after the waited play
      {1004, "\"integer\", \"dims\": [], \"values\": [64]"},
      {1005, "\"integer\", \"dims\": [], \"values\": [0]"},
      {1006, "\"text\", \"dims\": [], \"values\": [\"ramp.wav\"]"},
      {1007, "\"integer\", \"dims\": [], \"values\": [1]"},
      {1008, "\"integer\", \"dims\": [], \"values\": [1]"},      // one pass, then finished
      {1009, "\"integer\", \"dims\": [], \"values\": [0]"},      // deleted
      {1010, "\"integer\", \"dims\": [], \"values\": [1]"},
  };
  for (const auto& e : expected) EXPECT_TRUE(has_value(json, e.variable, e.values)) << e.variable << "\n" << json;

  // The recorded mix: 16-bit stereo at 44.1 kHz with the replayed ramp in it at volume 64
  // (40 x log10(64 / 256) dB: a sixteenth of the amplitude, up to 1378).
  std::string wav = test::read_file(mix);
  // A file larger than 44 bytes has data after the 44-byte WAV header. Offset 24 holds the fmt
  // chunk's sample rate.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(load_u32(reinterpret_cast<const uint8_t*>(wav.data()) + 24), 44100u);
  int16_t peak = 0;
  // Every 16-bit little-endian value after the header counts, from both channels, read as signed.
  // Only positive peaks raise the maximum. A peak above 1300, near the 1378 ceiling worked out
  // above, shows that the replay was heard at volume 64.
  for (size_t i = 44; i + 1 < wav.size(); i += 2) peak = std::max<int16_t>(peak, int16_t(load_u16(reinterpret_cast<const uint8_t*>(wav.data()) + i)));
  EXPECT_GT(peak, 1300);
}

// 300 pan settings are queued before any frame passes. The ring takes only some of them, so the
// engine reports 110200 and drops the rest. Every queued value is 300, so any entry that ran
// leaves pan at 300.
TEST(SoundEndToEnd, AFullRingReportsAndDropsOnlyTheNewEntries) {
  test::TempDir dir;
  ASSERT_EQ(make_game(dir, R"(
global int r_after = 0
SYSTEM_START:
    sound_object name = "ramp", file = "ramp"
    loop 300
        sound_object name = "ramp", pan = 300
    end
    wait frames = 4
    sound_object name = "ramp", play = 1
    get_sound_info name = "ramp", pan = 1, result = r_after
    end_engine
)"), "");
  std::string dump = dir / "vars.json";
  test::RunResult r = test::run_engine("--headless --release --frames 50 --dump-vars " + dump + " " + dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("110200"), std::string::npos) << r.out;
  // The 255 settings that fit ran; the run went on.
  EXPECT_TRUE(has_value(test::read_file(dump), 1000, "\"integer\", \"dims\": [], \"values\": [300]"));
}

// Only the report is checked, with no status or dump. The 50-frame limit has to end the run, and
// the debug message with code 10560 has to appear.
TEST(SoundEndToEnd, ASoundThatStopsTheTicksShowsItsCodeAndNothingWaitsForEver) {
  test::TempDir dir;
  ASSERT_EQ(make_game(dir, R"(
global int r_reached = 0
SYSTEM_START:
    sound_object name = "wide", file = "six.wav"
    sound_object name = "wide", play = 1
    r_reached = 1
    end_engine
)"), "");
  // Six channels: no device buffer takes them.
  std::vector<uint8_t> six = test::wav_file(6, 16, 44100, std::vector<uint8_t>(12 * 100));
  // The data is 12 × 100 zero bytes: 6 channels of 2 bytes make one 12-byte frame, so the file
  // holds 100 frames.
  std::ofstream(dir / "six.wav", std::ios::binary).write(reinterpret_cast<const char*>(six.data()), std::streamsize(six.size()));
  test::RunResult r = test::run_engine("--headless --release --frames 50 " + dir.path());
  EXPECT_NE(r.out.find("message: DEBUG Message"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("エラー番号：10560"), std::string::npos) << r.out;
}

// The demo's tone, headless: the same samples every run, 440 Hz at a quarter of its amplitude;
// then its movie's sound.
TEST(SoundEndToEnd, TheDemoPlaysItsToneAtItsFrequencyAndLevel) {
  test::TempDir dir;
  std::string mix = dir / "demo.wav";
  test::RunResult r = test::run_engine("--headless --release --audio-out " + mix + " " + test::demo_dir());
  ASSERT_EQ(r.status, 0) << r.out;
  std::string wav = test::read_file(mix);
  // Samples are interleaved 16-bit stereo after a 44-byte header, so left sample k starts at byte
  // 44 + 4k.
  auto left = [&](size_t k) { return int16_t(load_u16(reinterpret_cast<const uint8_t*>(wav.data()) + 44 + 4 * k)); };
  ASSERT_GT(wav.size(), 44 + 4 * 44100u);
  int peak = 0, crossings = 0;
  // The window is the second half of the first second, 22050 samples. A 440 Hz tone crosses zero
  // twice per cycle, 880 times a second, so 440 crossings fall in half a second. The exact peak of
  // 2001 holds only if every run mixes the same samples.
  for (size_t k = 22050; k < 44100; ++k) {
    peak = std::max(peak, std::abs(int(left(k))));
    crossings += (left(k - 1) < 0) != (left(k) < 0);
  }
  EXPECT_EQ(peak, 2001);
  EXPECT_EQ(crossings, 440);
  // Later its movie plays over the tone (RMS 1414), both ways: in mode 0 at half volume (the
  // mix's RMS about 2550), then in mode 1 at full volume (about 4470).
  int half = 0, full = 0;
  // Blocks of 4410 samples, a tenth of a second, are taken from one second on while a whole block
  // fits. Each block's RMS is counted in the half-volume band (2300 to 2800) or above 4000, and at
  // least five blocks of each are required.
  for (size_t k = 44100; 44 + 4 * (k + 4410) <= wav.size(); k += 4410) {
    double energy = 0;
    for (size_t i = k; i < k + 4410; ++i) energy += double(left(i)) * left(i);
    const double rms = std::sqrt(energy / 4410);
    half += rms > 2300 && rms < 2800;
    full += rms > 4000;
  }
  EXPECT_GE(half, 5);
  EXPECT_GE(full, 5);
}

}  // namespace
}  // namespace mv
