/*
 * Checks the thread_set, thread_end and thread_query commands and the context snapshot text
 * through small scripted scenarios. The fixture builds script 0 from labelled runs of test-local
 * commands, script 1 with a single return, and the script tree whose first child is SYSTEM. Each
 * test first calls exec to run a driver program as SYSTEM, which creates, changes, ends or queries
 * threads. It then calls pass to walk the tree once and compares the "thread@line" entries the
 * threads pushed into the shared trace. The expected traces depend on that order: driver programs
 * change state between passes, and each pass shows the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/startup.h"
#include "script/thread_commands.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

// Test-local commands, on opcodes that no engine command uses.
enum : uint8_t {
  kNote = 85,    // records "thread@line" and yields, staying on this instruction
  kStep = 86,    // records "thread@line" and yields, moving on
  kMark = 87,    // records "thread@line" and goes on
  kHalt = 88,    // ends the turn
  kReturn = 89,  // returns from the innermost call
  kEndSelf = 20,  // ends the executing thread and goes on, as a return at call depth 0 may
};

// A function-local static, so every command handler and test shares one list; SetUp and pass clear
// it, exec does not.
std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}
void note(Engine& e) {
  ScriptContext* c = e.current_context;
  trace().push_back((c && c->node ? c->node->name : std::string("?")) + "@" + std::to_string(c ? c->current_line : 0));
}
// Rewinding position to the instruction being executed makes the next turn start on this same
// instruction. A thread parked here records the same line on every pass, as "killer@221" does
// twice.
int8_t note_command(Engine& e) {
  note(e);
  e.current_context->position = e.interpreter.instruction_position;
  return -1;
}
// Leaves position past this instruction, so each turn advances by one: STEPS records 1, then 2,
// then 3 over three passes.
int8_t step_command(Engine& e) {
  note(e);
  return -1;
}
int8_t mark_command(Engine& e) {
  note(e);
  return 0;
}
int8_t halt_command(Engine&) { return -1; }
// Returns 0 after ending its own thread, so the interpreter keeps executing the instructions that
// follow until something ends the turn.
int8_t end_self_command(Engine& e) {
  end_script_thread(e, e.current_context->node);
  return 0;
}
// Post-decrement: level is the depth before the pop, and each call level is stored at its own
// index. Depths, script, code and expression pointers and position all come back from that level.
// Code and expressions are re-read from the return script's image.
int8_t return_command(Engine& e) {
  ScriptContext& c = *e.current_context;
  int level = c.call_depth--;
  c.block_depth = c.call_saved_block_depth[level];
  c.loop_depth = c.call_saved_loop_depth[level];
  c.script = c.call_return_script[level];
  c.code = e.scripts->images[c.script].code;
  c.expressions = e.scripts->images[c.script].expressions;
  c.position = c.call_return_position[level];
  return 0;
}

// The script slot that exec reinstalls for every driver program; names are resized so this index
// has one.
constexpr int kDriverScript = 9;
// Line of the note just after the call place; a snapshot copy returning from script 1 records it
// as "copy@500".
constexpr uint32_t kAfterCallLine = 500;

class ThreadTest : public ScriptFixture {
 protected:
  void SetUp() override {
    trace().clear();
    auto& commands = engine.scripts->commands;
    commands.resize(kCommandCount);
    // The three thread commands get their table entries before register_thread_commands runs; the
    // numbers are taken as the engine defines them.
    commands[kThreadSetCommand] = {"thread_set", {}, {1, 0, 0, 0, 0, 1, 1, 3, 0}, {}};
    commands[kThreadEndCommand] = {"thread_end", {}, {1, 0}, {}};
    commands[kThreadQueryCommand] = {"thread_query", {}, std::vector<uint8_t>(17, 0), {}};
    commands[kThreadQueryCommand].evaluation_classes[0] = 1;
    // Snapshots end with the script's file name, and a restore looks the name up in this list;
    // slots 2 to 8 stay empty.
    engine.scripts->script_names = {"main.txt", "sub.txt"};
    engine.scripts->script_names.resize(kDriverScript + 1);
    engine.scripts->script_names[kDriverScript] = "driver.txt";
    engine.scripts->list_loaded = true;

    register_thread_commands(engine);
    register_command(engine, kNote, note_command);
    register_command(engine, kStep, step_command);
    register_command(engine, kMark, mark_command);
    register_command(engine, kHalt, halt_command);
    register_command(engine, kReturn, return_command);
    register_command(engine, kEndSelf, end_self_command);

    // Script 0: the threads' code. Script 1: a called script.
    CodeBuilder main;
    // CodeBuilder::instruction returns the instruction's code position, which becomes the label's
    // target.
    label("T", 0, main.instruction(kNote, 100, {}));
    label("DEEP", 0, main.instruction(kNote, 110, {}));
    // DEEP is the second label pushed, so it is labels[1]; its depths let the first test show that
    // a new thread ignores them.
    engine.scripts->labels.back().block_depth = 3;  // a label inside blocks and a loop
    engine.scripts->labels.back().loop_depth = 2;
    label("STEPS", 0, main.instruction(kStep, 1, {}));
    main.instruction(kStep, 2, {});
    main.instruction(kStep, 3, {});
    // SELF_END records 200, then thread_end without a name ends the executing thread, so 202 is
    // never recorded.
    label("SELF_END", 0, main.instruction(kMark, 200, {}));
    main.instruction(kThreadEndCommand, 201, {});
    main.instruction(kMark, 202, {});
    // END_ME names "me", the thread that runs it, so nothing at 210 or 211 is recorded.
    label("END_ME", 0, main.instruction(kThreadEndCommand, 210, {main.argument(0, EB().text("me").bytes())}));
    main.instruction(kMark, 211, {});
    // KILL ends "victim", then parks on the note at 221.
    label("KILL", 0, main.instruction(kThreadEndCommand, 220, {main.argument(0, EB().text("victim").bytes())}));
    main.instruction(kNote, 221, {});
    // LINGER ends itself but goes on: it records 231, then 232, where the step ends its turn.
    label("LINGER", 0, main.instruction(kEndSelf, 230, {}));
    main.instruction(kMark, 231, {});
    main.instruction(kStep, 232, {});
    // A call instruction's place, and what follows it.
    call_position_ = main.instruction(kHalt, 499, {});
    after_call_ = main.instruction(kNote, kAfterCallLine, {});
    main.instruction(kHalt, 501, {});
    install(0, main);
    CodeBuilder sub;
    // A thread started here with a filled call stack pops level 1 at once and lands in script 0 at
    // after_call_.
    label("S", 1, sub.instruction(kReturn, 300, {}));
    sub.instruction(kHalt, 301, {});
    install(1, sub);

    // Query destinations: 1000 an integer, 1001 a real, 1002 a text that also carries snapshots.
    declare_int(1000, 0);
    declare_real(1001, 0);
    declare_text(1002, "");
    create_script_tree(engine);
    system_ = script_context_of(engine.trees.script->first_child);
    // SYSTEM only ever runs driver programs here, never in a pass.
    system_->run_flag_a = 0;
  }

  void label(const std::string& name, uint16_t script, uint32_t position) {
    LabelEntry e;
    e.name = name;
    e.crc = crc32(name);
    e.script = script;
    e.code_position = position;
    // The CRC of the name is stored with the entry; position must be a code position returned by
    // CodeBuilder.
    engine.scripts->labels.push_back(e);  // zero buckets: every lookup scans the whole table
  }

  // Runs a program of commands as the given thread (SYSTEM when null).
  void exec(const std::function<void(CodeBuilder&)>& program, ScriptContext* as = nullptr) {
    ScriptContext* ctx = as ? as : system_;
    CodeBuilder b;
    program(b);
    b.instruction(kHalt, 999, {});
    install(kDriverScript, b);
    ctx->script = kDriverScript;
    ctx->code = engine.scripts->images[kDriverScript].code;
    ctx->expressions = engine.scripts->images[kDriverScript].expressions;
    ctx->position = 0;
    run_context(engine, *ctx);
    engine.current_context = nullptr;
  }

  // One pass of the frame loop over the whole tree.
  std::vector<std::string> pass() {
    // Only this pass's entries are returned, since exec runs leave theirs in the trace.
    trace().clear();
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
    return trace();
  }

  NamedNode* thread(const std::string& name) { return find_node(engine, engine.trees.script.get(), name, 0); }
  ScriptContext* context(const std::string& name) { return script_context_of(thread(name)); }

  // thread_set NAME [label L] [key K with operator] ...
  static void start(CodeBuilder& b, const std::string& name, const std::string& at, int64_t key = -1) {
    std::vector<mbn::ArgumentRecord> args = {b.argument(0, EB().text(name).bytes()), b.argument(5, EB().text(at).bytes())};
    if (key >= 0) args.push_back(b.argument(4, EB().integer(key).bytes()));
    b.instruction(kThreadSetCommand, 1, args);
  }

  // Clears the stop flag and the reported numbers, so each case checks only the error it raised.
  void reset_errors() {
    engine.stop = false;
    engine.error_report->numbers.clear();
  }

  ScriptContext* system_ = nullptr;
  uint32_t call_position_ = 0;
  uint32_t after_call_ = 0;
};

using Trace = std::vector<std::string>;

TEST_F(ThreadTest, NamesNumbersAndOrderKeysDecideThePassOrder) {
  exec([](CodeBuilder& b) {
    // Argument 1 numbers the thread: "anim" with 3 becomes the node "anim.3".
    b.instruction(kThreadSetCommand, 1,
                  {b.argument(0, EB().text("anim").bytes()), b.argument(1, EB().integer(3).bytes()),
                   b.argument(5, EB().text("T").bytes()), b.argument(4, EB().integer(10).bytes())});
    start(b, "b", "T", 5);
    start(b, "plain", "STEPS");
  });
  ASSERT_FALSE(any_error());
  ASSERT_NE(thread("anim.3"), nullptr);
  EXPECT_EQ(thread("anim.3")->order_key, 10);
  EXPECT_EQ(thread("b")->order_key, 5);
  EXPECT_EQ(thread("plain")->order_key, 1);  // no key: 1
  EXPECT_EQ(pass(), (Trace{"anim.3@100", "b@100", "plain@1"}));

  // A new thread starts with empty stacks wherever its label lies.
  exec([](CodeBuilder& b) { start(b, "deep", "DEEP", 0); });
  EXPECT_EQ(context("deep")->block_depth, 0);
  EXPECT_EQ(context("deep")->loop_depth, 0);
  // The thread starts at the label's code position, but the label's block and loop depths are not
  // copied.
  EXPECT_EQ(context("deep")->position, engine.scripts->labels[1].code_position);
  EXPECT_EQ(pass(), (Trace{"anim.3@100", "b@100", "plain@2", "deep@110"}));

  // Add 15 to the key of b: it now runs first.
  exec([](CodeBuilder& b) {
    // 5 + 15 gives 20, above anim.3's 10, so b moves to the front of the pass.
    b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("b").bytes()), b.argument(4, EB().integer(15).bytes(), 1, 1)});
  });
  EXPECT_EQ(thread("b")->order_key, 20);
  EXPECT_EQ(pass(), (Trace{"b@100", "anim.3@100", "plain@3", "deep@110"}));

  // Subtracting never goes below 1; the rerun argument asks for another pass.
  exec([](CodeBuilder& b) {
    // 20 - 100 would be -80; the key is clamped to 1.
    b.instruction(kThreadSetCommand, 1,
                  {b.argument(0, EB().text("b").bytes()), b.argument(4, EB().integer(100).bytes(), 1, 2),
                   b.argument(8, EB().integer(0).bytes())});
  });
  EXPECT_EQ(thread("b")->order_key, 1);
  EXPECT_TRUE(engine.interpreter.rerun);
}

TEST_F(ThreadTest, RunFlagsSuspendAndResumeWhereTheThreadWas) {
  exec([](CodeBuilder& b) { start(b, "p", "STEPS"); });
  EXPECT_EQ(pass(), (Trace{"p@1"}));
  // Each flag is set to 0, tried with 256, then set back to 1. No pass runs between resuming flag
  // 2 and suspending flag 3, so p stays on its second step throughout.
  for (int flag : {2, 3}) {
    exec([flag](CodeBuilder& b) {
      b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("p").bytes()), b.argument(uint8_t(flag), EB().integer(0).bytes())});
    });
    EXPECT_EQ(pass(), Trace{});
    EXPECT_EQ(pass(), Trace{});
    // Only the low byte counts: 256 is 0.
    exec([flag](CodeBuilder& b) {
      b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("p").bytes()), b.argument(uint8_t(flag), EB().integer(256).bytes())});
    });
    EXPECT_EQ(pass(), Trace{});
    exec([flag](CodeBuilder& b) {
      b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("p").bytes()), b.argument(uint8_t(flag), EB().integer(1).bytes())});
    });
  }
  // p had recorded 1 before the suspensions, so it resumes at 2: no step was lost or repeated.
  EXPECT_EQ(pass(), (Trace{"p@2"}));
  EXPECT_FALSE(any_error());
}

TEST_F(ThreadTest, EndedThreadsLeaveTheTreeAndAreFreedAfterTheWalk) {
  exec([](CodeBuilder& b) {
    // Keys 20 down to 1 fix the pass order: killer, victim, self, me, linger, last.
    start(b, "killer", "KILL", 20);
    start(b, "victim", "T", 10);
    start(b, "self", "SELF_END", 5);
    start(b, "me", "END_ME", 4);
    start(b, "linger", "LINGER", 3);
    start(b, "last", "T", 1);
  });
  ASSERT_FALSE(any_error());
  // The killer ends the victim before its turn; self and me end themselves: the instructions
  // after their end never run. The threads after them in the pass still run.
  // An ended thread that goes on until its turn ends is still whole until the pass is over.
  EXPECT_EQ(pass(), (Trace{"killer@221", "self@200", "linger@231", "linger@232", "last@100"}));
  EXPECT_FALSE(any_error());
  EXPECT_EQ(thread("victim"), nullptr);
  EXPECT_EQ(thread("self"), nullptr);
  EXPECT_EQ(thread("me"), nullptr);
  EXPECT_EQ(thread("linger"), nullptr);
  // The ended threads are freed once the walk is over, so the list holding them is empty again.
  EXPECT_TRUE(engine.interpreter.ended_threads.empty());
  EXPECT_EQ(pass(), (Trace{"killer@221", "last@100"}));
  // The name is free again.
  exec([](CodeBuilder& b) { start(b, "victim", "T"); });
  EXPECT_FALSE(any_error());
}

TEST_F(ThreadTest, EndingRefusals) {
  struct Case {
    const char* what;
    std::vector<std::string> name;  // empty: no name argument
    uint32_t error;
  };
  const Case cases[] = {
      {"SYSTEM by name", {"SYSTEM"}, 101420},
      {"SYSTEM by absolute name", {":SYSTEM"}, 101420},
      {"SYSTEM itself without a name", {}, 101420},
      {"a missing thread", {"ghost"}, 101400},
      {"a thread in a missing group", {"nowhere/ghost"}, 101400},
      {"a name with a space", {"grp/a b"}, 100242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_errors();
    exec([&](CodeBuilder& b) {
      std::vector<mbn::ArgumentRecord> args;
      if (!c.name.empty()) args.push_back(b.argument(0, EB().text(c.name[0]).bytes()));
      b.instruction(kThreadEndCommand, 7, args);
      b.instruction(kMark, 8, {});
    });
    EXPECT_TRUE(reported(c.error));
    EXPECT_TRUE(engine.stop);
    // SYSTEM survives every refusal, including the case with no name, where the executing thread
    // is SYSTEM.
    EXPECT_NE(thread("SYSTEM"), nullptr);
  }
  EXPECT_TRUE(trace().empty());
}

TEST_F(ThreadTest, SetRefusals) {
  // "there" exists before the cases, so a label for it is refused as a restart.
  exec([](CodeBuilder& b) { start(b, "there", "T"); });
  struct Case {
    const char* what;
    std::function<void(CodeBuilder&)> program;
    uint32_t error;
  };
  const Case cases[] = {
      {"a label for an existing thread", [](CodeBuilder& b) { start(b, "there", "T"); }, 101410},
      {"no label for a missing thread",
       [](CodeBuilder& b) { b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("absent").bytes())}); }, 101400},
      {"a group name", [](CodeBuilder& b) { start(b, "grp/", "T"); }, 101293},
      {"an unknown label", [](CodeBuilder& b) { start(b, "new", "NO_SUCH_LABEL"); }, 108180},
      {"a label for the executing thread",
       [](CodeBuilder& b) { b.instruction(kThreadSetCommand, 1, {b.argument(5, EB().text("T").bytes())}); }, 101410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_errors();
    exec(c.program);
    EXPECT_TRUE(reported(c.error));
    EXPECT_TRUE(engine.stop);
  }
  // Neither refused creation left a node behind.
  EXPECT_EQ(thread("new"), nullptr);
  EXPECT_EQ(thread("absent"), nullptr);
}

TEST_F(ThreadTest, QueriesAnswerTheFirstPresentArgument) {
  exec([](CodeBuilder& b) { start(b, "q", "T", 7); });
  // The pass parks q on the note, so its line is 100 and its script 0.
  pass();  // q now sits on its instruction at line 100
  ScriptContext* q = context("q");
  q->run_flag_b = 0;
  q->message_operand = 0x55;
  q->block_depth = 2;
  q->call_depth = 1;
  q->loop_depth = 3;
  struct Case {
    std::vector<int> ids;
    int64_t expected;
  };
  const Case cases[] = {
      {{3}, 1}, {{4}, 1}, {{5}, 0}, {{6}, 7}, {{9}, 100}, {{10}, 0x55}, {{13}, 2}, {{14}, 1}, {{15}, 3}, {{8}, 0},
      {{4, 3}, 1},  // 3 comes first
      {{8, 15}, 3},  // 15 before 8
      {{16, 10}, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    // -9 is a value that none of the expected answers has, so each case shows the destination was
    // written.
    engine.variables[1000].integers[0] = -9;
    exec([&](CodeBuilder& b) {
      std::vector<mbn::ArgumentRecord> args = {b.argument(0, EB().text("q").bytes()), b.argument(2, EB().reference(1000).bytes())};
      for (int id : c.ids) args.push_back(b.argument(uint8_t(id), EB().integer(1).bytes()));
      b.instruction(kThreadQueryCommand, 1, args);
    });
    EXPECT_FALSE(any_error());
    EXPECT_EQ(engine.variables[1000].integers[0], c.expected);
  }

  // Into a real: the number converted. The script's file name into a text.
  exec([](CodeBuilder& b) {
    // Id 6 written into a real gives 7.0; id 7 gives the file name of q's script, "main.txt".
    b.instruction(kThreadQueryCommand, 1,
                  {b.argument(0, EB().text("q").bytes()), b.argument(2, EB().reference(1001).bytes()), b.argument(6, EB().integer(1).bytes())});
    b.instruction(kThreadQueryCommand, 2,
                  {b.argument(0, EB().text("q").bytes()), b.argument(2, EB().reference(1002).bytes()), b.argument(7, EB().integer(1).bytes())});
  });
  EXPECT_FALSE(any_error());
  EXPECT_EQ(engine.variables[1001].reals[0], 7.0);
  EXPECT_EQ(engine.variables[1002].texts[0], "main.txt");

  // A missing thread (or a group) clears the destination, whatever its type.
  for (const char* missing : {"nobody", "grp/", "nowhere/nobody"}) {
    SCOPED_TRACE(missing);
    engine.variables[1000].integers[0] = 5;
    engine.variables[1001].reals[0] = 5.5;
    engine.variables[1002].texts[0] = "x";
    // Each destination is reset to 0, 0.0 or "" without an error.
    exec([&](CodeBuilder& b) {
      for (uint16_t v : {1000, 1001, 1002})
        b.instruction(kThreadQueryCommand, 1,
                      {b.argument(0, EB().text(missing).bytes()), b.argument(2, EB().reference(v).bytes()), b.argument(3, EB().integer(1).bytes())});
    });
    EXPECT_FALSE(any_error());
    EXPECT_EQ(engine.variables[1000].integers[0], 0);
    EXPECT_EQ(engine.variables[1001].reals[0], 0.0);
    EXPECT_EQ(engine.variables[1002].texts[0], "");
  }
  // A text answer into a number variable is refused.
  exec([](CodeBuilder& b) {
    // Id 7 answers a text, and variable 1000 holds integers, so error 101140 is reported.
    b.instruction(kThreadQueryCommand, 1,
                  {b.argument(0, EB().text("q").bytes()), b.argument(2, EB().reference(1000).bytes()), b.argument(7, EB().integer(1).bytes())});
  });
  EXPECT_TRUE(reported(101140));
}

// Fills a thread's stacks as if it had entered two blocks and a loop in script 0 and then called
// script 1 from the call instruction there. Levels sit at their own index, loop counters at
// level - 1.
void fill_stacks(ScriptContext& c, uint32_t call_position, uint32_t after_call) {
  // Block 1 spans 0 to after_call and block 2 spans 6 to the call place; the loop runs from 6 to
  // after_call and its counter and limit sit at index 0.
  c.block_depth = 2;
  c.block_saved_loop_depth[1] = 0;
  c.block_start[1] = 0;
  c.block_end[1] = after_call;
  c.block_saved_loop_depth[2] = 1;
  c.block_start[2] = 6;
  c.block_end[2] = call_position;
  c.loop_depth = 1;
  c.loop_saved_block_depth[1] = 1;
  c.loop_start[1] = 6;
  c.loop_end[1] = after_call;
  c.loop_counter[0] = -5;
  // After a round trip the limit reads 7, since only the low 32 bits travel.
  c.loop_limit[0] = 0x100000007;  // only the low 32 bits travel
  c.call_depth = 1;
  // Call level 1 returns to after_call in script 0 with block depth 2 and loop depth 1.
  c.call_saved_block_depth[1] = 2;
  c.call_saved_loop_depth[1] = 1;
  c.call_return_position[1] = after_call;
  c.call_return_script[1] = 0;
  c.snapshot_byte = 0x5A;
  c.snapshot_byte2 = 0xA5;
  c.current_line = 300;
}

TEST_F(ThreadTest, SnapshotRoundTripInsideBlocksAndACall) {
  exec([](CodeBuilder& b) { start(b, "orig", "S"); });
  ScriptContext* orig = context("orig");
  fill_stacks(*orig, call_position_, after_call_);
  // With run_flag_a at 0 the original never runs in a pass, so its stacks stay as filled.
  orig->run_flag_a = 0;  // it only lends its state

  exec([](CodeBuilder& b) {
    b.instruction(kThreadQueryCommand, 1,
                  {b.argument(0, EB().text("orig").bytes()), b.argument(2, EB().reference(1002).bytes()), b.argument(16, EB().integer(1).bytes())});
    b.instruction(kThreadSetCommand, 2,
                  {b.argument(0, EB().text("copy").bytes()), b.argument(5, EB().text("T").bytes()), b.argument(6, EB().variable(1002).bytes())});
  });
  ASSERT_FALSE(any_error());
  const std::string& text = engine.variables[1002].texts[0];
  // Depths 2, 1 and 1 give 8 + 2 + 36 + 2 + 2 + 20 + 2 + 34 + 2 + 24 + 7 = 139 letters.
  EXPECT_EQ(text.size(), size_t(8 + 2 + 18 * 2 + 2 + 2 + 20 * 1 + 2 + 34 * 1 + 2 + 8 + 8 + 8 + 7));
  EXPECT_EQ(text.substr(text.size() - 7), "sub.txt");

  ScriptContext* copy = context("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->script, 1);
  EXPECT_EQ(copy->code, engine.scripts->images[1].code);
  // The snapshot wins over label T: copy sits on orig's position in script 1, not on T.
  EXPECT_EQ(copy->position, orig->position);
  EXPECT_EQ(copy->current_line, 300u);
  EXPECT_EQ(copy->block_depth, 2);
  EXPECT_EQ(copy->block_end[2], call_position_);
  EXPECT_EQ(copy->block_saved_loop_depth[2], 1);
  EXPECT_EQ(copy->loop_depth, 1);
  EXPECT_EQ(copy->loop_counter[0], -5);
  EXPECT_EQ(copy->loop_limit[0], 7);
  EXPECT_EQ(copy->call_depth, 1);
  EXPECT_EQ(copy->call_return_position[1], after_call_);
  EXPECT_EQ(copy->snapshot_byte, 0x5A);
  EXPECT_EQ(copy->snapshot_byte2, 0xA5);
  EXPECT_EQ(write_context_snapshot(engine, *copy), text);

  // The copy returns from the call and goes on after the call instruction in script 0.
  EXPECT_EQ(pass(), (Trace{"copy@500"}));
  EXPECT_EQ(copy->script, 0);
  EXPECT_EQ(copy->call_depth, 0);
  EXPECT_EQ(copy->block_depth, 2);

  // The script name is found whatever its letter case.
  std::string upper = text.substr(0, text.size() - 7) + "SUB.TXT";
  ScriptContext fresh;
  EXPECT_EQ(restore_context_snapshot(engine, fresh, upper), 0);
  EXPECT_EQ(fresh.script, 1);
  EXPECT_FALSE(any_error());
}

// Writes `letters` letters of `value` at `offset` of a snapshot text.
void set_letters(std::string& s, size_t offset, uint32_t value, int letters) {
  // Each 4-bit group, most significant first, becomes a letter from 'a' to 'p': 16 in two letters
  // is "ba".
  for (int i = 0; i < letters; ++i) s[offset + size_t(i)] = char('a' + ((value >> (4 * (letters - 1 - i))) & 15));
}

TEST_F(ThreadTest, CorruptSnapshotsChangeNothing) {
  // One block, one call, one loop: every field at a fixed offset.
  ScriptContext source;
  source.script = 1;
  source.position = 0;
  source.block_depth = 1;
  source.block_end[1] = after_call_;
  source.call_depth = 1;
  source.call_saved_block_depth[1] = 1;
  source.call_saved_loop_depth[1] = 1;
  source.call_return_position[1] = after_call_;
  source.loop_depth = 1;
  source.loop_end[1] = after_call_;
  const std::string good = write_context_snapshot(engine, source);
  // With one block, call and loop, the cases below use these offsets: block depth 8, block entry
  // 10 to 27, call depth 30, call entry 32 to 51, loop depth 52, loop entry 54 to 87, position 98,
  // name length 106, name from 114.
  ASSERT_EQ(good.size(), 114u + 7u);
  // The code sizes let the cases build positions just past the end of each script.
  const uint32_t main_size = uint32_t(engine.scripts->images[0].code_size);
  const uint32_t sub_size = uint32_t(engine.scripts->images[1].code_size);

  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    uint32_t error;
  };
  const Case cases[] = {
      {"empty", [](std::string& s) { s.clear(); }, 900000},
      {"signature", [](std::string& s) { s[3] = 9; }, 900000},
      {"one letter short", [](std::string& s) { s.pop_back(); }, 900000},
      {"one letter more", [](std::string& s) { s.push_back('t'); }, 900000},
      {"cut inside the stacks", [](std::string& s) { s.resize(40); }, 900000},
      {"letter after p", [](std::string& s) { s[9] = 'q'; }, 900000},
      {"upper-case letter", [](std::string& s) { s[14] = 'A'; }, 900000},
      {"block depth 16", [](std::string& s) { set_letters(s, 8, 16, 2); }, 900000},
      {"call depth 255", [](std::string& s) { set_letters(s, 30, 255, 2); }, 900000},
      {"loop depth 16", [](std::string& s) { set_letters(s, 52, 16, 2); }, 900000},
      {"saved loop depth of a block 16", [](std::string& s) { set_letters(s, 10, 16, 2); }, 900000},
      {"saved block depth of a call 16", [](std::string& s) { set_letters(s, 32, 16, 2); }, 900000},
      {"saved block depth of a loop 200", [](std::string& s) { set_letters(s, 54, 200, 2); }, 900000},
      {"position past the code", [&](std::string& s) { set_letters(s, 98, sub_size + 1, 8); }, 900000},
      {"block end past the caller's code", [&](std::string& s) { set_letters(s, 20, main_size + 1, 8); }, 900000},
      {"loop start past the caller's code", [&](std::string& s) { set_letters(s, 56, 0xFFFFFFF0u, 8); }, 900000},
      {"return position past the code", [&](std::string& s) { set_letters(s, 36, main_size + 6, 8); }, 900000},
      {"return script outside the list", [](std::string& s) { set_letters(s, 44, 99, 8); }, 900000},
      {"return script above 16 bits", [](std::string& s) { set_letters(s, 44, 0x10000, 8); }, 900000},
      {"name length past the text", [](std::string& s) { set_letters(s, 106, 8, 8); }, 900000},
      {"name length huge", [](std::string& s) { set_letters(s, 106, 0xFFFFFFFFu, 8); }, 900000},
      {"unknown script", [](std::string& s) { s.replace(s.size() - 7, 7, "xyz.txt"); }, 102130},
  };
  ScriptContext target;
  // The target holds different state, so any partial write would show up as a changed snapshot
  // text.
  fill_stacks(target, call_position_, after_call_);
  target.script = 0;
  target.code = engine.scripts->images[0].code;
  target.position = after_call_;
  const std::string before = write_context_snapshot(engine, target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_errors();
    std::string text = good;
    c.spoil(text);
    // Every failure returns -1 and leaves the target's snapshot text, script and code as they
    // were. Each field is therefore checked before any of them is written.
    EXPECT_EQ(restore_context_snapshot(engine, target, text), -1);
    EXPECT_TRUE(reported(c.error));
    EXPECT_TRUE(engine.stop);
    EXPECT_EQ(write_context_snapshot(engine, target), before);
    EXPECT_EQ(target.script, 0);
    EXPECT_EQ(target.code, engine.scripts->images[0].code);
  }
  reset_errors();
  // The unspoiled text still restores after all the failures and moves the target to script 1.
  EXPECT_EQ(restore_context_snapshot(engine, target, good), 0);
  EXPECT_EQ(target.script, 1);
}

TEST_F(ThreadTest, FailedRestoreThroughTheCommandStops) {
  exec([](CodeBuilder& b) { start(b, "t", "T"); });
  engine.variables[1002].texts[0] = "not a snapshot";
  exec([](CodeBuilder& b) {
    b.instruction(kThreadSetCommand, 1, {b.argument(0, EB().text("t").bytes()), b.argument(6, EB().variable(1002).bytes())});
    b.instruction(kMark, 2, {});
  });
  EXPECT_TRUE(reported(900000));
  EXPECT_TRUE(engine.stop);
  EXPECT_TRUE(trace().empty());
  // labels[0] is T: the failed restore left t where thread_set started it.
  EXPECT_EQ(context("t")->position, engine.scripts->labels[0].code_position);
}

}  // namespace
}  // namespace mv::test
