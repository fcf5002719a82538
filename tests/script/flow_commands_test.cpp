/*
 * Drives the flow-control commands through CompiledProgram, which holds one or more Lowering
 * script builders, loads them into an engine and runs passes while collecting a text trace and the
 * reported errors. Each test lowers a small script with marks at chosen points, runs it, then
 * checks the trace and the depth counters left in the ScriptContext. A mark that never appears
 * shows that a branch was skipped or that a command stopped the run. Expressions are built in
 * postfix order by ExpressionBuilder, so operands come before their operator. Each test loads
 * before it runs or passes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/le_reader.h"
#include "compiled_program.h"
#include "script/compiled_set.h"
#include "script/flow_commands.h"

namespace mv::test {
namespace {

using EB = mbn::ExpressionBuilder;
using Bytes = mbn::Bytes;

// element reads one entry: it opens array n, pushes the index and closes with ')'.
Bytes var(uint16_t n) { return EB().variable(n).bytes(); }
Bytes element(uint16_t n, int64_t i) { return EB().array_open(n).integer(i).op(')').bytes(); }
Bytes num(int64_t v) { return Lowering::integer(v); }
// variable == value
Bytes equals(uint16_t n, int64_t v) { return EB().variable(n).integer(v).op('=').bytes(); }
// variable < value, in the same postfix order as equals.
Bytes less(uint16_t n, int64_t v) { return EB().variable(n).integer(v).op('<').bytes(); }

constexpr uint16_t kCounter = 32;  // pass number of the innermost counted loop
// Ordinary script variables, declared per test with declare_int or declare_text before running.
constexpr uint16_t kI = 1001, kJ = 1002, kName = 1003;

// ---- conditional blocks ----

TEST(FlowCommands, IfChainTakesExactlyOneBranch) {
  // Five passes with the counter at 1 to 5. Pass 1 takes the first branch and marks "a", and
  // passes 2 and 3 take the next two. Passes 4 and 5 fall to the else, so "d" appears twice, and
  // only pass 4 adds "!". Every pass ends with ".".
  CompiledProgram p;
  Lowering& l = p.script();
  l.loop(num(5));
  l.if_(equals(kCounter, 1));
  p.mark(l, "a");
  l.else_if(equals(kCounter, 2));
  p.mark(l, "b");
  l.else_if(equals(kCounter, 3));
  p.mark(l, "c");
  l.else_();
  p.mark(l, "d");
  l.end_if();
  l.if_(equals(kCounter, 4));  // no else: nothing for the other passes
  p.mark(l, "!");
  l.end_if();
  p.mark(l, ".");
  l.end_loop();
  p.end(l);
  l.finish();
  ScriptContext* ctx = p.load();
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "a.b.c.d!.d.");
  // Both depths are back at 0, so each end_if and end_loop popped what its opener pushed.
  EXPECT_EQ(ctx->block_depth, 0);
  EXPECT_EQ(ctx->loop_depth, 0);
}

TEST(FlowCommands, WhileLoopWithBreakAndContinueAcrossLevels) {
  CompiledProgram p;
  Lowering& l = p.script();
  // Mode 0 of assign sets the variable and mode 1 adds to it, as i stepping by one each pass
  // shows.
  l.assign(var(kI), 0, num(0));
  l.while_(less(kI, 10));
  l.assign(var(kI), 1, num(1));
  // i % 2 == 0: the even values 2, 4 and 6 go back to the condition before they are marked, so
  // only 1, 3, 5 and 7 are written, and at 7 the break leaves.
  l.if_(EB().variable(kI).integer(2).op('%').integer(0).op('=').bytes());
  l.block_continue(2);  // out of the if, back to the while's condition
  l.end_if();
  p.mark_value(l, var(kI));
  l.if_(equals(kI, 7));
  l.block_break(2);  // out of the if and the while
  l.end_if();
  l.end_while();
  p.mark(l, "end");
  // A while whose condition is false at once closes its block at once.
  l.while_(num(0));
  p.mark(l, "never");
  l.end_while();
  p.end(l);
  l.finish();
  ScriptContext* ctx = p.load();
  p.declare_int(kI, 0);
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "1357end");
  EXPECT_EQ(ctx->block_depth, 0);
}

TEST(FlowCommands, CountedLoopsCountPassesAndStopAtTheirLimit) {
  CompiledProgram p;
  Lowering& l = p.script();
  // The counter variable reads the innermost open loop's pass number: 1, 2 and 3 here, then "|".
  l.loop(num(3));
  p.mark_value(l, var(kCounter));
  l.end_loop();
  p.mark(l, "|");
  // A count of 0 skips the body entirely and opens no pass.
  l.loop(num(0));
  p.mark(l, "never");
  l.end_loop();
  p.mark(l, "|");
  l.loop(num(-1));  // until a break
  p.mark_value(l, var(kCounter));
  // The fifth pass breaks, giving "12345".
  l.if_(equals(kCounter, 5));
  l.loop_break(1);
  l.end_if();
  l.end_loop();
  p.mark(l, "|");
  // Nested: continue skips a pass of the inner loop, break 2 leaves both.
  l.loop(num(3));
  // j keeps the outer pass number, because inside the inner loop the counter reads the inner pass.
  l.assign(var(kJ), 0, var(kCounter));
  l.loop(num(3));
  l.if_(equals(kCounter, 2));
  l.loop_continue(1);
  l.end_if();
  // (j == 2) & (counter == 3): both comparisons are pushed before '&' joins them.
  l.if_(EB().variable(kJ).integer(2).op('=').variable(kCounter).integer(3).op('=').op('&').bytes());
  l.loop_break(2);
  l.end_if();
  // Marks j*10 + inner pass. Outer pass 1 gives 11 and 13, with pass 2 continued. Outer pass 2
  // gives 21, skips 22, and its third inner pass breaks out of both loops before outer pass 3
  // runs.
  p.mark_value(l, EB().variable(kJ).integer(10).op('*').variable(kCounter).op('+').bytes());
  p.mark(l, " ");
  l.end_loop();
  l.end_loop();
  // With no loop open the counter reads 0, the last character of the trace.
  p.mark_value(l, var(kCounter));
  p.end(l);
  l.finish();
  ScriptContext* ctx = p.load();
  p.declare_int(kJ, 0);
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "123||12345|11 13 21 0");
  EXPECT_EQ(ctx->loop_depth, 0);
  EXPECT_EQ(ctx->block_depth, 0);
}

// Fifteen levels of each stack are allowed; the sixteenth reports 101600 and writes nothing.
TEST(FlowCommands, NestingLimitsOfBlocksLoopsAndCalls) {
  struct Case {
    const char* what;
    std::function<void(CompiledProgram&, Lowering&, int)> nest;
  };
  // Loop k (counting from 1) gets the limit 3 + (k - 1) = 2 + k, which the check below reads back
  // per level. The calls case makes one call from the top and one more per entry while i < n, so
  // it enters DEEP n times in all.
  const Case cases[] = {
      {"blocks", [](CompiledProgram&, Lowering& l, int n) { for (int i = 0; i < n; ++i) l.if_(num(1)); }},
      {"loops", [](CompiledProgram&, Lowering& l, int n) { for (int i = 0; i < n; ++i) l.loop(num(3 + i)); }},
      {"calls",
       [](CompiledProgram& p, Lowering& l, int n) {
         // DEEP calls itself while the counter variable is below n.
         l.call("DEEP");
         p.end(l);
         l.label("DEEP");
         // Each entry adds 1 to i, so the n-th entry sees i == n and stops calling.
         l.assign(var(kI), 1, num(1));
         l.if_(less(kI, n));
         l.call("DEEP");
         l.end_if();
       }},
  };
  for (const Case& c : cases) {
    for (int depth : {15, 16}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(depth));
      CompiledProgram p;
      Lowering& l = p.script();
      // At 16 the refused level reports kStackFull before "in" is marked, so the trace stays
      // empty.
      c.nest(p, l, depth);
      p.mark(l, "in");
      p.end(l);
      ScriptContext* ctx = p.load();
      p.declare_int(kI, 0);
      p.run();
      if (depth == 15) {
        EXPECT_TRUE(p.errors().empty());
        EXPECT_EQ(p.trace(), "in");
      } else {
        EXPECT_TRUE(p.reported(kStackFull));
        EXPECT_EQ(p.trace(), "");
        EXPECT_LE(ctx->block_depth, 15);
        EXPECT_LE(ctx->loop_depth, 15);
        EXPECT_LE(ctx->call_depth, 15);
        // The refused level wrote nothing over the open ones.
        for (int level = 1; level <= ctx->loop_depth; ++level) EXPECT_EQ(ctx->loop_limit[level - 1], 2 + level);
      }
    }
  }
}

TEST(FlowCommands, UnbalancedBlocksLoopsAndReturnsAreReported) {
  struct Case {
    const char* what;
    std::function<void(Lowering&)> body;
    uint32_t error;
  };
  // Each body breaks a balance rule. The mark after it must never appear, and the engine's stop
  // flag must be set. Raw instructions with no records hit closers while nothing is open.
  const Case cases[] = {
      {"block_end at depth 0", [](Lowering& l) { l.instruction(op::block_end, {}); }, kNotOpen},
      {"else_if at depth 0", [](Lowering& l) { l.instruction(op::else_if, {}); }, kNotOpen},
      {"exit at depth 0", [](Lowering& l) { l.instruction(op::block_exit, {}); }, kNotOpen},
      {"break 3 in two blocks",
       [](Lowering& l) {
         // Three levels are asked for while only two blocks are open: this is reported rather than
         // cut to two.
         l.if_(num(1));
         l.if_(num(1));
         l.block_break(3);
         l.end_if();
         l.end_if();
       },
       kNotOpen},
      {"continue outside blocks", [](Lowering& l) { l.block_continue(1); }, kNotOpen},
      {"loop_end without loop", [](Lowering& l) { l.instruction(op::loop_end, {}); }, kLoopEndWithoutLoop},
      {"loop_break 2 in one loop",
       [](Lowering& l) {
         // The same rule applies to loops: two levels in one open loop report.
         l.loop(num(2));
         l.loop_break(2);
         l.end_loop();
       },
       kNotOpen},
      {"loop_continue outside loops", [](Lowering& l) { l.loop_continue(1); }, kNotOpen},
      {"return at depth 0 in SYSTEM", [](Lowering& l) { l.return_(); }, kNotOpen},
      {"jump to a missing label", [](Lowering& l) { l.jump(std::string("NOWHERE")); }, kLabelNotFound},
      {"call to a missing label", [](Lowering& l) { l.call("NOWHERE"); }, kLabelNotFound},
  };
  // A return at depth 0 in SYSTEM reports here, unlike the worker context in
  // ReturnAtTopLevelEndsAThread.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    Lowering& l = p.script();
    c.body(l);
    p.mark(l, "after");
    p.end(l);
    p.load();
    p.run();
    EXPECT_TRUE(p.reported(c.error));
    EXPECT_EQ(p.trace(), "");
    EXPECT_TRUE(p.engine.stop);
  }
}

TEST(FlowCommands, BreakAndZeroLevelsDoNothing) {
  CompiledProgram p;
  Lowering& l = p.script();
  l.if_(num(1));
  // Zero levels leaves the block open and goes on. A negative loop count does the same, so both
  // marks appear and nothing is reported.
  l.block_break(0);
  p.mark(l, "a");
  l.end_if();
  l.loop(num(1));
  l.loop_break(-1);
  p.mark(l, "b");
  l.end_loop();
  p.end(l);
  p.load();
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "ab");
}

// ---- labels, jumps and calls ----

TEST(FlowCommands, CallAcrossScriptsPassesParametersAndResultsOfEveryType) {
  CompiledProgram p;
  Lowering& m = p.script(0);
  Lowering& s = p.script(1);
  // First call with three values, then with one: the later parameters are cleared again.
  m.call("SUB", {int_value(num(5)), real_value(EB().real(2.5).bytes()), text_value(Lowering::text("abc"))});
  // The caller reads results from 38, 39 and 40 at indexes 1, 2 and 3, the slots filled by the
  // returned int, real and text. The subroutine reads its parameters from 34, 35 and 36 the same
  // way.
  p.mark_value(m, element(38, 1));
  p.mark(m, ",");
  p.mark_value(m, element(39, 2), 4);
  p.mark(m, ",");
  // Assigning with mode 1 to kTrace appends the text to the trace.
  m.assign(var(CompiledProgram::kTrace), 1, element(40, 3));
  p.mark(m, "/");
  // The second call passes only the int, and the trace shows 0.000000 and an empty text for both
  // the parameters and the results.
  m.call("SUB", {int_value(num(9))});
  p.mark_value(m, element(38, 1));
  p.mark(m, ",");
  p.mark_value(m, element(39, 2), 4);
  p.mark(m, ",");
  m.assign(var(CompiledProgram::kTrace), 1, element(40, 3));
  p.end(m);

  s.label("SUB");
  p.mark(s, "[");
  p.mark_value(s, element(34, 1));
  p.mark(s, ",");
  p.mark_value(s, element(35, 2), 4);
  p.mark(s, ",");
  s.assign(var(CompiledProgram::kTrace), 1, element(36, 3));
  p.mark(s, "]");
  // kJ counts entries, so only the first return, from inside the if, carries three values.
  s.assign(var(kJ), 0, EB().variable(kJ).integer(1).op('+').bytes());
  s.if_(equals(kJ, 1));
  s.return_({int_value(num(7)), real_value(EB().real(1.25).bytes()), text_value(Lowering::text("xyz"))});
  s.end_if();
  s.return_({int_value(num(8))});
  ScriptContext* ctx = p.load();
  p.declare_int(kJ, 0);
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "[5,2.500000,abc]7,1.250000,xyz/[9,0.000000,]8,0.000000,");
  // script is 0 again: each return went back to the caller's script.
  EXPECT_EQ(ctx->script, 0);
  EXPECT_EQ(ctx->call_depth, 0);
  // A return does not restore the block depth: the first one left from inside an if.
  EXPECT_EQ(ctx->block_depth, 1);
}

// The loader caches the label index of a constant call target in bytes 2-3 of the label
// record, where the expression type normally is; calls through every index reach their label.
TEST(FlowCommands, CallsThroughLabelIndexesCachedByTheLoader) {
  CompiledProgram p;
  Lowering& m = p.script(0);
  Lowering& s = p.script(1);
  std::string expected;
  // Forty labels, L0 to L39, are each called once from script 0 with their own number. Each
  // returns at once, so the trace lists them in order.
  for (int i = 0; i < 40; ++i) {
    std::string name = "L" + std::to_string(i);
    m.call(name, {int_value(num(i))});
    s.label(name);
    p.mark(s, name + "=");
    p.mark_value(s, element(34, 1));
    p.mark(s, " ");
    s.return_();
    expected += name + "=" + std::to_string(i) + " ";
  }
  p.end(m);
  p.load();
  int cached = 0;
  const ScriptImage& image = p.engine.scripts->images[0];
  // Each instruction is a 6-byte header whose byte 1 counts its 12-byte argument records, so pos
  // steps over whole instructions. A call counts as cached when bytes 2-3 of its first record are
  // nonzero.
  for (uint32_t pos = 0; pos + 6 <= uint32_t(image.code_size); pos += 6 + 12 * image.code[pos + 1])
    if (image.code[pos] == op::call && load_u16(image.code + pos + 6 + 2) != 0) ++cached;
  // The bound of 39 rather than 40 leaves room for one call whose cached value is 0, the same
  // value a cleared field holds.
  EXPECT_GE(cached, 39);
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), expected);
}

TEST(FlowCommands, ReturnLeavesBlockAndLoopDepthsAsTheSubroutineLeftThem) {
  CompiledProgram p;
  Lowering& l = p.script();
  l.call("UNBALANCED");
  // The pause ends the pass right after the return, so the depths are read before p.end runs.
  p.pause(l);
  p.end(l);
  l.label("UNBALANCED");
  l.if_(num(1));
  l.loop(num(2));
  l.return_();
  l.end_loop();
  l.end_if();
  ScriptContext* ctx = p.load();
  p.pass();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(ctx->call_depth, 0);
  // The if and the loop opened in UNBALANCED are still counted after the return.
  EXPECT_EQ(ctx->block_depth, 1);
  EXPECT_EQ(ctx->loop_depth, 1);
}

TEST(FlowCommands, JumpsSwitchScriptsBothWaysAndSetTheLabelsDepths) {
  CompiledProgram p;
  Lowering& m = p.script(0);
  Lowering& s = p.script(1);
  // By a constant name (resolved when the image is loaded) and by a name in a variable.
  m.jump(std::string("THERE"));
  // The jump by variable from script 1 lands here, so "back" follows "there," in the first pass.
  m.label("BACK");
  p.mark(m, "back");
  p.pause(m);
  // Inside a subroutine called from within a block, label depths add to the caller's.
  m.if_(num(1));
  m.call("INNER_SUB");
  m.end_if();
  p.end(m);

  s.label("THERE");
  p.mark(s, "there,");
  // The name is read from kName ("BACK") when the jump runs.
  s.jump(EB().variable(kName).bytes());
  s.label("INNER_SUB");
  // This jumps into the if body. DEEP's recorded block depth of 1 adds to the caller's 1.
  s.jump(std::string("DEEP"));
  s.if_(num(1));
  s.label("DEEP");  // block depth 1 here
  p.pause(s);
  s.end_if();
  s.return_();
  ScriptContext* ctx = p.load();
  p.declare_text(kName, "BACK");
  // Pass 1 ends at the pause after "back", in script 0.
  p.pass();
  EXPECT_EQ(p.trace(), "there,back");
  EXPECT_EQ(ctx->script, 0);
  // Pass 2 enters INNER_SUB from inside the if and stops at DEEP's pause in script 1.
  p.pass();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(ctx->script, 1);
  EXPECT_EQ(ctx->call_depth, 1);
  EXPECT_EQ(ctx->block_depth, 2);  // 1 at the call + 1 at the label
  // The rest closes the if at DEEP, returns to script 0 and closes the caller's if, so the block
  // depth goes 2, 1, 0.
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(ctx->script, 0);
  EXPECT_EQ(ctx->block_depth, 0);
}

TEST(FlowCommands, ReturnAtTopLevelEndsAThread) {
  CompiledProgram p;
  Lowering& l = p.script();
  p.mark(l, "t");
  l.return_();
  p.mark(l, "never");
  // Loaded under "worker", the script tree holds one child before the pass.
  p.load("worker", false);
  EXPECT_EQ(p.engine.trees.script->child_count, 1);
  p.pass();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_FALSE(p.engine.stop);
  EXPECT_EQ(p.trace(), "t");
  // The top-level return removed the context without an error or a stop, unlike a return at depth
  // 0 in SYSTEM.
  EXPECT_EQ(p.engine.trees.script->child_count, 0);
  p.pass();  // nothing left to run
  EXPECT_EQ(p.trace(), "t");
}

TEST(FlowCommands, LabelExistsStoresIntoNumbersOnly) {
  CompiledProgram p;
  Lowering& l = p.script();
  // Argument 0 names the label and argument 1 is the destination. Argument 2, when present, asks
  // for the store.
  auto test = [&](const std::string& name, uint16_t destination, bool request) {
    mbn::CodeBuilder& b = l.code();
    std::vector<mbn::ArgumentRecord> r = {b.argument(0, Lowering::text(name)), b.argument(1, var(destination))};
    if (request) r.push_back(b.argument(2, num(1)));
    l.instruction(op::label_exists, r);
  };
  l.label("HERE");
  test("HERE", kI, true);
  test("NOWHERE", kJ, true);
  test("HERE", 1004, true);
  test("HERE", 1005, false);
  test("HERE", kName, true);  // a text
  p.mark(l, "after");
  p.end(l);
  p.load();
  p.declare_int(kI, 9);
  p.declare_int(kJ, 9);
  p.declare_real(1004, 9);
  p.declare_int(1005, 9);
  p.declare_text(kName, "");
  p.run();
  // kI gets 1 (found) and kJ gets 0 (not found). The real 1004 gets 1.0, while 1005 keeps 9
  // because no argument 2 was given. The text destination reports 101140, and "after" is never
  // marked.
  EXPECT_EQ(read_integer_element(p.engine, kI, 0), 1);
  EXPECT_EQ(read_integer_element(p.engine, kJ, 0), 0);
  EXPECT_EQ(read_real_element(p.engine, 1004, 0), 1.0);
  EXPECT_EQ(read_integer_element(p.engine, 1005, 0), 9);
  EXPECT_TRUE(p.reported(101140));
  EXPECT_EQ(p.trace(), "");
}

// A damaged label reference reports and stops; control never moves to nothing.
TEST(FlowCommands, InvalidLabelTargetsReportAndStop) {
  struct Case {
    const char* what;
    std::function<void(CompiledProgram&)> setup;
    uint32_t error;
    bool patch_call_index = false;  // the loader clears bytes 2-3 of call records; damage it after
  };
  const Case cases[] = {
      {"cached jump index beyond the table",
       [](CompiledProgram& p) {
         Lowering& l = p.script();
         mbn::ArgumentRecord r = l.code().argument(0, Lowering::text("X"));
         // Adding 0x10000000 to the length marks a jump record as already resolved, here to label
         // index 500, which is past the label table.
         r.length = 0x10000000u + 500;
         l.instruction(op::jump, {r});
       },
       104010},
      {"cached call index beyond the table",
       [](CompiledProgram& p) {
         Lowering& l = p.script();
         l.call("X");
       },
       104010, true},
      {"label in a script outside the list",
       [](CompiledProgram& p) {
         p.script().jump(std::string("FAR"));
         // Going by the case names, the second field is the code position and the third is the
         // script number, so this label sits in script 7.
         p.desc.labels.push_back({"FAR", 0, 7, 0, 0, {}});
       },
       104060},
      {"label in a script whose image is missing",
       [](CompiledProgram& p) {
         p.script().jump(std::string("GONE"));
         p.desc.labels.push_back({"GONE", 0, 2, 0, 0, {}});
       },
       104060},
      {"label position beyond its script's code",
       [](CompiledProgram& p) {
         p.script().call("PAST");
         p.desc.labels.push_back({"PAST", 4000, 0, 0, 0, {}});
       },
       104010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    c.setup(p);
    p.mark(p.script(), "after");
    p.end(p.script());
    ScriptContext* ctx = p.load();
    if (c.patch_call_index) {
      ScriptImage& image = p.engine.scripts->images[0];
      // image.code is a const view into buffer. Recomputing the address from buffer.data() gives a
      // writable pointer to the same byte.
      uint8_t* code = image.buffer.data() + (image.code - image.buffer.data());
      // Bytes 2-3 of the first record of the call at position 0 now claim label index 500.
      store_u16(code + 6 + 2, 500);
    }
    p.run();
    EXPECT_TRUE(p.reported(c.error));
    EXPECT_TRUE(p.engine.stop);
    EXPECT_EQ(p.trace(), "");
    EXPECT_EQ(ctx->script, 0);
    EXPECT_EQ(ctx->call_depth, 0);
    // 6 + 12 is the size of the single-record instruction at position 0.
    EXPECT_LE(ctx->position, 6u + 12u);  // still at the jump or call
  }
}

// A reported expression error ends the command before it acts.
TEST(FlowCommands, ExpressionErrorsInDirectRecordsStopTheCommand) {
  const Bytes text_plus_number = EB().text("a").integer(1).op('+').bytes();  // 160010
  const Bytes bad_index = element(1006, 5);                                 // 107010
  struct Case {
    const char* what;
    std::function<void(Lowering&)> body;
    uint32_t error;
  };
  const Case cases[] = {
      {"if condition", [&](Lowering& l) { l.if_(text_plus_number); }, 160010},
      {"while condition", [&](Lowering& l) { l.while_(bad_index); }, 107010},
      {"else-if condition",
       [&](Lowering& l) {
         l.if_(num(0));
         l.else_if(text_plus_number);
       },
       160010},
      {"loop count", [&](Lowering& l) { l.loop(bad_index); }, 107010},
      // A name that needs a variable is looked up when the jump runs.
      {"jump name", [&](Lowering& l) { l.jump(EB().variable(kName).integer(1).op('+').bytes()); }, 160010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    Lowering& l = p.script();
    c.body(l);
    p.mark(l, "after");
    p.end(l);
    ScriptContext* ctx = p.load();
    // 1006 is an int array declared with size 2, so index 5 is out of range.
    p.declare_int(1006, 0, {2});
    p.declare_text(kName, "HE");
    p.run();
    EXPECT_TRUE(p.reported(c.error));
    EXPECT_EQ(p.trace(), "");
    // A failed loop count opens no loop.
    EXPECT_EQ(ctx->loop_depth, 0);
  }
}

// A context whose depths were restored from damaged data is refused before any stack entry
// is indexed with them.
TEST(FlowCommands, DamagedStackDepthsAreRefused) {
  const std::function<void(Lowering&)> commands[] = {
      [](Lowering& l) { l.instruction(op::block_end, {}); },
      [](Lowering& l) { l.block_break(1); },
      [](Lowering& l) { l.instruction(op::loop_end, {}); },
      [](Lowering& l) { l.loop(num(2)); },
      [](Lowering& l) { l.return_(); },
      [](Lowering& l) { l.jump(std::string("HERE")); },
  };
  // -1, 16 and 100 each fall outside 0 to 15, the depths the nesting test allows.
  for (int8_t bad : {int8_t(-1), int8_t(16), int8_t(100)}) {
    for (int field = 0; field < 3; ++field) {
      for (size_t c = 0; c < std::size(commands); ++c) {
        SCOPED_TRACE(testing::Message() << "depth " << int(bad) << " field " << field << " command " << c);
        CompiledProgram p;
        Lowering& l = p.script();
        l.label("HERE");
        commands[c](l);
        p.end(l);
        ScriptContext* ctx = p.load();
        (field == 0 ? ctx->block_depth : field == 1 ? ctx->loop_depth : ctx->call_depth) = bad;
        p.run();
        EXPECT_TRUE(p.reported(900050));
        EXPECT_TRUE(p.engine.stop);
      }
    }
  }
}

// ---- waits ----

TEST(FlowCommands, WaitsForFramesAndMilliseconds) {
  CompiledProgram p;
  Lowering& l = p.script();
  // Argument 0 is a frame count and argument 1 a number of milliseconds.
  auto wait = [&](int64_t frames, int64_t ms) {
    mbn::CodeBuilder& b = l.code();
    l.instruction(op::wait, {b.argument(0, num(frames)), b.argument(1, num(ms))});
  };
  wait(0, 0);  // no wait at all
  p.mark(l, "a");
  // wait 3 sets the count in pass 1. Passes 2 and 3 stay idle, and pass 4 marks "b" and then sets
  // a 100 ms deadline at 5000 + 100 = 5100.
  wait(3, 0);
  p.mark(l, "b");
  wait(0, 100);
  p.mark(l, "c");
  p.end(l);
  p.clock.set(5000);
  p.load();
  p.pass();
  EXPECT_EQ(p.trace(), "a");
  p.pass();
  p.pass();
  EXPECT_EQ(p.trace(), "a");
  p.pass();  // the third pass after the wait
  EXPECT_EQ(p.trace(), "ab");
  // At 5099 the deadline is not yet reached; one more millisecond reaches 5100.
  p.clock.advance(99);
  p.pass();
  EXPECT_EQ(p.trace(), "ab");
  p.clock.advance(1);
  p.pass();
  EXPECT_EQ(p.trace(), "abc");
  EXPECT_TRUE(p.errors().empty());
}

// Millisecond deadlines compare wrap-safely; one that lands exactly on 0 still waits.
TEST(FlowCommands, MillisecondWaitsAcrossTheClockWrap) {
  struct Case {
    uint32_t start;
    int64_t ms;
    uint32_t still_waiting;
    uint32_t resumed;
  };
  // Case 1: 0xFFFFFF00 + 0x200 wraps to 0x100, so 0x10 is still before it. Case 2: 0xFFFFFF00 +
  // 0x100 lands on exactly 0; it is still waiting at 0xFFFFFFF0 and has resumed at 1. Case 3:
  // 0x7FFFFFF0 + 0x20 = 0x80000010 crosses the sign boundary, and 0x7FFFFFFF is still before it.
  const Case cases[] = {
      {0xFFFFFF00u, 0x200, 0x00000010u, 0x00000100u},
      {0xFFFFFF00u, 0x100, 0xFFFFFFF0u, 0x00000001u},
      {0x7FFFFFF0u, 0x20, 0x7FFFFFFFu, 0x80000010u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CompiledProgram p;
    Lowering& l = p.script();
    l.instruction(op::wait, {l.code().argument(1, num(c.ms))});
    p.mark(l, "on");
    p.end(l);
    p.clock.set(c.start);
    p.load();
    // The first pass sets the deadline. The two clock settings that follow sit just before it and
    // at or after it.
    p.pass();
    p.clock.set(c.still_waiting);
    p.pass();
    EXPECT_EQ(p.trace(), "");
    p.clock.set(c.resumed);
    p.pass();
    EXPECT_EQ(p.trace(), "on");
  }
}

// ---- the other commands ----

TEST(FlowCommands, EndKeyNamesAndPlaceholders) {
  CompiledProgram p;
  Lowering& l = p.script();
  mbn::CodeBuilder& b = l.code();
  // Argument id k writes key_names[k - 2]. Id 2 sets entry 0 to 0x41, and id 92 sets entry 90,
  // where 0x120 reads back as 0x20.
  l.instruction(op::set_key_names, {b.argument(2, num(0x41)), b.argument(92, num(0x120))});
  l.instruction(op::no_operation, {});
  // Opcodes 55, 58 and 47 below run without a report and without keeping "ran" from being marked.
  l.instruction(55, {});
  // Skipped records are never evaluated, even broken ones.
  mbn::ArgumentRecord broken = b.argument(0, num(1));
  // This offset points far past the expression data, and no report appears, which shows the record
  // was never read.
  broken.offset = 0xFFFFFF;
  l.instruction(op::skip_arguments, {broken, broken});
  l.instruction(58, {broken});
  l.instruction(op::evaluate_only, {b.argument(0, num(3)), b.argument(1, Lowering::text("x"))});
  l.instruction(47, {});
  p.mark(l, "ran");
  // end_engine stops the engine after "ran", and the value 0x105 leaves 5 in restart_request.
  l.instruction(op::end_engine, {b.argument(0, num(0x105))});
  p.mark(l, "never");
  ScriptContext* ctx = p.load();
  p.pass();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "ran");
  EXPECT_EQ(p.engine.scripts->key_names[0], 0x41);
  EXPECT_EQ(p.engine.scripts->key_names[90], 0x20);
  EXPECT_TRUE(p.engine.stop);
  EXPECT_EQ(p.engine.restart_request, 5);
  (void)ctx;
}

TEST(FlowCommands, EvaluateOnlyFailsOnABadArgument) {
  CompiledProgram p;
  Lowering& l = p.script();
  // Argument 0 has range class 1 (not negative).
  l.instruction(op::evaluate_only, {l.code().argument(0, num(-1))});
  p.mark(l, "never");
  p.end(l);
  p.load();
  p.run();
  EXPECT_TRUE(p.reported(101010));
  EXPECT_EQ(p.trace(), "");
}

}  // namespace
}  // namespace mv::test
