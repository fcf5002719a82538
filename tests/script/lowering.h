#pragma once
// Lowers structured script statements into engine instructions the way the compiler does:
// if/else-if/else chains and while loops on the block stack, counted loops, labels, jumps,
// calls and returns, declarations and assignments. Forward jump targets (code positions in
// bytes 4-7 of flow records) are patched when the statement closes. The lowering also keeps
// the block and loop depths, which labels record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mbnwriter/mbn_writer.h"
#include "script/compiled_set.h"

namespace mv::test {

namespace op {
enum : uint8_t {
  else_if = 7,
  end_engine = 8,
  set_key_names = 9,
  evaluate_only = 10,
  declare_real = 16,
  jump = 24,
  call = 25,
  block_begin = 26,
  block_exit = 27,
  block_break = 28,
  block_continue = 29,
  block_end = 30,
  declare_integer = 32,
  no_operation = 33,
  label_exists = 34,
  assign = 35,
  loop_begin = 37,
  loop_break = 38,
  loop_continue = 39,
  loop_end = 40,
  return_call = 54,
  skip_arguments = 57,
  declare_text = 68,
  variable_info = 78,
  wait = 80,
};
}  // namespace op

// Evaluation classes used by the compiler's command table.
inline constexpr uint8_t kNumber = 0, kText = 1, kDeferred = 2, kRaw = 3;

// The command table the compiler pairs with these lowerings: 91 commands; those of flow
// control and variables declare their arguments, the others are placeholders.
inline mbn::CommandTableDesc script_command_table() {
  mbn::CommandTableDesc t;
  t.commands.resize(91);
  for (int i = 0; i < 91; ++i) t.commands[size_t(i)].name = "command" + std::to_string(i);
  auto set = [&](int n, std::string name, std::vector<mbn::ArgumentDesc> args) {
    t.commands[size_t(n)] = {std::move(name), std::move(args)};
  };
  auto numbered = [](int count, uint8_t cls, const std::string& prefix) {
    std::vector<mbn::ArgumentDesc> a;
    for (int i = 0; i < count; ++i) a.push_back({prefix + std::to_string(i), cls, 0});
    return a;
  };
  set(op::else_if, "else_if", {{"condition", kRaw, 0}, {"next", kRaw, 0}, {"end", kRaw, 0}});
  set(op::end_engine, "end", {{"restart", kNumber, 0}});
  std::vector<mbn::ArgumentDesc> keys = {{"unused0", kRaw, 0}, {"unused1", kRaw, 0}};
  for (int j = 0; j <= 90; ++j) keys.push_back({"key" + std::to_string(j), kNumber, 0});
  set(op::set_key_names, "key_names", keys);
  set(op::evaluate_only, "evaluate", {{"a", kNumber, 1}, {"b", kText, 0}});
  set(op::declare_real, "real", {{"name", kRaw, 0}, {"value", kRaw, 0}});
  set(op::declare_integer, "int", {{"name", kRaw, 0}, {"value", kRaw, 0}});
  set(op::declare_text, "str", {{"name", kRaw, 0}, {"value", kRaw, 0}});
  set(op::jump, "goto", {{"label", kRaw, 0}});
  // call: 0 label, 1 ... 8 integers, 9 ... 16 reals, 17 ... 24 texts.
  std::vector<mbn::ArgumentDesc> call = {{"label", kText, 0}};
  for (auto& a : numbered(8, kNumber, "i")) call.push_back(a);
  for (auto& a : numbered(8, kDeferred, "r")) call.push_back(a);
  for (auto& a : numbered(8, kText, "s")) call.push_back(a);
  set(op::call, "gosub", call);
  // return: 0 ... 7 integers, 8 ... 15 reals, 16 ... 23 texts.
  std::vector<mbn::ArgumentDesc> ret;
  for (auto& a : numbered(8, kNumber, "i")) ret.push_back(a);
  for (auto& a : numbered(8, kDeferred, "r")) ret.push_back(a);
  for (auto& a : numbered(8, kText, "s")) ret.push_back(a);
  set(op::return_call, "return", ret);
  set(op::block_begin, "if", {{"condition", kRaw, 0}, {"next", kRaw, 0}, {"end", kRaw, 0}});
  set(op::block_exit, "exit", {});
  set(op::block_break, "break", {{"levels", kNumber, 0}});
  set(op::block_continue, "continue", {{"levels", kNumber, 0}});
  set(op::block_end, "endif", {});
  set(op::label_exists, "label_exists", {{"name", kText, 0}, {"result", kNumber, 0}, {"test", kNumber, 0}});
  set(op::assign, "let", {{"target", kRaw, 0}, {"value", kRaw, 0}});
  set(op::loop_begin, "for", {{"count", kNumber, 0}, {"end", kRaw, 0}});
  set(op::loop_break, "for_break", {{"levels", kNumber, 0}});
  set(op::loop_continue, "for_continue", {{"levels", kNumber, 0}});
  set(op::loop_end, "next", {});
  set(op::variable_info, "varinfo",
      {{"variable", kNumber, 0}, {"result", kNumber, 0}, {"type", kRaw, 0}, {"char_width", kRaw, 0},
       {"dims", kRaw, 0}, {"dim1", kRaw, 0}, {"dim2", kRaw, 0}, {"dim3", kRaw, 0}, {"dim4", kRaw, 0},
       {"dim5", kRaw, 0}, {"dim6", kRaw, 0}, {"dim7", kRaw, 0}, {"dim8", kRaw, 0}, {"chars", kRaw, 0}});
  set(op::wait, "wait", {{"frames", kNumber, 0}, {"ms", kNumber, 0}});
  return t;
}

// The same table as the engine keeps it after loading the command file.
inline std::vector<CommandInfo> command_infos(const mbn::CommandTableDesc& t) {
  std::vector<CommandInfo> out;
  for (const mbn::CommandDesc& c : t.commands) {
    CommandInfo info;
    info.name = c.name;
    for (const mbn::ArgumentDesc& a : c.arguments) {
      info.argument_names.push_back(a.name);
      info.evaluation_classes.push_back(a.evaluation_class);
      info.range_classes.push_back(a.range_class);
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Values passed to a call or a return: integer, real or text, by position 1 ... 8.
struct CallValue {
  enum Kind { integer, real, text } kind;
  mbn::Bytes expression;
  uint8_t type = 1;
};
inline CallValue int_value(const mbn::Bytes& e) { return {CallValue::integer, e, 1}; }
inline CallValue real_value(const mbn::Bytes& e) { return {CallValue::real, e, 4}; }
inline CallValue text_value(const mbn::Bytes& e) { return {CallValue::text, e, 1}; }

class Lowering {
 public:
  Lowering(mbn::CodeBuilder& code, int script = 0) : b_(code), script_(script) {}

  mbn::CodeBuilder& code() { return b_; }
  int block_depth() const { return block_depth_; }
  int loop_depth() const { return loop_depth_; }
  const std::vector<mbn::LabelDesc>& labels() const { return labels_; }

  // A label at the next instruction, with the depths the compiler knows there.
  void label(const std::string& name) {
    labels_.push_back({name, b_.position(), uint16_t(script_), uint8_t(block_depth_), uint8_t(loop_depth_), {}});
  }

  // ---- if / else if / else ----
  void if_(const mbn::Bytes& condition, uint8_t type = 1) {
    Open o;
    o.head = b_.instruction(op::block_begin, line(), {b_.argument(0, condition, type), target(1), target(2)});
    o.next = {o.head, 1};
    o.ends.push_back({o.head, 2});
    open_.push_back(o);
    ++block_depth_;
  }
  void else_if(const mbn::Bytes& condition, uint8_t type = 1) {
    Open& o = top();
    b_.instruction(op::block_exit, line(), {});
    uint32_t at = b_.instruction(op::else_if, line(), {b_.argument(0, condition, type), target(1), target(2)});
    b_.patch_argument_length(o.next.first, o.next.second, at);
    o.next = {at, 1};
    o.ends.push_back({at, 2});
  }
  void else_() {
    Open& o = top();
    b_.instruction(op::block_exit, line(), {});
    uint32_t at = b_.instruction(op::else_if, line(), {});
    b_.patch_argument_length(o.next.first, o.next.second, at);
    o.next = {0, -1};
  }
  void end_if() { close_block(); }

  // ---- while: the condition is tested again at each pass by block_continue ----
  void while_(const mbn::Bytes& condition, uint8_t type = 1) {
    Open o;
    o.head = b_.instruction(op::block_begin, line(), {b_.argument(0, condition, type), target(1), target(2)});
    o.next = {0, -1};
    o.ends.push_back({o.head, 2});
    open_.push_back(o);
    ++block_depth_;
  }
  void end_while() {
    block_continue(1);
    close_block();
  }
  void block_break(int levels) { b_.instruction(op::block_break, line(), {number(0, levels)}); }
  void block_continue(int levels) { b_.instruction(op::block_continue, line(), {number(0, levels)}); }

  // ---- counted loop ----
  void loop(const mbn::Bytes& count, uint8_t type = 1) {
    uint32_t at = b_.instruction(op::loop_begin, line(), {b_.argument(0, count, type), target(1)});
    loops_.push_back(at);
    ++loop_depth_;
  }
  void end_loop() {
    uint32_t at = b_.instruction(op::loop_end, line(), {});
    b_.patch_argument_length(loops_.back(), 1, at);
    loops_.pop_back();
    --loop_depth_;
  }
  void loop_break(int levels) { b_.instruction(op::loop_break, line(), {number(0, levels)}); }
  void loop_continue(int levels) { b_.instruction(op::loop_continue, line(), {number(0, levels)}); }

  // ---- labels and subroutines ----
  void jump(const mbn::Bytes& name) { b_.instruction(op::jump, line(), {b_.argument(0, name)}); }
  void jump(const std::string& name) { jump(text(name)); }
  void call(const std::string& name, const std::vector<CallValue>& values = {}) {
    std::vector<mbn::ArgumentRecord> records = {b_.argument(0, text(name))};
    add_values(records, values, 1);
    b_.instruction(op::call, line(), records);
  }
  void return_(const std::vector<CallValue>& values = {}) {
    std::vector<mbn::ArgumentRecord> records;
    add_values(records, values, 0);
    b_.instruction(op::return_call, line(), records);
  }

  // ---- variables ----
  // `name` names the variable; sizes are its array indexes.
  void declare(uint8_t command, uint16_t variable, const std::vector<int64_t>& sizes, const mbn::Bytes& value,
               uint8_t value_type = 1) {
    mbn::ExpressionBuilder e;
    if (sizes.empty()) {
      e.variable(variable);
    } else {
      e.array_open(variable);
      for (size_t i = 0; i < sizes.size(); ++i) {
        if (i) e.op(',');
        e.integer(sizes[i]);
      }
      e.op(')');
    }
    b_.instruction(command, line(), {b_.argument(0, e.bytes()), b_.argument(1, value, value_type)});
  }
  // target <op>= value; the target is an expression that reads the element (H or V ... ).
  void assign(const mbn::Bytes& target, uint8_t op, const mbn::Bytes& value, uint8_t value_type = 1,
              uint8_t target_type = 1) {
    b_.instruction(op::assign, line(), {b_.argument(0, target, target_type, op), b_.argument(1, value, value_type)});
  }
  void instruction(uint8_t command, const std::vector<mbn::ArgumentRecord>& records) {
    b_.instruction(command, line(), records);
  }

  // Every statement closed; the lowering is complete.
  void finish() const {
    EXPECT_TRUE(open_.empty());
    EXPECT_TRUE(loops_.empty());
  }

  static mbn::Bytes text(const std::string& s) { return mbn::ExpressionBuilder().text(s).bytes(); }
  static mbn::Bytes integer(int64_t v) { return mbn::ExpressionBuilder().integer(v).bytes(); }

 private:
  struct Open {
    uint32_t head = 0;
    std::pair<uint32_t, int> next{0, -1};  // the record that jumps to the next branch
    std::vector<std::pair<uint32_t, int>> ends;
  };
  Open& top() { return open_.back(); }

  void close_block() {
    uint32_t at = b_.instruction(op::block_end, line(), {});
    Open o = open_.back();
    open_.pop_back();
    for (auto [pos, index] : o.ends) b_.patch_argument_length(pos, index, at);
    --block_depth_;
  }
  // A record holding only a code position (patched later; 0 means "none").
  mbn::ArgumentRecord target(uint8_t id) {
    mbn::ArgumentRecord r;
    r.id = id;
    return r;
  }
  mbn::ArgumentRecord number(uint8_t id, int64_t v) { return b_.argument(id, integer(v)); }
  void add_values(std::vector<mbn::ArgumentRecord>& records, const std::vector<CallValue>& values, int first) {
    for (size_t k = 0; k < values.size(); ++k) {
      const CallValue& v = values[k];
      int id = first + int(k) + (v.kind == CallValue::real ? 8 : v.kind == CallValue::text ? 16 : 0);
      records.push_back(b_.argument(uint8_t(id), v.expression, v.type));
    }
  }
  uint32_t line() { return ++line_; }

  mbn::CodeBuilder& b_;
  int script_;
  int block_depth_ = 0;
  int loop_depth_ = 0;
  uint32_t line_ = 0;
  std::vector<Open> open_;
  std::vector<uint32_t> loops_;
  std::vector<mbn::LabelDesc> labels_;
};

}  // namespace mv::test
