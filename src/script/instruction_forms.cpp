#include "script/instruction_forms.h"

#include <array>
#include <cstring>
#include <utility>

#include "common/le_reader.h"
#include "host/engine.h"
#include "host/host_state.h"
#include "script/arguments.h"
#include "script/expressions.h"
#include "script/flow_commands.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace mv {

// The interpreter's view of the current instruction, written only when something may look:
// before a command runs in a form's place and before the tokens of an expression run (they may
// report an error with the instruction's line).
struct FormFetch {
  Engine& engine;
  ScriptContext& ctx;
  const uint8_t* code;
  const uint8_t* expressions;
  // The variable table: no form declares, so it stays put while forms run.
  uint8_t* variables;
  size_t variable_bytes;
  uint32_t position = 0;  // of the instruction

  void publish(const InstructionForm& f) const {
    InterpreterState& in = engine.interpreter;
    in.opcode = f.opcode;
    in.argument_count = f.argument_count;
    in.instruction = code + position;
    in.instruction_position = position;
    ctx.current_line = f.line;
  }
};

namespace {

enum : uint8_t {
  kElseIf = 7,
  kBlockBegin = 26,
  kBlockExit = 27,
  kBlockBreak = 28,
  kBlockContinue = 29,
  kBlockEnd = 30,
  kAssign = 35,
  kLoopEnd = 40,
};

// ---- Direct evaluation ----

template <TokenKind Op>
[[gnu::always_inline]] inline int64_t apply(int64_t a, int64_t b) {
  if constexpr (Op == TokenKind::add) return int64_t(uint64_t(a) + uint64_t(b));
  if constexpr (Op == TokenKind::sub) return int64_t(uint64_t(a) - uint64_t(b));
  if constexpr (Op == TokenKind::mul) return int64_t(uint64_t(a) * uint64_t(b));
  if constexpr (Op == TokenKind::less) return a < b;
  if constexpr (Op == TokenKind::greater) return a > b;
  if constexpr (Op == TokenKind::equal) return a == b;
  if constexpr (Op == TokenKind::not_equal) return a != b;
  if constexpr (Op == TokenKind::greater_equal) return a >= b;
  if constexpr (Op == TokenKind::less_equal) return a <= b;
  return 0;
}

[[gnu::always_inline]] inline bool read(const uint8_t* variables, size_t bytes, const IntOperand& o, int64_t& v) {
  if (!o.is_variable) {
    v = o.literal;
    return true;
  }
  if (o.record_offset >= bytes) return false;
  const VariableRecord& r = *reinterpret_cast<const VariableRecord*>(variables + o.record_offset);
  if (r.type != VariableType::integer) return false;
  v = r.integers[0];
  return true;
}

// The expression shapes: each computes its value, false when a variable it reads is not a
// plain integer now.
struct Tokens {
  static bool eval(const uint8_t*, size_t, const IntExpression&, int64_t&) { return false; }
};
struct Single {
  [[gnu::always_inline]] static bool eval(const uint8_t* vars, size_t bytes, const IntExpression& x, int64_t& value) {
    return read(vars, bytes, x.a, value);
  }
};
template <TokenKind Op>
struct Pair {
  [[gnu::always_inline]] static bool eval(const uint8_t* vars, size_t bytes, const IntExpression& x, int64_t& value) {
    int64_t a = 0, b = 0;
    const bool ok = read(vars, bytes, x.a, a) && read(vars, bytes, x.b, b);
    value = apply<Op>(a, b);
    return ok;
  }
};
template <TokenKind Inner, TokenKind Outer>
struct LeftNested {
  [[gnu::always_inline]] static bool eval(const uint8_t* vars, size_t bytes, const IntExpression& x, int64_t& value) {
    int64_t a = 0, b = 0, c = 0;
    const bool ok = read(vars, bytes, x.a, a) && read(vars, bytes, x.b, b) && read(vars, bytes, x.c, c);
    value = apply<Outer>(apply<Inner>(a, b), c);
    return ok;
  }
};
template <TokenKind Inner, TokenKind Outer>
struct RightNested {
  [[gnu::always_inline]] static bool eval(const uint8_t* vars, size_t bytes, const IntExpression& x, int64_t& value) {
    int64_t a = 0, b = 0, c = 0;
    const bool ok = read(vars, bytes, x.a, a) && read(vars, bytes, x.b, b) && read(vars, bytes, x.c, c);
    value = apply<Outer>(a, apply<Inner>(b, c));
    return ok;
  }
};

constexpr int kOperators = int(TokenKind::less_equal) - int(TokenKind::add) + 1;
constexpr int kShapes = 2 + kOperators + 2 * kOperators * kOperators;
constexpr TokenKind operator_at(int k) { return TokenKind(int(TokenKind::add) + (k < 0 ? 0 : k)); }

// The shape numbered S (see IntExpression::shape).
template <int S>
using ShapeAt = std::conditional_t<
    S == 0, Tokens,
    std::conditional_t<
        S == 1, Single,
        std::conditional_t<(S < 2 + kOperators), Pair<operator_at(S - 2)>,
                           std::conditional_t<(S < 2 + kOperators + kOperators * kOperators),
                                              LeftNested<operator_at((S - 2 - kOperators) / kOperators),
                                                         operator_at((S - 2 - kOperators) % kOperators)>,
                                              RightNested<operator_at((S - 2 - kOperators - kOperators * kOperators) / kOperators),
                                                          operator_at((S - 2 - kOperators - kOperators * kOperators) % kOperators)>>>>>;

// ---- Decoding ----

bool is_operator(TokenKind k) { return k >= TokenKind::add && k <= TokenKind::less_equal; }
int operator_index(uint8_t op) { return int(op) - int(TokenKind::add); }

// Finds the direct shape of a simple list: a tree of at most two operators whose leaves are
// literals and script variables.
void choose_shape(IntExpression& x) {
  struct Node {
    bool leaf = true;
    IntOperand operand;
    uint8_t op = 0;
    int left = -1, right = -1;
  };
  Node nodes[8];
  int stack[8];
  int count = 0, depth = 0;
  for (const DecodedToken& t : x.list) {
    if (t.kind == TokenKind::nop) continue;
    if (t.kind == TokenKind::done) break;
    if (count == 8 || depth == 8) return;
    Node& n = nodes[count];
    if (t.kind == TokenKind::push_int) {
      n.operand.literal = t.value;
    } else if (t.kind == TokenKind::variable) {
      if (uint16_t(t.value) < kFirstScriptVariable) return;  // system values take the full path
      n.operand.is_variable = true;
      n.operand.record_offset = uint32_t(uint16_t(t.value) * sizeof(VariableRecord));
      x.last_variable = uint16_t(t.value);
    } else if (is_operator(t.kind) && depth >= 2) {
      n.leaf = false;
      n.op = uint8_t(t.kind);
      n.right = stack[--depth];
      n.left = stack[--depth];
    } else {
      return;
    }
    stack[depth++] = count++;
  }
  if (depth != 1) return;
  const Node& root = nodes[stack[0]];
  if (root.leaf) {
    x.a = root.operand;
    x.shape = 1;
    return;
  }
  const Node& l = nodes[root.left];
  const Node& r = nodes[root.right];
  if (l.leaf && r.leaf) {
    x.a = l.operand, x.b = r.operand;
    x.shape = uint8_t(2 + operator_index(root.op));
  } else if (!l.leaf && r.leaf && nodes[l.left].leaf && nodes[l.right].leaf) {
    x.a = nodes[l.left].operand, x.b = nodes[l.right].operand, x.c = r.operand;
    x.shape = uint8_t(2 + kOperators + operator_index(l.op) * kOperators + operator_index(root.op));
  } else if (l.leaf && !r.leaf && nodes[r.left].leaf && nodes[r.right].leaf) {
    x.a = l.operand, x.b = nodes[r.left].operand, x.c = nodes[r.right].operand;
    x.shape = uint8_t(2 + kOperators + kOperators * kOperators + operator_index(r.op) * kOperators +
                      operator_index(root.op));
  }
}

// A record's expression, when it lies inside the expression area and evaluates with integer
// arithmetic (types 1 and 3) as a simple list; false otherwise.
bool decode_integer_record(const ScriptImage& image, const uint8_t* record, IntExpression& x) {
  if (record[2] != 1 && record[2] != 3) return false;
  const uint32_t length = load_u32(record + 4), offset = load_u32(record + 8);
  const uint32_t area = uint32_t(image.expression_size);
  if (!image.expressions || offset > area || length > area - offset) return false;
  if (!decode_expression(image.expressions + offset, length, x.list)) return false;
  x.offset = int32_t(offset);
  x.length = int32_t(length);
  choose_shape(x);
  return true;
}

bool decode_assignment(const ScriptImage& image, const uint8_t* records, InstructionForm& form) {
  if (form.argument_count < 2) return false;
  IntExpression target;
  if (!decode_integer_record(image, records, target)) return false;
  // The target names a script variable without indexes, read or by reference.
  if (target.list.size() != 2) return false;
  const DecodedToken& t = target.list[0];
  if (t.kind != TokenKind::variable && t.kind != TokenKind::reference) return false;
  if (uint16_t(t.value) < kFirstScriptVariable) return false;
  form.variable = uint16_t(t.value);
  form.target_offset = uint32_t(form.variable * sizeof(VariableRecord));
  form.target_is_reference = t.kind == TokenKind::reference;
  form.assign_operator = records[3];
  form.kind = FormKind::assign_integer;
  return decode_integer_record(image, records + kArgumentRecord, form.value);
}

bool decode_block_begin(const ScriptImage& image, const uint8_t* records, InstructionForm& form) {
  if (form.argument_count < 1) return false;
  form.kind = FormKind::block_begin;
  form.next_branch = form.argument_count >= 2 ? load_u32(records + kArgumentRecord + 4) : 0;
  form.block_end = form.argument_count >= 3 ? load_u32(records + 2 * kArgumentRecord + 4) : 0;
  return decode_integer_record(image, records, form.value);
}

bool decode_else_if(const ScriptImage& image, const uint8_t* records, InstructionForm& form) {
  form.kind = FormKind::else_if;
  if (form.argument_count == 0) return true;  // an else
  form.next_branch = form.argument_count >= 2 ? load_u32(records + kArgumentRecord + 4) : 0;
  return decode_integer_record(image, records, form.value);
}

// Break and continue decode their arguments: the form covers no argument at all, or one
// number argument 0 given as a literal that passes its range check.
bool decode_leave_blocks(Engine& engine, const ScriptImage& image, const uint8_t* records, InstructionForm& form) {
  form.kind = FormKind::leave_blocks;
  form.levels = 1;
  if (form.argument_count == 0) return true;
  if (form.argument_count != 1 || records[0] != 0) return false;
  uint8_t eval = 0, range = 0;
  argument_classes(engine, form.opcode, 0, eval, range);
  if (eval != kEvalNumber || !decode_integer_record(image, records, form.value)) return false;
  if (form.value.list.size() != 2 || form.value.list[0].kind != TokenKind::push_int) return false;
  form.levels = form.value.a.literal;
  int64_t min = 0, max = 0;
  return check_range_class(engine, range, form.levels, &min, &max) == 0;
}

// ---- Running ----

// A form that cannot stand for its command now runs the command itself and says so: the
// caller then returns the command's result to the fetch loop.
constexpr int kHandedOver = 0x1000;
[[gnu::noinline]] int hand_over(const FormFetch& fetch, const InstructionForm& f) {
  fetch.publish(f);
  fetch.ctx.position = fetch.position + kInstructionHeader;
  return kHandedOver + f.handler(fetch.engine);
}

// A failed evaluation ends the turn where the command would have left the context.
[[gnu::noinline]] int failed(const FormFetch& fetch, uint32_t next) {
  fetch.ctx.position = next;
  return -1;
}

// The value of an expression, or false after a reported failure. A full evaluation leaves its
// result, last variable and element; the other evaluator fields are set afresh by every
// evaluation before anyone reads them, so the direct shapes only carry the last variable over.
template <class Shape>
[[gnu::always_inline]] inline bool evaluate(const FormFetch& fetch, const InstructionForm& f, const IntExpression& x,
                                            uint32_t next, int64_t& value) {
  Engine& engine = fetch.engine;
  if (Shape::eval(fetch.variables, fetch.variable_bytes, x, value)) {
    if (x.last_variable >= 0) {
      engine.expression.last_variable = x.last_variable;
      engine.expression.last_element = 0;
    }
    return true;
  }
  fetch.publish(f);
  fetch.ctx.position = next;
  value = evaluate_decoded_integer(engine, fetch.expressions + x.offset, x.list.data());
  return !engine.expression.failed && !engine.stop;
}

bool depths_sound(const ScriptContext& ctx) {
  constexpr unsigned kLimit = ScriptContext::kDepth;
  return uint8_t(ctx.block_depth) < kLimit && uint8_t(ctx.loop_depth) < kLimit && uint8_t(ctx.call_depth) < kLimit;
}

template <class Shape>
struct Assignment {
  static int run(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
    if (f.target_offset >= fetch.variable_bytes) return hand_over(fetch, f);
    VariableRecord& v = *reinterpret_cast<VariableRecord*>(fetch.variables + f.target_offset);
    if (v.type != VariableType::integer) return hand_over(fetch, f);
    next = f.next;
    // What evaluating the target leaves behind: its variable and element (and a reference's
    // zero entry) carry over unless the value reads another variable.
    ExpressionState& s = fetch.engine.expression;
    s.last_variable = f.variable;
    s.last_element = 0;
    if (f.target_is_reference) s.reals[0] = 0;
    int64_t value = 0;
    if (!evaluate<Shape>(fetch, f, f.value, next, value)) return failed(fetch, next);
    if (v.element_count > 0) {
      int64_t& slot = v.integers[0];
      slot = f.assign_operator == kAssignSet ? value : apply_integer_operator(f.assign_operator, slot, value);
    }
    return 0;
  }
};

template <class Shape>
struct BlockBegin {
  static int run(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
    ScriptContext& ctx = fetch.ctx;
    const int level = ctx.block_depth + 1;
    if (!depths_sound(ctx) || level >= ScriptContext::kDepth) return hand_over(fetch, f);
    next = f.next;
    ctx.block_start[level] = fetch.position;
    ctx.block_end[level] = f.block_end;
    ctx.block_saved_loop_depth[level] = ctx.loop_depth;
    ctx.block_depth = int8_t(level);
    int64_t value = 0;
    if (!evaluate<Shape>(fetch, f, f.value, next, value)) return failed(fetch, next);
    if (value == 0) next = f.next_branch != 0 ? f.next_branch : f.block_end;
    return 0;
  }
};

// An else-if tests its condition (an else has none); a false one goes on at the next branch or
// the block's end.
template <class Shape>
struct ElseIf {
  static int run(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
    ScriptContext& ctx = fetch.ctx;
    if (!depths_sound(ctx) || ctx.block_depth <= 0) return hand_over(fetch, f);
    next = f.next;
    if (f.argument_count == 0) return 0;
    int64_t value = 0;
    if (!evaluate<Shape>(fetch, f, f.value, next, value)) return failed(fetch, next);
    if (value == 0) next = f.next_branch != 0 ? f.next_branch : ctx.block_end[ctx.block_depth];
    return 0;
  }
};

// The end of a branch: on at the block's end.
int run_block_exit(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
  ScriptContext& ctx = fetch.ctx;
  if (!depths_sound(ctx) || ctx.block_depth <= 0) return hand_over(fetch, f);
  next = ctx.block_end[ctx.block_depth];
  return 0;
}

int run_block_end(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
  ScriptContext& ctx = fetch.ctx;
  if (!depths_sound(ctx) || ctx.block_depth <= 0) return hand_over(fetch, f);
  ctx.block_end[ctx.block_depth] = 0;
  --ctx.block_depth;
  next = f.next;
  return 0;
}

int run_leave_blocks(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
  ScriptContext& ctx = fetch.ctx;
  const int64_t n = f.levels;
  if (!depths_sound(ctx) || n > ctx.block_depth) return hand_over(fetch, f);
  // The argument slots as decoding leaves them.
  ArgumentSlots& a = fetch.engine.arguments;
  if (!a.none_present) {
    std::memset(a.presence, 0, sizeof a.presence);
    a.none_present = true;
  }
  if (f.argument_count == 1) {
    const uint8_t* r = fetch.code + fetch.position + kInstructionHeader;
    ArgumentSlot& slot = a.slots[1];
    slot.id = 0;
    slot.expression_type = r[2];
    slot.op = r[3];
    slot.length = f.value.length;
    slot.offset = f.value.offset;
    slot.value = n;
    slot.variable = fetch.engine.expression.last_variable;
    slot.element = int32_t(fetch.engine.expression.last_element);
    slot.is_reference = 0;
    a.presence[0] = 1;
    a.none_present = false;
  }
  next = f.next;
  if (n <= 0) return 0;
  const int level = int(ctx.block_depth - n + 1);
  ctx.loop_depth = ctx.block_saved_loop_depth[level];
  if (f.opcode == kBlockContinue) {
    ctx.block_depth = int8_t(level - 1);
    next = ctx.block_start[level];
  } else {
    ctx.block_depth = int8_t(level);
    next = ctx.block_end[level];
  }
  return 0;
}

// The end of a counted loop: the next pass, or the loop closed when its count is reached (a
// count of -1 never is).
int run_loop_end(const FormFetch& fetch, const InstructionForm& f, uint32_t& next) {
  ScriptContext& ctx = fetch.ctx;
  if (!depths_sound(ctx) || ctx.loop_depth <= 0) return hand_over(fetch, f);
  const int level = ctx.loop_depth;
  int64_t& counter = ctx.loop_counter[level - 1];
  int64_t& limit = ctx.loop_limit[level - 1];
  if (limit != -1 && counter >= limit) {
    counter = 0;
    limit = 0;
    ctx.loop_start[level] = 0;
    --ctx.loop_depth;
    next = f.next;
    return 0;
  }
  ++counter;
  next = ctx.loop_start[level];
  ctx.block_depth = ctx.loop_saved_block_depth[level];
  return 0;
}

template <template <class> class Routine, int... S>
constexpr std::array<FormRoutine, sizeof...(S)> routines(std::integer_sequence<int, S...>) {
  return {&Routine<ShapeAt<S>>::run...};
}
constexpr auto kAssignments = routines<Assignment>(std::make_integer_sequence<int, kShapes>());
constexpr auto kBlockBegins = routines<BlockBegin>(std::make_integer_sequence<int, kShapes>());
constexpr auto kElseIfs = routines<ElseIf>(std::make_integer_sequence<int, kShapes>());

InstructionForm* decode_form(Engine& engine, ImageForms& forms, const ScriptImage& image, uint32_t position) {
  // The fetch's checks: a whole header and every record inside the code section.
  const int64_t limit = int64_t(image.code_size) - kInstructionHeader;
  if (int64_t(position) > limit) return &forms.none;
  const uint8_t* p = image.code + position;
  const uint8_t op = p[0];
  if (op >= kCommandCount || op == kMessageOpcode) return &forms.none;
  if (int64_t(kArgumentRecord) * p[1] > limit - int64_t(position)) return &forms.none;

  InstructionForm form;
  form.opcode = op;
  form.argument_count = p[1];
  form.line = load_u32(p + 2);
  form.next = position + kInstructionHeader + uint32_t(kArgumentRecord) * p[1];
  form.handler = engine.interpreter.handlers[op];
  const uint8_t* records = p + kInstructionHeader;
  bool made = false;
  if (op == kAssign && form.handler == assign_command)
    made = decode_assignment(image, records, form);
  else if (op == kBlockBegin && form.handler == block_begin_command)
    made = decode_block_begin(image, records, form);
  else if ((op == kBlockBreak && form.handler == block_break_command) ||
           (op == kBlockContinue && form.handler == block_continue_command))
    made = decode_leave_blocks(engine, image, records, form);
  else if (op == kElseIf && form.handler == block_else_if_command)
    made = decode_else_if(image, records, form);
  // Exit, end and loop end step over no records: only their plain form is covered.
  else if (op == kBlockExit && form.handler == block_exit_command && form.argument_count == 0)
    made = true, form.kind = FormKind::block_exit;
  else if (op == kBlockEnd && form.handler == block_end_command && form.argument_count == 0)
    made = true, form.kind = FormKind::block_end;
  else if (op == kLoopEnd && form.handler == loop_end_command && form.argument_count == 0)
    made = true, form.kind = FormKind::loop_end;
  if (!made) return &forms.none;
  switch (form.kind) {
    case FormKind::assign_integer: form.routine = kAssignments[form.value.shape]; break;
    case FormKind::block_begin: form.routine = kBlockBegins[form.value.shape]; break;
    case FormKind::else_if: form.routine = kElseIfs[form.value.shape]; break;
    case FormKind::block_exit: form.routine = run_block_exit; break;
    case FormKind::block_end: form.routine = run_block_end; break;
    case FormKind::leave_blocks: form.routine = run_leave_blocks; break;
    case FormKind::loop_end: form.routine = run_loop_end; break;
  }
  forms.forms.push_back(std::move(form));
  return &forms.forms.back();
}

}  // namespace

void reset_forms(ImageForms& forms, const ScriptImage& image, uint32_t handler_changes) {
  forms.generation = image.generation;
  forms.handler_changes = handler_changes;
  forms.code = image.code;
  forms.forms.clear();
  forms.slots.assign(image.generation != 0 ? size_t(image.code_size) / 2 + 1 : 0, nullptr);
}

namespace {

InstructionForm* form_at(Engine& engine, ImageForms& forms, const ScriptImage& image, uint32_t pos) {
  const size_t k = pos >> 1;
  if ((pos & 1u) || k >= forms.slots.size()) return &forms.none;
  InstructionForm*& slot = forms.slots[k];
  if (!slot) slot = decode_form(engine, forms, image, pos);
  return slot;
}

// The form at `pos` after `f`, through the forms `f` remembers.
[[gnu::always_inline]] inline InstructionForm* successor(Engine& engine, ImageForms& forms, const ScriptImage& image,
                                                         InstructionForm& f, uint32_t pos) {
  if (pos == f.next && f.after) return f.after;
  if (pos == f.jumped_to && f.after_jump) return f.after_jump;
  InstructionForm* g = form_at(engine, forms, image, pos);
  if (pos == f.next) {
    f.after = g;
  } else {
    f.jumped_to = pos;
    f.after_jump = g;
  }
  return g;
}

}  // namespace

int run_forms(Engine& engine, ScriptContext& ctx, ImageForms& forms, const ScriptImage& image, bool single) {
  const InterpreterState& in = engine.interpreter;
  // The fetch runs everything while the main window waits or the evaluator is in a special
  // mode. Forms change neither; a command run in a form's place returns to the caller.
  if (!(engine.host->window_active | in.keep_running) || !decoded_evaluation_allowed(engine.expression))
    return kNoFormHere;
  std::vector<VariableRecord>& vars = engine.variables;
  FormFetch fetch{engine, ctx, image.code, image.expressions, reinterpret_cast<uint8_t*>(vars.data()),
                  vars.size() * sizeof(VariableRecord)};
  // The stop flag is tested before every form: the host may set it while a script loops.
  uint32_t pos = ctx.position;
  InstructionForm* f = form_at(engine, forms, image, pos);
  const InstructionForm* last = nullptr;
  while (f != &forms.none && !engine.stop) {
    fetch.position = pos;
    last = f;
    uint32_t next = 0;
    const int result = f->routine(fetch, *f, next);
    if (result >= kHandedOver / 2) return result - kHandedOver;
    pos = next;
    if (result != 0 || single) {
      fetch.publish(*f);
      ctx.position = pos;
      return result;
    }
    f = successor(engine, forms, image, *f, pos);
  }
  // The fetch that follows may fail before it reads its own instruction: the interpreter then
  // shows the last instruction run, as it would have without forms.
  if (last) fetch.publish(*last);
  ctx.position = pos;
  return kNoFormHere;
}

}  // namespace mv
