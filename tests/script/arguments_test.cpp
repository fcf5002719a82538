/*
 * Drives decode_arguments through a probe command registered on the fixture's engine. Each test
 * builds one instruction whose argument records carry expressions and runs a single pass of the
 * script tree. It then inspects the engine's argument slots, the context position and the reported
 * error numbers. SetUp gives the probe six arguments with differing evaluation and range classes,
 * so one command covers record order, real truncation, deferred evaluation, range refusals and
 * malformed records. check_range_class is also called directly against a table of class, value and
 * expected error.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;
constexpr uint8_t kProbe = 7;  // the test command

class ArgumentsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    // Range classes 24 and 25 take their upper bounds from these sizes: the range table expects
    // 639 accepted and 640 refused for class 24, and 479 accepted for class 25.
    engine.scripts->config.width = 640;
    engine.scripts->config.height = 480;
    // The command table is indexed by command number, so it must reach index kProbe; entries below
    // it stay default.
    engine.scripts->commands.resize(kProbe + 1);
    CommandInfo& c = engine.scripts->commands[kProbe];
    c.name = "probe";
    // id: 0 number, 1 number range 9, 2 text, 3 deferred, 4 number range 24, 5 raw only
    c.argument_names = {"a", "b", "t", "d", "x", "raw"};
    // Both lists are indexed by argument id and must match argument_names in length; evaluation
    // class 1 produces text, 2 keeps the expression unevaluated and 3 leaves the slot untouched,
    // as the tests below check.
    c.evaluation_classes = {0, 0, 1, 2, 0, 3};
    c.range_classes = {0, 9, 0, 0, 24, 0};
    // A nonzero decode result is passed back unchanged; zero becomes -1 so the context yields
    // after this one instruction.
    register_command(engine, kProbe, [](Engine& e) -> int8_t {
      int8_t r = int8_t(decode_arguments(e));
      return r ? r : -1;  // yield after one instruction either way
    });
  }

  // Runs one instruction of the probe command with these records; returns decode's outcome
  // through the engine state.
  ScriptContext* run(CodeBuilder& b) {
    install(0, b);
    ScriptContext* ctx = add_context(engine.trees.script.get(), "t", 1);
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
    return ctx;
  }
  const ArgumentSlots& slots() const { return engine.arguments; }
};

TEST_F(ArgumentsTest, RecordsFillSlotsInRecordOrder) {
  CodeBuilder b;
  // Records are given out of id order, id 2 before id 0, so the presence values show which record
  // came first rather than following the ids.
  b.instruction(kProbe, 1, {b.argument(2, EB().text("abc").bytes()), b.argument(0, EB().integer(5).bytes())});
  ScriptContext* ctx = run(b);
  EXPECT_FALSE(any_error());
  // Presence counts records in the order they were read: id 0 came second, id 2 first, and id 1
  // was absent.
  EXPECT_EQ(slots().presence[0], 2);
  EXPECT_EQ(slots().presence[2], 1);
  EXPECT_EQ(slots().presence[1], 0);
  EXPECT_EQ(slots().find(0)->value, 5);
  EXPECT_EQ(slots().find(2)->text, "abc");
  // After a full decode the position passes the whole instruction; the failure tests below expect
  // it to stay at 6.
  EXPECT_EQ(ctx->position, 6u + 24u);
}

TEST_F(ArgumentsTest, RealExpressionsTruncateTowardZeroAndDeferredOnesWait) {
  CodeBuilder b;
  // The optional last argument of b.argument is the record's expression type; the malformed-record
  // test shows that 0 and 5 are refused.
  b.instruction(kProbe, 1,
                {b.argument(0, EB().real(2.9).bytes(), 2), b.argument(1, EB().real(-2.9).op('R').bytes(), 4),
                 b.argument(3, EB().real(1.5).integer(2).op('*').bytes(), 4),
                 b.argument(2, EB().real(0.5).op('s').bytes(), 4)});
  run(b);
  // -(-2.9) = 2.9 in range class 9.
  EXPECT_EQ(slots().find(0)->value, 2);
  EXPECT_EQ(slots().find(1)->value, 2);
  const ArgumentSlot* d = slots().find(3);
  ASSERT_NE(d->expression, nullptr);
  // The deferred slot keeps its expression, so evaluating it now gives 1.5 * 2 = 3.0.
  EXPECT_EQ(evaluate_slot_real(engine, *d), 3.0);
  // The text class receives the 's' conversion of 0.5, which prints six decimals.
  EXPECT_EQ(slots().find(2)->text, "0.500000");
}

TEST_F(ArgumentsTest, RangeClassesAcceptAndRefuseTheirBounds) {
  struct Case {
    int range_class;
    int64_t v;
    uint32_t error;
  };
  // Each row gives a range class, a value and the expected error, with 0 meaning accepted.
  const Case cases[] = {
      {0, INT64_MIN, 0},       {1, 0, 0},          {1, -1, 101010},       {2, 0, 101010},
      {3, 1, 0},               {3, 2, 101000},     {3, -1, 101000},       {6, 0, 101000},
      {9, (1LL << 32) + 5, 0}, {16, 127, 101000},  {16, 1024, 0},         {21, 8193, 101000},
      {22, -1, 0},             {22, 16777215, 0},  {22, 16777216, 101020}, {22, -2, 101020},
      {23, -1, 101030},        {23, 16777215, 0},  {24, 639, 0},          {24, 640, 101000},
      {24, -1, 101000},        {25, 479, 0},       {26, -5, 101220},      {26, 4, 101210},
      {26, 3, 0},              {27, -99, 0},
  };
  for (const Case& c : cases) {
    int64_t min = 0, max = 0;
    EXPECT_EQ(check_range_class(engine, c.range_class, c.v, &min, &max), c.error)
        << "class " << c.range_class << " value " << c.v;
  }
  int64_t min = 0, max = 0;
  // min and max are filled in by the check; for class 24 the maximum is width 640 minus one.
  check_range_class(engine, 24, 0, &min, &max);
  EXPECT_EQ(max, 639);
}

TEST_F(ArgumentsTest, ARangeFailureStopsAtItsRecordAndLeavesThePosition) {
  CodeBuilder b;
  // The first two records decode, then the value 16 for id 1 (range class 9) is refused, so the
  // filled slots remain while the position stays at the instruction.
  b.instruction(kProbe, 1,
                {b.argument(0, EB().integer(1).bytes()), b.argument(2, EB().text("x").bytes()),
                 b.argument(1, EB().integer(16).bytes())});
  ScriptContext* ctx = run(b);
  EXPECT_TRUE(reported(101000));
  EXPECT_TRUE(engine.stop);
  EXPECT_EQ(slots().find(0)->value, 1);
  EXPECT_EQ(slots().find(2)->text, "x");
  EXPECT_EQ(ctx->position, 6u);
}

TEST_F(ArgumentsTest, MalformedRecordsAreRefusedBeforeAnyEvaluation) {
  struct Case {
    const char* what;
    uint8_t id;
    uint8_t type;
    uint32_t offset_shift;
  };
  const Case cases[] = {
      {"argument id above 95", 96, 1, 0},
      {"expression type 0", 0, 0, 0},
      {"expression type 5", 0, 5, 0},
      {"expression outside the area", 0, 1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh fixture state and clears stop, because the previous case
    // stopped the engine.
    ScriptFixture::TearDown();
    engine.stop = false;
    CodeBuilder b;
    mbn::ArgumentRecord r = b.argument(c.id, EB().integer(3).bytes(), c.type);
    // Only the last case shifts the offset, moving the expression outside the expression area.
    r.offset += c.offset_shift;
    b.instruction(kProbe, 1, {r});
    ScriptContext* ctx = run(b);
    EXPECT_TRUE(reported(900050));
    EXPECT_TRUE(engine.stop);
    EXPECT_EQ(ctx->position, 6u);
    // A fresh tree keeps the context left by this case from running in the next one.
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
  }
}

TEST_F(ArgumentsTest, AnExpressionErrorEndsDecoding) {
  declare_int(1000, 0);
  CodeBuilder b;
  // Variable 1099 exists but is undeclared; 1200 is above the highest variable: 108010.
  b.instruction(kProbe, 1, {b.argument(0, EB().variable(1200).bytes()), b.argument(1, EB().integer(3).bytes())});
  ScriptContext* ctx = run(b);
  // The error in the first record ends decoding, so the second record is never evaluated.
  EXPECT_TRUE(reported(108010));
  EXPECT_EQ(slots().presence[1], 0);  // never reached
  EXPECT_EQ(ctx->position, 6u);
}

TEST_F(ArgumentsTest, NumberSlotsRememberTheVariableTheyRead) {
  declare_int(1005, 0, {4});
  CodeBuilder b;
  // Reads element 2 of the four-element array variable 1005; the slot records the variable number
  // and the element index.
  b.instruction(kProbe, 1,
                {b.argument(0, EB().array_open(1005).integer(2).op(')').bytes()),
                 b.argument(5, EB().integer(99).bytes())});
  run(b);
  const ArgumentSlot* s = slots().find(0);
  EXPECT_EQ(s->variable, 1005);
  EXPECT_EQ(s->element, 2);
  EXPECT_EQ(slots().find(5)->value, 0);  // raw-only class: not evaluated
  EXPECT_FALSE(any_error());
}

}  // namespace
}  // namespace mv::test
