/*
 * Covers the frame loop from its arithmetic upward. next_frame_period spreads 1000 ms over the
 * frame rate. frame_pace sleeps on a virtual clock or tells the caller to skip a late frame.
 * run_headless runs a script set from a memory file system until a frame limit, an end command or
 * an error. Test-local commands on spare opcodes steer the script, and variables_json and the
 * command-line parser are checked on every case they distinguish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/presentation.h"
#include "host/command_line.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/headless_runner.h"
#include "script/errors.h"
#include "support/script_set_fixture.h"

namespace mv {
namespace {

// At the default 60 frames per second the periods mix 16 and 17 ms to carry the fraction, and 60
// of them sum to 999, not 1000.
TEST(FramePacing, PeriodsCarryTheFractionAndLoseOneMillisecondPerSecond) {
  FrameLoopState f;
  std::vector<uint32_t> first;
  uint32_t sum = 0;
  for (int i = 0; i < 60; ++i) {
    uint32_t p = next_frame_period(f);
    if (i < 9) first.push_back(p);
    sum += p;
  }
  EXPECT_EQ(first, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(sum, 999u);
  // A rate below 1 paces as one frame per second instead of dividing by zero.
  for (int rate : {0, -5}) {
    FrameLoopState z;
    z.frame_rate = rate;
    EXPECT_EQ(next_frame_period(z), 1000u);
  }
}

// The clock starts at 5000, so elapsed time is now minus 5000. The engine is declared last because
// members initialise in declaration order and it takes the addresses of the other three.
struct Harness {
  VirtualClock clock{5000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
};

TEST(FramePacing, OnTimeFramesSleepTheirPeriodLateOnesMaySkip) {
  Harness h;
  reset_frame_pacing(h.engine);
  std::vector<uint32_t> times;
  // Each on-time frame sleeps to the end of its period, so the clock reads the running sums 16,
  // 33, 49, 66 and 83.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(frame_pace(h.engine));
    times.push_back(h.clock.now_ms() - 5000);
  }
  EXPECT_EQ(times, (std::vector<uint32_t>{16, 33, 49, 66, 83}));

  struct Case {
    uint32_t late_by;  // milliseconds past the end of the period when pacing starts
    int skipping;
    bool skip;
  };
  // With skipping 1, a frame 47 ms late is still drawn, 68 ms late (four 17 ms periods) is
  // skipped, and 300 ms late is not skipped. With skipping 0 nothing is skipped.
  const Case cases[] = {
      {0, 1, false}, {47, 1, false}, {17 * 3 + 17, 1, true}, {200, 0, false}, {300, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.late_by);
    FrameLoopState& f = *h.engine.frame;
    f.frame_skipping = c.skipping;
    reset_frame_pacing(h.engine);
    f.accumulator = 0xFFFF;  // the next period is 17
    h.clock.advance(17 + c.late_by);
    uint32_t start = h.clock.now_ms();
    EXPECT_EQ(frame_pace(h.engine), c.skip);
    // A frame that starts at or after the end of its period never sleeps.
    EXPECT_EQ(h.clock.now_ms(), start);
  }
}

// Test-local commands on opcodes no engine command uses.
enum : uint8_t { kYield = 85, kEnd = 86, kRerunOnce = 87, kSlow = 88 };
// Returning -1 ends the pass; the first headless run shows the position moving past the
// instruction each frame.
int8_t yield_command(Engine&) { return -1; }
int8_t end_command(Engine& e) {
  e.end_requested = true;
  return -1;
}
// Moving the position back to the instruction's start makes it run again in the next pass.
int8_t rerun_once_command(Engine& e) {
  // Asks for a second pass in the first frame only.
  if (e.frame->frame_counter == 1) e.interpreter.rerun = true;
  e.current_context->position = e.interpreter.instruction_position;
  return -1;
}

// A pass that takes 200 ms of the virtual clock, then waits for the next frame.
int8_t slow_command(Engine& e) {
  // Only a virtual clock is advanced; under any other clock the command just yields.
  if (auto* clock = dynamic_cast<VirtualClock*>(e.platform.clock)) clock->advance(200);
  return -1;
}

// Puts one argument-less instruction per opcode into image 0 of a small script set in the memory
// file system. It then registers the four test commands on their opcodes.
void install_game(Harness& h, std::vector<uint8_t> opcodes) {
  mbn::ScriptSetDesc desc = test::small_script_set();
  mbn::CodeBuilder b;
  for (uint8_t op : opcodes) b.instruction(op, 1, {});
  desc.images[0] = {b.code(), b.expressions()};
  test::install(h.fs, desc);
  register_command(h.engine, kYield, yield_command);
  register_command(h.engine, kEnd, end_command);
  register_command(h.engine, kRerunOnce, rerun_once_command);
  register_command(h.engine, kSlow, slow_command);
}

TEST(HeadlessRun, EndsAtTheFrameLimitTheEndCommandOrAnError) {
  {
    Harness h;
    install_game(h, std::vector<uint8_t>(10, kYield));
    HeadlessLimits limits;
    limits.frame_limit = 5;
    int first_passes = 0;
    limits.on_first_pass = [&] { ++first_passes; };
    // Five frames at 60 fps take 83 ms of virtual time and the first-pass hook fires once. The
    // script stops five instructions in, each 6 bytes long as the expected position shows.
    RunOutcome out = run_headless(h.engine, limits);
    EXPECT_EQ(out.end, RunEnd::frames);
    EXPECT_EQ(out.frames, 5u);
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(first_passes, 1);
    EXPECT_EQ(h.clock.now_ms(), 5000u + 83u);  // 16 + 17 + 16 + 17 + 17
    EXPECT_EQ(script_context_of(h.engine.trees.script->first_child)->position, 5u * 6u);
  }
  {
    Harness h;
    install_game(h, {kYield, kYield, kEnd, kYield});
    // The end command in the third instruction ends the run after three frames with status 0.
    RunOutcome out = run_headless(h.engine, {});
    EXPECT_EQ(out.end, RunEnd::command);
    EXPECT_EQ(out.frames, 3u);
    EXPECT_EQ(out.exit_status, 0);
  }
  {
    Harness h;
    install_game(h, {kYield, 90});  // then an opcode without a command
    // Opcode 90 has no command, so the second frame ends in error 900050 with status 1.
    RunOutcome out = run_headless(h.engine, {});
    EXPECT_EQ(out.end, RunEnd::error);
    EXPECT_EQ(out.frames, 2u);
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(h.engine.error_report->numbers, (std::vector<uint32_t>{900050}));
  }
  {
    Harness h;
    install_game(h, {kRerunOnce});
    HeadlessLimits limits;
    limits.frame_limit = 3;
    RunOutcome out = run_headless(h.engine, limits);
    EXPECT_EQ(out.frames, 3u);
    // Three frames leave the counter at 4 because the first frame ran two passes.
    EXPECT_EQ(h.engine.frame->frame_counter, 4u);  // two passes in the first frame
  }
  {
    Harness h;  // nothing to load
    // With no script set installed, the run fails before its first frame.
    RunOutcome out = run_headless(h.engine, {});
    EXPECT_EQ(out.end, RunEnd::error);
    EXPECT_EQ(out.frames, 0u);
    EXPECT_EQ(out.exit_status, 1);
  }
}

TEST(HeadlessRun, TheFrameThatShowsTheWindowIsDrawnEvenWhenLate) {
  // Frames late by whole periods are skipped, but not the one that shows window 0: a window
  // never appears without its picture.
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed);
    Harness h;
    // Each slow command takes 200 ms, so the first two frames start late.
    install_game(h, {kSlow, kSlow, kYield, kYield});
    h.engine.frame->windowed = windowed;
    h.engine.frame->frame_skipping = 1;
    uint64_t presented_in = 0;
    h.engine.presentation->on_first_present = [&] { presented_in = h.engine.frame->frame_counter; };
    HeadlessLimits limits;
    limits.frame_limit = 4;
    run_headless(h.engine, limits);
    // Without a window to show, the late first frame is skipped as any other.
    EXPECT_EQ(presented_in, windowed ? 1u : 2u);
  }
}

TEST(HeadlessRun, VariableDumpHoldsEveryTypeExactly) {
  Harness h;
  // 999 gets a type but is still left out, and undeclared 1001 is left out too.
  h.engine.variables.resize(1010);
  const int64_t sizes[] = {2, 3};
  InitialValue iv;
  iv.integer = -7;
  ASSERT_EQ(declare_variable(h.engine, 1000, VariableType::integer, 2, sizes, iv), 0);
  h.engine.variables[1000].integers[5] = INT64_MIN;
  InitialValue rv;
  rv.real = 0.1;
  const int64_t four[] = {4};
  ASSERT_EQ(declare_variable(h.engine, 1003, VariableType::real, 1, four, rv), 0);
  // Infinity and NaN have no JSON number, so both are expected as null.
  h.engine.variables[1003].reals[1] = INFINITY;
  h.engine.variables[1003].reals[2] = NAN;
  h.engine.variables[1003].reals[3] = 1e300 / 7;
  InitialValue tv;
  tv.text = "\x93\xfa\x96\x7b";  // two CP932 characters
  ASSERT_EQ(declare_variable(h.engine, 1009, VariableType::text, 1, four, tv), 0);
  h.engine.variables[1009].texts[1] = "q\"b\\s\n\x01";
  h.engine.variables[1009].texts[2] = "";
  h.engine.variables[999].type = VariableType::integer;  // system values are not dumped

  RunOutcome out;
  out.end = RunEnd::frames;
  out.frames = 12;
  std::string json = variables_json(h.engine, out);
  EXPECT_EQ(json.rfind("{\"end\": \"frames\", \"frames\": 12, \"variables\": {", 0), 0u) << json;
  // Integers are written in full, INT64_MIN included, after the dims of the declaration.
  EXPECT_NE(json.find("\"1000\": {\"type\": \"integer\", \"dims\": [2, 3], \"values\": [-7, -7, -7, -7, -7, "
                      "-9223372036854775808]}"),
            std::string::npos)
      << json;
  // 0.1 is written with 17 significant digits, so it reads back as the same double.
  EXPECT_NE(json.find("\"1003\": {\"type\": \"real\", \"dims\": [4], \"values\": [0.10000000000000001, null, null, "),
            std::string::npos)
      << json;
  // 12 is the length of "null, null, ", so this points at the fourth real, which must read back
  // exactly.
  size_t last = json.find("null, null, ") + 12;
  EXPECT_EQ(std::strtod(json.c_str() + last, nullptr), 1e300 / 7);
  // Text is converted from CP932 to UTF-8 with quote, backslash and newline escaped and byte 0x01
  // written as a u0001 escape.
  EXPECT_NE(json.find("\"1009\": {\"type\": \"text\", \"dims\": [4], \"values\": [\"\xe6\x97\xa5\xe6\x9c\xac\", "
                      "\"q\\\"b\\\\s\\n\\u0001\", \"\", \"\xe6\x97\xa5\xe6\x9c\xac\"]}"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("\"999\""), std::string::npos);
  EXPECT_EQ(json.find("\"1001\""), std::string::npos);

  Harness empty;
  // An empty run still names its end and frame count, has an empty variables object, and ends with
  // a newline.
  EXPECT_EQ(variables_json(empty.engine, RunOutcome{}), "{\"end\": \"command\", \"frames\": 0, \"variables\": {}}\n");
}

// Usage errors return 2 and fill the error text, which stays empty on success. --frames needs a
// non-negative integer, --scale 1 to 8, and --present the lower-case surface or renderer. Unknown
// options, --fullscreen, --list and a second folder are refused.
TEST(EngineCommandLine, OptionsAndUsageErrors) {
  struct Case {
    std::vector<const char*> args;
    int status;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--headless", "--frames", "12", "--release", "--dump-vars", "v.json", "--screenshot", "s.png", "game"}, 0},
      {{"--frames"}, 2},
      {{"--frames", "-1"}, 2},
      {{"--frames", "12x"}, 2},
      {{"--frames", ""}, 2},
      {{"--dump-vars"}, 2},
      {{"--fullscreen"}, 2},
      {{"-x"}, 2},
      {{"one", "two"}, 2},
      {{"--list"}, 2},
      {{"--scale", "8", "--present", "surface"}, 0},
      {{"--scale", "0"}, 2},
      {{"--scale", "9"}, 2},
      {{"--scale"}, 2},
      {{"--present", "Renderer"}, 2},
      {{"--present"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"mvengine"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
    EngineOptions o;
    std::string error;
    EXPECT_EQ(parse_engine_options(int(argv.size()), argv.data(), o, error), c.status);
    EXPECT_EQ(error.empty(), c.status == 0) << error;
  }
  const char* argv[] = {"mvengine", "--headless", "--frames", "12", "--release", "--dump-vars", "v.json", "game"};
  EngineOptions o;
  std::string error;
  ASSERT_EQ(parse_engine_options(8, argv, o, error), 0);
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.release);
  EXPECT_EQ(o.frame_limit, 12);
  EXPECT_EQ(o.dump_vars, "v.json");
  EXPECT_EQ(o.game_dir, "game");
  const char* window_argv[] = {"mvengine", "--scale", "3", "--present", "renderer", "--frame-thread"};
  EngineOptions w;
  ASSERT_EQ(parse_engine_options(6, window_argv, w, error), 0);
  EXPECT_EQ(w.scale, 3);
  EXPECT_EQ(w.present, PathChoice::renderer);
  EXPECT_TRUE(w.frame_thread);
  EngineOptions d;
  // An argc of 1 reads only the program name, which shows the defaults: folder ".", frame limit
  // -1, scale 1 and automatic presentation.
  ASSERT_EQ(parse_engine_options(1, argv, d, error), 0);
  EXPECT_EQ(d.game_dir, ".");
  EXPECT_EQ(d.frame_limit, -1);
  EXPECT_FALSE(d.headless);
  EXPECT_EQ(d.scale, 1);
  EXPECT_FALSE(d.frame_thread);
  EXPECT_EQ(d.present, PathChoice::automatic);
}

}  // namespace
}  // namespace mv
