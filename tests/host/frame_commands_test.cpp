/*
 * Tests the frame_rate command through the script interpreter. SetUp registers every command, then
 * defines opcode 19 as frame_rate with fps and skip arguments, fps ranged at one or more, and
 * opcode 80 as a wait. run compiles frame_rate with only the given arguments, followed by a wait
 * of 100, into a fresh script tree. It then executes that tree as a new frame.
 */
#include <gtest/gtest.h>

#include "host/command_registry.h"
#include "host/frame_loop.h"
#include "script/compiled_set.h"
#include "script/script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

class FrameRateCommandTest : public ScriptFixture {
 protected:
  void SetUp() override {
    register_all_commands(engine);
    engine.scripts->commands.resize(81);
    engine.scripts->commands[80].evaluation_classes = {0, 0};  // wait: frames, milliseconds
    CommandInfo& c = engine.scripts->commands[19];
    c.name = "frame_rate";
    c.argument_names = {"fps", "skip"};
    c.evaluation_classes = {0, 0};
    c.range_classes = {2, 0};  // at least one frame per second
  }
  // Each pair is an argument id and its value; an id left out is absent from the instruction, so
  // the command keeps that setting.
  void run(std::vector<std::pair<uint8_t, int64_t>> arguments) {
    CodeBuilder b;
    std::vector<mbn::ArgumentRecord> records;
    for (auto [id, v] : arguments) records.push_back(b.argument(id, EB().integer(v).bytes()));
    b.instruction(19, 1, records);
    b.instruction(80, 2, {b.argument(0, EB().integer(100).bytes())});  // then wait
    install(0, b);
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    add_context(engine.trees.script.get(), "t", 1);
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
  }
};

TEST_F(FrameRateCommandTest, SetsRateAndSkippingOnlyWhenGiven) {
  run({{0, 30}});
  EXPECT_EQ(engine.frame->frame_rate, 30);
  EXPECT_EQ(engine.frame->frame_skipping, 1);
  run({{1, 4}});
  EXPECT_EQ(engine.frame->frame_rate, 30);
  EXPECT_EQ(engine.frame->frame_skipping, 4);
  // 30 frames per second: periods of 33 and 34 ms carry the fraction.
  FrameLoopState f;
  f.frame_rate = engine.frame->frame_rate;
  uint32_t sum = 0;
  for (int i = 0; i < 30; ++i) sum += next_frame_period(f);
  EXPECT_EQ(sum, 999u);
  EXPECT_FALSE(any_error());
}

// A rate of 0 fails the range check with error 101010 and stops the engine, and the rate stays at
// 60.
TEST_F(FrameRateCommandTest, ARateBelowOneIsRefusedBeforeItCanDivide) {
  run({{0, 0}});
  EXPECT_TRUE(reported(101010));
  EXPECT_TRUE(engine.stop);
  EXPECT_EQ(engine.frame->frame_rate, 60);
}

}  // namespace
}  // namespace mv::test
