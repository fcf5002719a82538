// Decoded instruction forms stand in for their commands without changing anything a script or
// the host can see: each program runs twice, with forms and with every instruction fetched and
// decoded afresh, and must leave the same variables, errors, error line and frame count.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/headless_runner.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {
namespace {

const char kDeclarations[] = R"(
global int a = 3
global int b = 4
global int c = 5
global int i = 0
global int j = 0
global int x = 0
global int y = 0
global real r = 1.5
global text t = "12"
global int arr[3] = 0
global int $1500 = 7
)";

struct Program {
  const char* name;
  const char* body;  // the code after SYSTEM_START
};

const Program kPrograms[] = {
    {"counting_loop", R"(
    while i < 100
        x = x + i * 2
        i = i + 1
    end
    end_engine
)"},
    {"shapes_and_comparisons", R"(
    while i < 12
        x += a
        x -= 2 - b
        x = x * 3 % 1000
        y = (a + b) * (c - i)
        y += a - (b - c)
        y = y + x - 7
        if i == 3
            y += 1
        elif 4 < i
            y += 10
        elif i != 1
            y += 100
        else
            y -= 1000
        end
        if i >= 9
            if i <= 10
                x = x + 1
            end
        end
        if i > 5
            x = -x
        end
        i = i + 1
    end
    if 7
        a = 0
    end
    if 0
        a = 1
    end
    end_engine
)"},
    {"nested_break_and_continue", R"(
    while i < 6
        i += 1
        j = 0
        while 1
            j += 1
            if j > i
                break
            end
            if j == 2
                continue
            end
            if i == 5
                break 2
            end
            x = x * 10 + j
        end
        y = y + j
        if i == 3
            continue
        end
        y = y * 2
    end
    end_engine
)"},
    {"operators_wrap_and_divide_by_zero", R"(
    x = 0x7FFFFFFFFFFFFFFF
    x += 1
    y = x
    y /= -1
    a /= 0
    b %= 0
    c %= -1
    i = 12
    i &= 10
    j = 12
    j |= 3
    arr[0] = 6
    x ^= 0x0F
    end_engine
)"},
    {"targets_and_values_without_forms", R"(
    while i < 3
        r = r + i
        t = t + "a"
        arr[i] = i * i
        x = r
        y = `t
        x = x + $1500
        i = i + 1
    end
    end_engine
)"},
    {"variable_redeclared_inside_the_loop", R"(
    while i < 4
        x = x + $1500
        if i == 1
            var real $1500 = 2.5
        end
        i = i + 1
    end
    end_engine
)"},
    {"value_reads_a_variable_beyond_the_table", R"(
    while i < 3
        i = i + 1
        x = {H:1003 H:9000 +}
    end
    end_engine
)"},
    {"continue_beyond_the_open_blocks", R"(
    while i < 3
        i = i + 1
        block_continue levels = 5
    end
    end_engine
)"},
    {"too_many_open_blocks", R"(
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    block_begin condition = 1
    end_engine
)"},
    {"counted_loops", R"(
    loop 5
        x = x + 1
        loop 3
            y = y + x
            if y > 40
                break
            end
        end
        loop 0
            a = 100
        end
    end
    loop
        i = i + 1
        if i == 7
            break
        end
    end
    loop 4
        j = j + 1
        if j == 2
            continue
        end
        c = c * 2
    end
    end_engine
)"},
    {"loop_end_without_a_loop", R"(
    x = 1
    loop_end
    x = 2
    end_engine
)"},
    {"block_end_outside_a_block", R"(
    x = 1
    block_end
    x = 2
    end_engine
)"},
    {"else_outside_a_block", R"(
    x = 1
    block_else_if
    x = 2
    end_engine
)"},
    {"branch_to_the_highest_position", R"(
    x = 1
    block_begin condition = 0, next => 4294967295
    x = 2
    end_engine
)"},
    {"yields_between_frames", R"(
    while i < 5
        i = i + 1
        x = x + i
        wait frames = 1
    end
    end_engine
)"},
};

struct Outcome {
  std::string variables;
  std::vector<uint32_t> errors;
  int32_t error_line = 0;
  uint64_t frames = 0;
  size_t forms = 0;
};

// Debug mode runs forms one at a time (the corner exit is sampled after each instruction).
Outcome run(const Program& p, bool use_forms, bool debug = false) {
  // The body follows the SYSTEM_START label, and the project file adds "debug 1" only in debug
  // mode.
  std::string source = std::string(kDeclarations) + "SYSTEM_START:\n" + p.body;
  std::string project = std::string("title \"t\"\n") + (debug ? "debug 1\n" : "") + "script \"s.mvs\"\n";
  asmtool::AssembleResult a = asmtool::assemble("p.mvp", {{"p.mvp", project}, {"s.mvs", source}});
  EXPECT_TRUE(a.ok) << a.error;
  VirtualClock clock{5000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  // The assembled files go into an in-memory file system that the engine loads from.
  for (const auto& [name, bytes] : a.files) fs.add_file(name, bytes);
  engine.interpreter.use_forms = use_forms;
  HeadlessLimits limits;
  // Twenty frames bound every program, including the one that waits a frame per loop pass.
  limits.frame_limit = 20;
  RunOutcome out = run_headless(engine, limits);
  Outcome o;
  // Variables are captured as JSON text, so whole states compare as a single string.
  o.variables = variables_json(engine, out);
  o.errors = engine.error_report->numbers;
  o.error_line = engine.error_report->line;
  o.frames = out.frames;
  // Counts decoded forms across all images; a run without forms must leave zero.
  for (const ImageForms& f : engine.instruction_forms) o.forms += f.forms.size();
  return o;
}

TEST(InstructionForms, ProgramsRunAsWithoutForms) {
  for (bool debug : {false, true}) {
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(p.name) + (debug ? " (debug mode)" : ""));
      // Each run builds its own engine, clock and file system, so the two runs share no state.
      Outcome with = run(p, true, debug), without = run(p, false, debug);
      EXPECT_EQ(with.variables, without.variables);
      EXPECT_EQ(with.errors, without.errors);
      EXPECT_EQ(with.error_line, without.error_line);
      EXPECT_EQ(with.frames, without.frames);
      EXPECT_GT(with.forms, 0u);  // the program did run through forms
      EXPECT_EQ(without.forms, 0u);
    }
  }
}

// The programs above that must fail do fail, so the comparison covers the reports too.
TEST(InstructionForms, FailingProgramsReportWhatTheCommandsReport) {
  // The expected first error number for each program name. A program missing from the map must
  // report nothing.
  const std::map<std::string, uint32_t> expected = {
      {"value_reads_a_variable_beyond_the_table", 108010},
      {"continue_beyond_the_open_blocks", 101300},
      {"too_many_open_blocks", 101600},
      {"loop_end_without_a_loop", 108120},
      {"block_end_outside_a_block", 101300},
      {"else_outside_a_block", 101300},
      {"branch_to_the_highest_position", 900050},
  };
  for (const Program& p : kPrograms) {
    auto e = expected.find(p.name);
    Outcome o = run(p, true);
    if (e == expected.end()) {
      EXPECT_TRUE(o.errors.empty()) << p.name;
    } else {
      // ASSERT ends the test rather than reading errors[0] from an empty list.
      ASSERT_FALSE(o.errors.empty()) << p.name;
      EXPECT_EQ(o.errors[0], e->second) << p.name;
    }
  }
}

// A handler registered after the forms were made replaces them: the new command runs.
int g_replaced_runs = 0;
// The replacement handler counts its runs and moves the position past the instruction's argument
// records, 12 bytes each, without assigning anything.
int8_t counting_assign(Engine& engine) {
  ++g_replaced_runs;
  engine.current_context->position += 12u * engine.interpreter.argument_count;
  return 0;
}

TEST(InstructionForms, FollowTheHandlerTable) {
  const char* source = R"(
global int i = 0
SYSTEM_START:
    while 1
        i = i + 1
        wait frames = 1
    end
)";
  asmtool::AssembleResult a =
      asmtool::assemble("p.mvp", {{"p.mvp", "title \"t\"\nscript \"s.mvs\"\n"}, {"s.mvs", source}});
  ASSERT_TRUE(a.ok) << a.error;
  VirtualClock clock{5000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  for (const auto& [name, bytes] : a.files) fs.add_file(name, bytes);
  g_replaced_runs = 0;
  HeadlessLimits limits;
  // Three frames with a one-frame wait each run the loop three times, so i is 3.
  limits.frame_limit = 3;
  run_headless(engine, limits);
  // Variable 1000 is i, the only global this source declares.
  const int64_t before = read_integer_element(engine, 1000, 0);
  EXPECT_EQ(before, 3);
  // Opcode 35 is replaced after the forms exist. The two frames run the new handler, so i stays at
  // 3 and the handler counts two runs.
  register_command(engine, 35, counting_assign);
  for (int k = 0; k < 2; ++k) run_frame(engine);
  EXPECT_EQ(read_integer_element(engine, 1000, 0), before);  // no longer assigned
  EXPECT_EQ(g_replaced_runs, 2);
}

}  // namespace
}  // namespace mv
