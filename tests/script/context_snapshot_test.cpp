// Context snapshots taken by real scripts: a worker thread stops at a wait inside nested blocks,
// counted loops and calls across two scripts; SYSTEM snapshots it, ends it and restores the
// snapshot into a fresh thread. The fresh thread must log exactly what the worker would have
// logged from that wait on, which a second run with the worker left alone shows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "assembler.h"
#include "host/engine.h"
#include "host/headless_runner.h"
#include "script/errors.h"
#include "script/variables.h"

namespace mv {
namespace {

// Variables in declaration order.
constexpr int kLog = 1000, kSnap = 1001, kSnapOfCopy = 1002;

const char kDeclarations[] = R"(
global text log = ""
global text snap = ""
global text snap_of_copy = ""
global int hits = 0
global int done = 0
global int w[64] = 0  // while counters by level
)";

// SYSTEM starts the worker and waits until it has reached its wait `stop_at` times. Restoring,
// it then moves the worker into the thread "copy"; either way the log starts afresh there.
std::string system_code(int stop_at, bool restore) {
  std::string s = "SYSTEM_START:\n"
                  "    thread_set name = \"w\", label = \"work\"\n"
                  "    while hits < " + std::to_string(stop_at) + "\n"
                  "        wait frames = 1\n"
                  "    end\n";
  if (restore)
    s += "    thread_query name = \"w\", result = snap, snapshot = 1\n"
         "    thread_end name = \"w\"\n"
         "    thread_set name = \"copy\", label = \"idle\", snapshot = snap\n"
         "    thread_query name = \"copy\", result = snap_of_copy, snapshot = 1\n";
  s += "    log = \"\"\n"
       "    while done == 0\n"
       "        wait frames = 1\n"
       "    end\n"
       "    end_engine\n"
       "idle:\n"  // never runs: the snapshot moves the new thread away from it
       "    log = log + \" idle\"\n"
       "    return\n";
  return s;
}

// One nesting level: 'i' an if block, 'w' a while block of `passes` passes, 'l' a counted loop of
// `passes` passes, 'c' a call into the other script.
struct Level {
  char kind;
  int passes = 1;
};

// "i w2 l3 c": one level a word, the letter and its pass count.
std::vector<Level> parse_levels(const std::string& levels_text) {
  std::vector<Level> out;
  for (size_t i = 0; i < levels_text.size(); ++i) {
    if (levels_text[i] == ' ') continue;
    Level l{levels_text[i]};
    if (i + 1 < levels_text.size() && levels_text[i + 1] >= '0' && levels_text[i + 1] <= '9') l.passes = levels_text[++i] - '0';
    out.push_back(l);
  }
  return out;
}

// Appends the code of levels `d` ... to `body` (in script `script`) and the subroutines it calls
// to `scripts`. The innermost code counts a hit, waits, and logs on both sides of the wait; each
// level logs what it sees on the way out: loop counters, while counters, call results.
void emit(const std::vector<Level>& levels, size_t d, int script, std::string& body,
          std::array<std::string, 2>& scripts) {
  auto line = [&](const std::string& text) { body += "    " + text + "\n"; };
  const std::string n = std::to_string(d);
  if (d == levels.size()) {
    line("hits += 1");
    line("log = log + \" W\" + str(hits)");
    line("wait frames = 1");
    line("log = log + \" A\" + str(hits)");
    return;
  }
  const Level& l = levels[d];
  const std::string passes = std::to_string(l.passes);
  switch (l.kind) {
    case 'i':
      line("if hits >= 0");
      emit(levels, d + 1, script, body, scripts);
      line("log = log + \" i" + n + "\"");
      line("end");
      break;
    case 'w':
      line("w[" + n + "] = 0");
      line("while w[" + n + "] < " + passes);
      line("w[" + n + "] += 1");
      emit(levels, d + 1, script, body, scripts);
      line("log = log + \" w" + n + ":\" + str(w[" + n + "])");
      line("end");
      break;
    case 'l':
      line("loop " + passes);
      emit(levels, d + 1, script, body, scripts);
      line("log = log + \" l" + n + ":\" + str(loop_count)");
      line("end");
      break;
    case 'c': {
      const int other = 1 - script;
      std::string sub = "f" + n + ":\n";
      emit(levels, d + 1, other, sub, scripts);
      sub += "    log = log + \" f" + n + "\"\n    return " + n + "\n";
      scripts[size_t(other)] += sub;
      line("call f" + n + "()");
      line("log = log + \" r" + n + ":\" + str(ret_int[1])");
      break;
    }
    default: ADD_FAILURE() << "unknown level " << l.kind;
  }
}

struct Outcome {
  RunOutcome outcome;
  std::string log, snap, snap_of_copy;
  std::vector<uint32_t> errors;
};

Outcome run_game(const std::array<std::string, 2>& scripts) {
  const char* project = "title \"t\"\nscript \"main.mvs\"\nscript \"lib.mvs\"\n";
  asmtool::AssembleResult a = asmtool::assemble(
      "p.mvp", {{"p.mvp", project}, {"main.mvs", kDeclarations + scripts[0]}, {"lib.mvs", scripts[1]}});
  EXPECT_TRUE(a.ok) << a.error << "\n" << scripts[0] << "\n" << scripts[1];
  VirtualClock clock{5000};
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  for (const auto& [name, bytes] : a.files) fs.add_file(name, bytes);
  HeadlessLimits limits;
  limits.frame_limit = 2000;
  Outcome r;
  r.outcome = run_headless(engine, limits);
  r.log = *read_text_element(engine, kLog, 0);
  r.snap = *read_text_element(engine, kSnap, 0);
  r.snap_of_copy = *read_text_element(engine, kSnapOfCopy, 0);
  r.errors = engine.error_report->numbers;
  return r;
}

// The worker's game: SYSTEM's code and the worker in script 0, subroutines in both scripts.
std::array<std::string, 2> game(const std::string& levels_text, int stop_at, bool restore) {
  std::array<std::string, 2> scripts;
  std::string work = "work:\n";
  emit(parse_levels(levels_text), 0, 0, work, scripts);
  work += "    done = 1\n    return\n";
  scripts[0] = system_code(stop_at, restore) + work + scripts[0];
  return scripts;
}

TEST(ContextSnapshot, RestoredThreadsRunOnAsTheOriginalWould) {
  struct Case {
    const char* levels;
    int stop_at;  // the hit of the wait at which the snapshot is taken
  };
  const Case cases[] = {
      {"", 1},
      {"i", 1},
      {"w2", 2},
      {"l3", 2},
      {"c", 1},
      {"i i c", 1},  // a call inside two blocks
      {"l2 c w2", 3},
      {"c i c l3", 2},
      {"l2 l3 l2", 7},  // a different counter at each level
      {"c l2 i c w2 l3 c", 5},
      {"i w1 i w1 i w1 i w1 i w1 i w1 i w1 i", 1},                  // 15 blocks
      {"l2 l1 l1 l2 l1 l1 l1 l1 l1 l1 l1 l1 l1 l3 l1", 8},          // 15 loops
      {"c c c c c c c c c c c c c c c", 1},                          // 15 calls
      {"i l1 c w1 l2 c i l1 c w1 l1 c i l1 c w1 l1 c i l2 c w1 l1 c i l1 c w1 l1 c i l3 c w1 l1 c "
       "i l1 c w1 l1 c i l1 c",
       7},  // 15 of each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("levels \"") + c.levels + "\"");
    Outcome original = run_game(game(c.levels, c.stop_at, false));
    Outcome restored = run_game(game(c.levels, c.stop_at, true));
    for (const Outcome* r : {&original, &restored}) {
      EXPECT_TRUE(r->errors.empty());
      EXPECT_EQ(r->outcome.end, RunEnd::command);
    }
    // The log starts right after the wait, and the worker ran to its end.
    EXPECT_EQ(original.log.rfind(" A" + std::to_string(c.stop_at), 0), 0u) << original.log;
    EXPECT_EQ(restored.log, original.log);
    // The restored thread writes the text it was restored from.
    EXPECT_FALSE(restored.snap.empty());
    EXPECT_EQ(restored.snap_of_copy, restored.snap);
  }
}

// The text of a thread waiting inside one block and one call, field by field.
TEST(ContextSnapshot, TextOfAThreadInsideOneBlockAndOneCall) {
  const std::array<std::string, 2> scripts = {
      "SYSTEM_START:\n"
      "    thread_set name = \"w\", label = \"work\"\n"
      "    while hits == 0\n"
      "        wait frames = 1\n"
      "    end\n"
      "    thread_query name = \"w\", result = snap, snapshot = 1\n"
      "    end_engine\n"
      "work:\n"
      "    if hits == 0\n"    // code position 150; its end 210
      "        call sub()\n"  // returns to 210
      "    end\n",
      "sub:\n"
      "    hits = 1\n"
      "    wait frames = 100\n"  // line 3, followed by position 48
      "    return\n"};
  Outcome r = run_game(scripts);
  ASSERT_TRUE(r.errors.empty());
  const std::string expected = std::string("\x01\x02\x03\x04\x05\x06\x07\x08") +
                               "ab"                                // one block:
                               "aa" "aaaaaajg" "aaaaaanc"          //   no loop open, from 150 to 210
                               "aa"                                // snapshot byte
                               "ab"                                // one call:
                               "ab" "aa" "aaaaaanc" "aaaaaaaa"     //   one block and no loop open, back to 210 in script 0
                               "aa"                                // no loop
                               "aa"                                // second snapshot byte
                               "aaaaaaad"                          // line 3
                               "aaaaaada"                          // position 48
                               "aaaaaaah" "lib.mvs";               // the script
  EXPECT_EQ(r.snap, expected);
}

}  // namespace
}  // namespace mv
