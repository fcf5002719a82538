#pragma once
// A fresh engine with a variable table, and helpers to put hand-built script images and
// variables into it.
#include <gtest/gtest.h>

#include <string>

#include "host/engine.h"
#include "mbnwriter/mbn_writer.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv::test {

using mbn::Bytes;
using mbn::CodeBuilder;
using mbn::ExpressionBuilder;

class ScriptFixture : public ::testing::Test {
 protected:
  static constexpr int kHighestVariable = 1099;

  ScriptFixture() { engine.variables.resize(kHighestVariable + 1); }

  // True when an error with this number was reported.
  bool reported(uint32_t number) const {
    for (uint32_t n : engine.error_report->numbers)
      if (n == number) return true;
    return false;
  }
  bool any_error() const { return !engine.error_report->numbers.empty(); }

  void declare_int(int number, int64_t value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.integer = value;
    ASSERT_EQ(declare_variable(engine, number, VariableType::integer, int(sizes.size()), sizes.begin(), v), 0);
  }
  void declare_real(int number, double value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.real = value;
    ASSERT_EQ(declare_variable(engine, number, VariableType::real, int(sizes.size()), sizes.begin(), v), 0);
  }
  void declare_text(int number, std::string_view value, std::initializer_list<int64_t> sizes = {}) {
    InitialValue v;
    v.text = value;
    ASSERT_EQ(declare_variable(engine, number, VariableType::text, int(sizes.size()), sizes.begin(), v), 0);
  }

  // Places code and expressions as the image of `script` (one buffer, as the loader keeps it).
  ScriptImage& install(int script, const CodeBuilder& b) {
    if (engine.scripts->images.size() <= size_t(script)) engine.scripts->images.resize(size_t(script) + 1);
    ScriptImage& image = engine.scripts->images[size_t(script)];
    image.buffer = b.code();
    image.buffer.insert(image.buffer.end(), b.expressions().begin(), b.expressions().end());
    image.loaded = true;
    image.code_size = int32_t(b.code().size());
    image.expression_size = int32_t(b.expressions().size());
    image.code = image.buffer.data();
    image.expressions = image.buffer.data() + b.code().size();
    image.generation = ++engine.scripts->image_loads;  // a new load: decoded forms start afresh
    return image;
  }

  // A context node under `parent` pointing at the start of `script`.
  ScriptContext* add_context(NamedNode* parent, const std::string& name, int64_t key, int script = 0) {
    auto node = std::make_unique<NamedNode>();
    node->set_name(name);
    NamedNode* raw = node.release();
    insert_child(parent, raw, key);
    ScriptContext* ctx = create_script_context(raw);
    if (size_t(script) < engine.scripts->images.size()) {
      ctx->code = engine.scripts->images[size_t(script)].code;
      ctx->expressions = engine.scripts->images[size_t(script)].expressions;
    }
    ctx->script = uint16_t(script);
    return ctx;
  }

  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
};

}  // namespace mv::test
