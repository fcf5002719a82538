#pragma once
// A compiled program run through a fresh engine: scripts lowered with `Lowering`, written as
// a whole compiled set (command table, script list, images, labels) into a memory file
// system, loaded with the engine's loaders and run pass by pass on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/command_registry.h"
#include "host/engine.h"
#include "lowering.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "support/script_set_fixture.h"

namespace mv::test {

class CompiledProgram {
 public:
  static constexpr int kScripts = 3;
  static constexpr int kHighestVariable = 1099;
  // Variable 1000 is the trace text that `mark` appends to.
  static constexpr uint16_t kTrace = 1000;

  CompiledProgram() {
    for (int s = 0; s < kScripts; ++s) scripts_.push_back(std::make_unique<Lowering>(code_[s], s));
    desc.commands = script_command_table();
    desc.header.highest_variable = kHighestVariable;
    for (int s = 0; s < kScripts; ++s) desc.scripts.push_back({s, "script" + std::to_string(s) + ".txt"});
  }

  Lowering& script(int s = 0) { return *scripts_[size_t(s)]; }

  // Appends a constant text, or a variable's value as text, to the trace.
  void mark(Lowering& l, const std::string& text) {
    l.assign(mbn::ExpressionBuilder().variable(kTrace).bytes(), 1, Lowering::text(text));
  }
  // Type 4 prints reals ("%f"), type 1 integers.
  void mark_value(Lowering& l, const mbn::Bytes& number_expression, uint8_t type = 1) {
    mbn::Bytes e = number_expression;
    e.insert(e.end(), {uint8_t('s'), 0, 0});
    l.assign(mbn::ExpressionBuilder().variable(kTrace).bytes(), 1, e, type);
  }
  void end(Lowering& l) { l.instruction(op::end_engine, {}); }
  void pause(Lowering& l, int frames = 1) {
    l.instruction(op::wait, {l.code().argument(0, Lowering::integer(frames))});
  }

  // Writes and loads the set and points a context at the start of script 0. Script images of
  // scripts without code are left out of the set (loading them fails).
  ScriptContext* load(const std::string& context = "SYSTEM", bool is_system = true) {
    for (int s = 0; s < kScripts; ++s) {
      if (!code_[s].code().empty() && !desc.images.count(s)) desc.images[s] = {code_[s].code(), code_[s].expressions()};
      for (const mbn::LabelDesc& d : script(s).labels()) desc.labels.push_back(d);
    }
    install(fs, desc);
    EXPECT_EQ(load_command_table(engine), 0);
    EXPECT_EQ(load_script_header(engine), 0);
    EXPECT_EQ(load_script_list(engine), 0);
    EXPECT_EQ(load_label_table(engine), 0);
    register_all_commands(engine);
    declare_system_values();
    EXPECT_EQ(load_script_image(engine, 0), 1);
    declare_text(kTrace, "");
    return add_context(context, 1, is_system);
  }

  ScriptContext* add_context(const std::string& name, int64_t key, bool is_system = false, uint32_t position = 0) {
    NamedNode* node = create_node(engine, engine.trees.script.get(), ":" + name, NodeKind::leaf, key);
    EXPECT_NE(node, nullptr);
    ScriptContext* ctx = create_script_context(node);
    ctx->is_system = is_system ? 1 : 0;
    ctx->code = engine.scripts->images[0].code;
    ctx->expressions = engine.scripts->images[0].expressions;
    ctx->position = position;
    return ctx;
  }

  // One pass over the script tree.
  void pass() {
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
  }
  // Passes until the engine stops (at most `limit`).
  void run(int limit = 100) {
    for (int i = 0; i < limit && !engine.stop; ++i) pass();
  }

  std::string trace() {
    const std::string* t = read_text_element(engine, kTrace, 0);
    return t ? *t : std::string("<none>");
  }
  bool reported(uint32_t number) const {
    for (uint32_t n : engine.error_report->numbers)
      if (n == number) return true;
    return false;
  }
  const std::vector<uint32_t>& errors() const { return engine.error_report->numbers; }

  void declare_int(int number, int64_t value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.integer = value;
    EXPECT_EQ(declare_variable(engine, number, VariableType::integer, int(sizes.size()), sizes.begin(), v), 0);
  }
  void declare_real(int number, double value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.real = value;
    EXPECT_EQ(declare_variable(engine, number, VariableType::real, int(sizes.size()), sizes.begin(), v), 0);
  }
  void declare_text(int number, std::string_view value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.text = value;
    EXPECT_EQ(declare_variable(engine, number, VariableType::text, int(sizes.size()), sizes.begin(), v), 0);
  }

  mbn::ScriptSetDesc desc;
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};

 private:
  // The system values the tests read, typed as the compiler's declaration file types them.
  void declare_system_values() {
    declare_int(1, 0, {2});
    declare_real(10, 0);
    declare_int(32, 0);
    declare_int(34, 0, {9});
    declare_real(35, 0, {9});
    declare_text(36, "", {9});
    declare_int(38, 0, {9});
    declare_real(39, 0, {9});
    declare_text(40, "", {9});
    declare_text(58, "");
    declare_text(61, "");
    declare_int(62, 0);
    declare_text(64, "");
    declare_int(78, 0, {256});
    declare_int(79, 0);
    for (int n = 81; n <= 209; ++n) declare_int(n, 0);
  }

  mbn::CodeBuilder code_[kScripts];
  std::vector<std::unique_ptr<Lowering>> scripts_;
};

}  // namespace mv::test
