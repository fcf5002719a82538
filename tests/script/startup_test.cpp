/*
 * Exercises script start-up: building the script tree with SYSTEM and the default group, filling
 * the command tables, and start_scripts loading a hand-built script set from an in-memory file
 * system and pointing SYSTEM at its entry label. Each test builds its own Harness, so the clock,
 * dialogs, files and engine start fresh. create_script_tree has to run before start_scripts;
 * without the tree, start_scripts returns -1 and reports nothing. The failure table ties each
 * spoiled file or description to the error number it must raise.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/command_registry.h"
#include "host/engine.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/startup.h"
#include "script/thread_commands.h"
#include "support/script_set_fixture.h"

namespace mv {
namespace {

// The engine is built from pointers to the three members above it, and members are initialised in
// declaration order, so it has to stay last.
struct Harness {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};

  bool reported(uint32_t n) const {
    for (uint32_t r : engine.error_report->numbers)
      if (r == n) return true;
    return false;
  }
  // Looks SYSTEM up by name directly under the script root and returns its context.
  ScriptContext* system() { return script_context_of(find_node(engine, engine.trees.script.get(), "SYSTEM", 0)); }
};

TEST(ScriptStartup, TreeHasTheDefaultGroupAndSystemRunsAfterIt) {
  Harness h;
  // A stale base is set first, to show that building the tree clears it.
  h.engine.trees.script_base = "old";
  create_script_tree(h.engine);
  NamedNode* root = h.engine.trees.script.get();
  ASSERT_EQ(root->child_count, 2);
  ASSERT_NE(script_context_of(root), nullptr);
  EXPECT_EQ(h.engine.trees.script_base, "");
  // Passes visit children from last to first: the group, then SYSTEM.
  NamedNode* system = root->first_child;
  // Both children carry key 100, so list order alone decides that the group is visited before
  // SYSTEM.
  NamedNode* group = root->last_child;
  EXPECT_EQ(system->name, "SYSTEM");
  EXPECT_FALSE(system->is_group());
  EXPECT_EQ(system->order_key, 100);
  EXPECT_EQ(script_context_of(system)->is_system, 1);
  EXPECT_TRUE(group->is_group());
  EXPECT_EQ(group->name, "");
  EXPECT_EQ(group->order_key, 100);
  ScriptContext* gc = script_context_of(group);
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->run_flag_a, 1);
  EXPECT_EQ(gc->is_system, 0);
}

TEST(ScriptStartup, TablesAreFilledOnceWithTheThreadCommands) {
  Harness h;
  init_script_tables(h.engine);
  EXPECT_EQ(h.engine.interpreter.handlers[kThreadSetCommand], thread_set);
  EXPECT_EQ(h.engine.interpreter.handlers[kThreadEndCommand], thread_end);
  EXPECT_EQ(h.engine.interpreter.handlers[kThreadQueryCommand], thread_query);
  // A second call keeps what the engine bound since.
  register_command(h.engine, kThreadSetCommand, nullptr);
  init_script_tables(h.engine);
  EXPECT_EQ(h.engine.interpreter.handlers[kThreadSetCommand], unknown_command);
}

TEST(ScriptStartup, SystemStartsAtTheEntryLabelInAnyScript) {
  Harness h;
  mbn::ScriptSetDesc desc = test::small_script_set();
  mbn::CodeBuilder sub;
  sub.instruction(1, 1, {});
  sub.instruction(1, 2, {});
  // Each instruction with no arguments takes 6 bytes (opcode, count, 32-bit value), so position 6
  // is the start of the second one.
  desc.images[1] = {sub.code(), sub.expressions()};
  // Label fields in the order the checks read them: name, position 6, script 1, block depth 2,
  // loop depth 1; OTHER shows that only the entry name is looked for.
  desc.labels = {{"SYSTEM_START", 6, 1, 2, 1, {}}, {"OTHER", 0, 0, 0, 0, {}}};
  test::install(h.fs, desc);
  create_script_tree(h.engine);
  ASSERT_EQ(start_scripts(h.engine), 0);
  EXPECT_TRUE(h.engine.error_report->numbers.empty());
  ScriptContext* ctx = h.system();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->script, 1);
  EXPECT_EQ(ctx->position, 6u);
  EXPECT_EQ(ctx->block_depth, 2);
  EXPECT_EQ(ctx->loop_depth, 1);
  EXPECT_EQ(ctx->code, h.engine.scripts->images[1].code);
  EXPECT_EQ(ctx->expressions, h.engine.scripts->images[1].expressions);
  // Only the entry script is read; the others wait until a thread needs them.
  EXPECT_FALSE(h.engine.scripts->images[0].loaded);
  // The open count shows that script 0's file was never opened, not merely left unmarked.
  EXPECT_EQ(h.fs.open_count("mvbin\\mvt00000.mbn"), 0);
  // The global declaration is applied; the per-script one of script 1 with its image.
  EXPECT_EQ(h.engine.variables[1000].type, VariableType::integer);
  EXPECT_EQ(h.engine.variables[1001].type, VariableType::text);
}

TEST(ScriptStartup, FailuresEndTheStartUpAtTheirStep) {
  struct Case {
    const char* what;
    std::function<void(mbn::ScriptSetDesc&)> spoil_description;
    std::function<void(MemoryFileSystem&)> spoil_files;
    int result;
    uint32_t reported;  // 0: nothing
  };
  // Each case spoils either the description before it is written or a file after it; every case
  // expects start-up to return 1, report its number and stop the engine.
  const Case cases[] = {
      {"no error texts", nullptr, [](MemoryFileSystem& fs) { fs.remove_file("mvbin\\mve.mbn"); }, 1, 104060},
      {"header version 288", [](mbn::ScriptSetDesc& d) { d.header.version = 288; }, nullptr, 1, 105000},
      {"no script list", nullptr, [](MemoryFileSystem& fs) { fs.remove_file("mvbin\\mvt_list.mbn"); }, 1, 104060},
      {"no declarations", nullptr, [](MemoryFileSystem& fs) { fs.remove_file("mvbin\\mvv.mbn"); }, 1, 104060},
      {"label table cut short",
       nullptr, [](MemoryFileSystem& fs) {
         mbn::Bytes b = *fs.find("mvbin\\mvl.mbn");
         // Dropping three bytes leaves a partial record, which gives the read error 104010 rather
         // than the missing-file error 104060.
         b.resize(b.size() - 3);
         fs.add_file("mvbin\\mvl.mbn", b);
       },
       1, 104010},
      {"no entry label", [](mbn::ScriptSetDesc& d) { d.labels = {{"START", 0, 0, 0, 0, {}}}; }, nullptr, 1, 108180},
      {"entry script image missing", nullptr, [](MemoryFileSystem& fs) { fs.remove_file("mvbin\\mvt00000.mbn"); }, 1, 104060},
      {"entry label in no listed script", [](mbn::ScriptSetDesc& d) { d.labels = {{"SYSTEM_START", 0, 7, 0, 0, {}}}; }, nullptr, 1,
       104060},
      {"entry label block depth 16", [](mbn::ScriptSetDesc& d) { d.labels = {{"SYSTEM_START", 0, 0, 16, 0, {}}}; }, nullptr, 1,
       104010},
      {"entry label loop depth 200", [](mbn::ScriptSetDesc& d) { d.labels = {{"SYSTEM_START", 0, 0, 0, 200, {}}}; }, nullptr, 1,
       104010},
      {"entry label beyond the code", [](mbn::ScriptSetDesc& d) { d.labels = {{"SYSTEM_START", 100000, 0, 0, 0, {}}}; }, nullptr, 1,
       104010},
  };
  // Block depth 16, loop depth 200 and position 100000 all give the same error as the cut-short
  // label table, so the entry label's fields are checked against limits and against the code size.
  // Whichever step fails, SYSTEM must keep a null code pointer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    mbn::ScriptSetDesc desc = test::small_script_set();
    if (c.spoil_description) c.spoil_description(desc);
    test::install(h.fs, desc);
    if (c.spoil_files) c.spoil_files(h.fs);
    create_script_tree(h.engine);
    EXPECT_EQ(start_scripts(h.engine), c.result);
    EXPECT_TRUE(h.reported(c.reported));
    EXPECT_TRUE(h.engine.stop);
    ScriptContext* ctx = h.system();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->code, nullptr) << "SYSTEM must not be left pointing anywhere";
  }
}

// A bad header version stops after the command table is loaded and before the script list, which
// fixes the order of these two steps.
TEST(ScriptStartup, HeaderVersionStopsAfterTheCommandTable) {
  Harness h;
  mbn::ScriptSetDesc desc = test::small_script_set();
  desc.header.version = 288;
  test::install(h.fs, desc);
  create_script_tree(h.engine);
  EXPECT_EQ(start_scripts(h.engine), 1);
  EXPECT_TRUE(h.engine.scripts->commands_loaded);
  EXPECT_FALSE(h.engine.scripts->list_loaded);
}

TEST(ScriptStartup, EntryLabelNameIsInTheReport) {
  Harness h;
  mbn::ScriptSetDesc desc = test::small_script_set();
  desc.labels = {{"START", 0, 0, 0, 0, {}}};
  // Supplies a message text with %s for the entry-label error, so the report has a place to put
  // the label name.
  desc.error_texts.push_back({108180, "no label %s"});
  test::install(h.fs, desc);
  create_script_tree(h.engine);
  EXPECT_EQ(start_scripts(h.engine), 1);
  ASSERT_EQ(h.dialogs.errors().size(), 1u);
  // Exactly one dialog is shown, and the name of the label it looked for is filled into its text.
  EXPECT_NE(h.dialogs.errors()[0].find("SYSTEM_START"), std::string::npos) << h.dialogs.errors()[0];
}

TEST(ScriptStartup, WithoutTheSystemContextTheResultIsMinusOne) {
  Harness h;
  test::install(h.fs, test::small_script_set());
  // The tree was never created, so there is no SYSTEM context: the result is -1 and nothing is
  // reported.
  EXPECT_EQ(start_scripts(h.engine), -1);
  EXPECT_TRUE(h.engine.error_report->numbers.empty());
}

}  // namespace
}  // namespace mv
