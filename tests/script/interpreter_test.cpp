/*
 * Exercises the interpreter loop with six test commands registered into the engine: they record
 * the running context's name in a shared trace, yield, continue, set frame or millisecond waits
 * from the instruction's line number, stop the engine, or restart the code. InterpreterTest builds
 * images of bare 6-byte instructions, adds contexts to the script tree and runs one pass at a time
 * through run_script_tree, raising the frame number first each time. The cases cover run order,
 * waits, group flags, message waits, malformed code, the inactive-window hold, the debug corner
 * exit, and pre_resolve_labels, which writes label indexes into call and jump records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/le_reader.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

// Test commands. The line number of an instruction serves as its parameter.
enum : uint8_t { kYield = 1, kContinue = 2, kWaitFrames = 3, kWaitMs = 4, kStop = 5, kRestart = 6 };

// A function-local static lets the plain command functions, which cannot reach the fixture, share
// one trace. SetUp and pass clear it.
std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}
// Records "?" when there is no current context or the context has no node.
void note(Engine& e) {
  ScriptContext* ctx = e.current_context;
  trace().push_back(ctx && ctx->node ? ctx->node->name : "?");
}
// Returning -1 ends the context's turn for this pass, while 0 goes on to the next instruction, as
// the stop case shows with two notes from one context.
int8_t yield_command(Engine& e) {
  note(e);
  return -1;
}
int8_t continue_command(Engine&) { return 0; }
int8_t wait_frames_command(Engine& e) {
  // The line number doubles as the frame count.
  e.current_context->wait_frames = int32_t(e.current_context->current_line);
  return -1;
}
int8_t wait_ms_command(Engine& e) {
  e.current_context->wait_until = e.platform.clock->now_ms() + e.current_context->current_line;
  return -1;
}
int8_t stop_command(Engine& e) {
  note(e);
  e.stop = true;
  return -1;
}
int8_t restart_command(Engine& e) {
  // Position 0 makes the next turn run the code again from its start.
  e.current_context->position = 0;
  return -1;
}

class InterpreterTest : public ScriptFixture {
 protected:
  void SetUp() override {
    trace().clear();
    register_command(engine, kYield, yield_command);
    register_command(engine, kContinue, continue_command);
    register_command(engine, kWaitFrames, wait_frames_command);
    register_command(engine, kWaitMs, wait_ms_command);
    register_command(engine, kStop, stop_command);
    register_command(engine, kRestart, restart_command);
  }
  // One pass of the frame loop.
  std::vector<std::string> pass() {
    trace().clear();
    // run_script_tree without a new frame number runs no context again, so the counter is raised
    // first.
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
    return trace();
  }
  // A script of yields (line numbers as parameters) at script number `script`.
  void program(int script, std::vector<std::pair<uint8_t, uint32_t>> instructions) {
    CodeBuilder b;
    // No argument records are written, so each instruction is just its 6-byte header and two runs
    // leave position at 12.
    for (auto [op, line] : instructions) b.instruction(op, line, {});
    install(script, b);
  }
  NamedNode* root() { return engine.trees.script.get(); }
  using Trace = std::vector<std::string>;
};

TEST_F(InterpreterTest, ContextsRunFromTheHighestKeyOncePerPass) {
  program(0, {{kYield, 0}, {kYield, 0}, {kYield, 0}});
  // The context with key 20 runs before the one with key 10.
  add_context(root(), "low", 10);
  add_context(root(), "high", 20);
  EXPECT_EQ(pass(), (Trace{"high", "low"}));
  EXPECT_EQ(pass(), (Trace{"high", "low"}));
  // A second pass in the same frame runs nobody again.
  trace().clear();
  run_script_tree(engine, root());
  EXPECT_TRUE(trace().empty());
  EXPECT_FALSE(any_error());
}

TEST_F(InterpreterTest, FrameWaits) {
  program(0, {{kWaitFrames, 1}, {kYield, 0}, {kWaitFrames, 3}, {kYield, 0}, {kYield, 0}});
  add_context(root(), "w", 1);
  EXPECT_EQ(pass(), Trace{});      // sets the wait of 1
  EXPECT_EQ(pass(), Trace{"w"});   // the counter reaches 0 before the run test
  EXPECT_EQ(pass(), Trace{});      // sets the wait of 3
  EXPECT_EQ(pass(), Trace{});
  EXPECT_EQ(pass(), Trace{});
  EXPECT_EQ(pass(), Trace{"w"});
}

TEST_F(InterpreterTest, TimeWaits) {
  program(0, {{kWaitMs, 100}, {kYield, 0}});
  clock.set(1000);
  add_context(root(), "t", 1);
  EXPECT_EQ(pass(), Trace{});
  clock.set(1050);
  EXPECT_EQ(pass(), Trace{});
  clock.set(1099);
  EXPECT_EQ(pass(), Trace{});
  clock.set(1100);
  EXPECT_EQ(pass(), Trace{"t"});
}

TEST_F(InterpreterTest, GroupRunFlagsSuspendEverythingBelow) {
  program(0, {{kYield, 0}, {kYield, 0}, {kYield, 0}, {kYield, 0}});
  // The group node gets its own context so that its run flag can be switched.
  NamedNode* group = create_node(engine, root(), "g", NodeKind::group, 5);
  ScriptContext* group_ctx = create_script_context(group);
  add_context(group, "a", 1);
  add_context(group, "b", 2);
  add_context(root(), "top", 1);
  EXPECT_EQ(pass(), (Trace{"b", "a", "top"}));
  // With run_flag_a at 0 both children are skipped and keep their positions.
  group_ctx->run_flag_a = 0;
  EXPECT_EQ(pass(), Trace{"top"});
  group_ctx->run_flag_a = 1;
  EXPECT_EQ(pass(), (Trace{"b", "a", "top"}));
  EXPECT_EQ(script_context_of(nth_child(group, 1))->position, 12u);  // resumed where it was: two runs
}

TEST_F(InterpreterTest, MessageWaitsAdvanceThroughTheMessageStep) {
  program(0, {{kYield, 0}, {kYield, 0}});
  ScriptContext* ctx = add_context(root(), "m", 1);
  ctx->waiting_for_message = 1;
  EXPECT_EQ(pass(), Trace{});  // no message display yet: the context stays waiting
  // The message step clears the wait, and the context then runs its first instruction in the same
  // pass.
  engine.interpreter.message_step = [](Engine&, ScriptContext& c) { c.waiting_for_message = 0; };
  EXPECT_EQ(pass(), Trace{"m"});
}

TEST_F(InterpreterTest, StopEndsThePassAndTheCurrentContextIsSetPerInstruction) {
  program(0, {{kContinue, 7}, {kStop, 8}, {kYield, 9}});
  ScriptContext* a = add_context(root(), "a", 2);
  add_context(root(), "b", 1);
  register_command(engine, kContinue, [](Engine& e) -> int8_t {
    note(e);
    return e.current_context && e.current_context->current_line == 7 ? 0 : -1;
  });
  EXPECT_EQ(pass(), (Trace{"a", "a"}));  // "b" never runs once the stop flag is set
  EXPECT_EQ(a->current_line, 8u);
  // Two 6-byte instructions were consumed, and the stop command's line and opcode stay recorded.
  EXPECT_EQ(a->position, 12u);
  EXPECT_EQ(engine.interpreter.opcode, kStop);
}

TEST_F(InterpreterTest, UnknownAndMalformedInstructionsStop) {
  struct Case {
    const char* what;
    // Header bytes are the opcode, the record count and a 4-byte line, and each record takes 12
    // more bytes.
    Bytes code;
  } cases[] = {
      {"opcode 20", {20, 0, 1, 0, 0, 0}},
      {"opcode 91", {91, 0, 1, 0, 0, 0}},
      {"opcode 255", {255, 0, 1, 0, 0, 0}},
      {"header cut", {kYield, 0, 1}},
      {"records past the end", {kYield, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"message operand cut", {56, 0, 1, 0, 0, 0, 9, 9}},
      {"running off the end", {kContinue, 0, 1, 0, 0, 0}},
      {"empty code", {}},
  };
  for (const Case& c : cases) {
    *engine.error_report = ErrorReportState();
    engine.stop = false;
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    CodeBuilder b;
    b.code() = c.code;
    install(0, b);
    add_context(root(), "x", 1);
    pass();
    EXPECT_TRUE(reported(900050)) << c.what;
    EXPECT_TRUE(engine.stop) << c.what;
  }
  // A context whose code is not a loaded image.
  *engine.error_report = ErrorReportState();
  engine.stop = false;
  engine.trees.script = make_tree_root(EqualKeyOrder::before);
  // The fourth argument names script 7, which has no image.
  add_context(root(), "y", 1, 7);
  pass();
  EXPECT_TRUE(reported(900050));

  // register_command refuses opcode 91 and opcode -1.
  EXPECT_FALSE(register_command(engine, 91, yield_command));
  EXPECT_FALSE(register_command(engine, -1, yield_command));
}

class CountingPump final : public EventPump {
 public:
  // left_ counts pump calls down. At zero the pump either reports quit or sets the window active.
  CountingPump(HostState& host, int activate_after, bool quit) : host_(host), left_(activate_after), quit_(quit) {}
  bool pump() override {
    ++calls;
    if (--left_ == 0) {
      if (quit_) return false;
      host_.window_active = true;
    }
    return true;
  }
  int calls = 0;

 private:
  HostState& host_;
  int left_;
  bool quit_;
};

TEST_F(InterpreterTest, InactiveWindowHoldsTheInstruction) {
  program(0, {{kYield, 0}, {kYield, 0}});
  ScriptContext* ctx = add_context(root(), "w", 1);
  CountingPump pump(*engine.host, 3, false);
  engine.platform.events = &pump;
  EXPECT_TRUE(engine.interpreter.keep_running);  // on until a game turns it off
  engine.interpreter.keep_running = false;
  engine.host->window_active = false;
  clock.set(0);
  // Two pumps found the window still inactive, 10 ms each, so the clock reads 20. The third pump
  // activated it.
  EXPECT_EQ(pass(), Trace{"w"});  // executed once, after the window became active
  EXPECT_EQ(pump.calls, 3);
  EXPECT_EQ(clock.now_ms(), 20u);  // slept 10 ms while waiting
  EXPECT_EQ(ctx->position, 6u);

  // Keep-running: no wait at all.
  engine.host->window_active = false;
  engine.interpreter.keep_running = true;
  // With keep_running set, the inactive window is ignored and the pump is not called again.
  EXPECT_EQ(pass(), Trace{"w"});
  EXPECT_EQ(pump.calls, 3);
}

TEST_F(InterpreterTest, ClosingWhileWaitingSkipsTheInstruction) {
  program(0, {{kYield, 0}});
  ScriptContext* ctx = add_context(root(), "w", 1);
  CountingPump pump(*engine.host, 2, true);
  engine.platform.events = &pump;
  engine.interpreter.keep_running = false;
  engine.host->window_active = false;
  // The second pump returns false, which clears host running, so nothing runs.
  EXPECT_EQ(pass(), Trace{});
  EXPECT_FALSE(engine.host->running);
  EXPECT_EQ(ctx->position, 0u);  // the held instruction was not consumed
}

TEST_F(InterpreterTest, DebugCornerExit) {
  engine.scripts->config.debug_mode = 1;
  engine.host->desktop_width = 800;
  engine.host->desktop_height = 600;
  // 1000 continues end with a restart, so each pass runs them all and yields at the restart. The
  // mouse position is then sampled over many instructions per pass.
  std::vector<std::pair<uint8_t, uint32_t>> code(1000, {kContinue, 0});
  code.push_back({kRestart, 0});
  program(0, code);
  add_context(root(), "d", 1);
  // Answers come in order: No to the first question and Yes to the second.
  dialogs.script_answers({Dialogs::Answer::no, Dialogs::Answer::yes});
  auto visit = [&](int x, int y) {
    engine.host->mouse_screen_x = x;
    engine.host->mouse_screen_y = y;
    pass();
  };
  // Points 795,595, 8,591 and 791,8 all count as corners of the 800 by 600 desktop, while 400,300
  // does not.
  visit(795, 595);  // bottom right
  visit(0, 0);      // top left
  visit(400, 300);  // not a corner
  visit(8, 591);    // bottom left
  EXPECT_TRUE(dialogs.questions().empty());
  visit(791, 8);    // top right: all four seen
  ASSERT_EQ(dialogs.questions().size(), 1u);
  EXPECT_FALSE(engine.stop);  // answered No: a fresh mask
  visit(0, 0);
  visit(0, 599);
  visit(799, 0);
  EXPECT_EQ(dialogs.questions().size(), 1u);
  visit(799, 599);
  EXPECT_EQ(dialogs.questions().size(), 2u);
  EXPECT_TRUE(engine.stop);
}

// ---- Label pre-resolution ----

class LabelResolutionTest : public InterpreterTest {
 protected:
  // Labels are matched by the CRC-32 of their name, so each entry carries both the name and the
  // CRC.
  void add_label(const std::string& name, uint32_t position) {
    LabelEntry e;
    e.name = name;
    e.crc = crc32(name);
    e.code_position = position;
    engine.scripts->labels.push_back(e);
  }
};

TEST_F(LabelResolutionTest, ConstantLabelsAreCached) {
  add_label("start", 0);
  add_label("L1", 10);
  add_label("L2", 20);
  declare_text(1000, "L1");
  CodeBuilder b;
  // Opcode 24 with the constant "L" + "2" resolves to L2, which is index 2.
  uint32_t jump = b.instruction(24, 1, {b.argument(0, EB().text("L").text("2").op('+').bytes())});
  b.message_instruction(2, 0x12345678);
  // The call's record with id 1 comes first. Only the id-0 record, at offset 18, receives the
  // label index.
  uint32_t call = b.instruction(25, 3, {b.argument(1, EB().integer(5).bytes()), b.argument(0, EB().text("L1").bytes())});
  uint32_t by_variable = b.instruction(24, 4, {b.argument(0, EB().variable(1000).bytes())});
  // The extra 3 and 7 make bytes 2-3 nonzero, so clearing them shows.
  uint32_t call_unknown = b.instruction(25, 5, {b.argument(0, EB().text("nowhere").bytes(), 3, 7)});
  uint32_t call_variable = b.instruction(25, 6, {b.argument(0, EB().variable(1000).bytes(), 3, 7)});
  // A header cut to four bytes at the end stops the walk without an error.
  b.code().insert(b.code().end(), {24, 1, 0, 0});  // cut short: ends the walk
  ScriptImage& image = install(0, b);
  const uint8_t* code = image.code;
  uint32_t unresolved_length = load_u32(code + by_variable + 6 + 4);

  pre_resolve_labels(engine, 0);
  // A jump stores index + 0x10000000 in the record's length field.
  EXPECT_EQ(load_u32(code + jump + 6 + 4), 2u + 0x10000000u);
  EXPECT_EQ(load_u16(code + call + 6 + 2), 0x0001u);  // the id-1 record keeps its type and operator
  EXPECT_EQ(load_u16(code + call + 18 + 2), 1u);
  EXPECT_EQ(load_u32(code + by_variable + 6 + 4), unresolved_length);
  EXPECT_EQ(load_u16(code + call_unknown + 6 + 2), 0u);   // cleared, not found
  EXPECT_EQ(load_u16(code + call_variable + 6 + 2), 0u);  // cleared, needs a variable
  // The message instruction's operand, at 18 + 6, is untouched.
  EXPECT_EQ(load_u32(code + 18 + 6), 0x12345678u);
  EXPECT_FALSE(any_error());
  EXPECT_FALSE(engine.stop);
  EXPECT_FALSE(engine.expression.labels_only);  // normal evaluation again
  Bytes e = EB().variable(1000).bytes();
  std::string out;
  // Evaluating a variable as text works normally again after resolution.
  EXPECT_EQ(evaluate_text(engine, out, e.data(), e.size()), 2u);
}

TEST_F(LabelResolutionTest, IndexesBeyondTheCallCacheStayForRunTime) {
  // 65536 empty entries push "far" to index 65536.
  for (int i = 0; i < 0x10000; ++i) engine.scripts->labels.push_back(LabelEntry{});
  add_label("far", 0);  // index 65536
  CodeBuilder b;
  uint32_t call = b.instruction(25, 1, {b.argument(0, EB().text("far").bytes())});
  uint32_t jump = b.instruction(24, 2, {b.argument(0, EB().text("far").bytes())});
  ScriptImage& image = install(0, b);
  pre_resolve_labels(engine, 0);
  // The call's 16-bit field cannot hold 65536, so it stays 0 for lookup at run time, while the
  // jump's 32-bit length takes 0x10000 + 0x10000000.
  EXPECT_EQ(load_u16(image.code + call + 6 + 2), 0u);
  EXPECT_EQ(load_u32(image.code + jump + 6 + 4), 0x10000u + 0x10000000u);
}

TEST_F(LabelResolutionTest, ExpressionsOutsideTheAreaAreLeftAlone) {
  add_label("x", 0);
  CodeBuilder b;
  mbn::ArgumentRecord r = b.argument(0, EB().text("x").bytes());
  r.offset = 1000;  // beyond the expression area
  uint32_t jump = b.instruction(24, 1, {r});
  ScriptImage& image = install(0, b);
  pre_resolve_labels(engine, 0);
  // The length is unchanged, and nothing is reported.
  EXPECT_EQ(load_u32(image.code + jump + 6 + 4), r.length);
  EXPECT_FALSE(any_error());
}

}  // namespace
}  // namespace mv::test
