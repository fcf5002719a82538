/*
 * Decodes the current instruction's 12-byte argument records into the engine's argument slots. For
 * each record it asks the command table for the argument's evaluation and range classes. Number
 * and text expressions are evaluated at once, while deferred ones keep only a pointer into the
 * expression area. Each value is then range-checked, and a failure is reported through
 * report_range with the command and argument names. The plain and call entry points share decode
 * and differ only in whether a text honours its type byte. The context position moves past the
 * records only after every record has passed.
 */
#include "script/arguments.h"

#include "common/le_reader.h"
#include "host/engine.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"

namespace mv {
namespace {

// One row of the range table holds the bounds, how they are tested and the error number a failed
// test returns. A zero error goes with the kinds that never return it.
struct RangeClass {
  int64_t min;
  int64_t max;
  // any accepts everything and signed_min tests only the lower bound on all 64 bits. low32 tests
  // the low 32 bits as an unsigned distance from min. The colour kinds test the low 32 bits
  // against 24 bits, and four_way picks its own error numbers.
  enum Kind : uint8_t { any, signed_min, low32, colour_or_none, colour, four_way } kind;
  uint32_t error;
};

// Range classes 0 ... 26; 24 and 25 take their maximum from the screen size.
constexpr RangeClass kRangeClasses[] = {
    {0, 0, RangeClass::any, 0},                  // 0
    {0, 0, RangeClass::signed_min, 101010},      // 1
    {1, 0, RangeClass::signed_min, 101010},      // 2
    {0, 1, RangeClass::low32, 101000},           // 3
    {0, 2, RangeClass::low32, 101000},           // 4
    {0, 3, RangeClass::low32, 101000},           // 5
    {1, 3, RangeClass::low32, 101000},           // 6
    {0, 4, RangeClass::low32, 101000},           // 7
    {1, 8, RangeClass::low32, 101000},           // 8
    {0, 15, RangeClass::low32, 101000},          // 9
    {0, 18, RangeClass::low32, 101000},          // 10
    {0, 256, RangeClass::low32, 101000},         // 11
    {1, 256, RangeClass::low32, 101000},         // 12
    {0, 512, RangeClass::low32, 101000},         // 13
    {0, 1024, RangeClass::low32, 101000},        // 14
    {1, 1024, RangeClass::low32, 101000},        // 15
    {128, 1024, RangeClass::low32, 101000},      // 16
    {0, 2048, RangeClass::low32, 101000},        // 17
    {1, 2048, RangeClass::low32, 101000},        // 18
    {16, 2048, RangeClass::low32, 101000},       // 19
    {128, 2048, RangeClass::low32, 101000},      // 20
    {1, 8192, RangeClass::low32, 101000},        // 21
    {-1, 16777215, RangeClass::colour_or_none, 101020},  // 22
    {0, 16777215, RangeClass::colour, 101030},   // 23
    {0, 0, RangeClass::low32, 101000},           // 24: screen width - 1
    {0, 0, RangeClass::low32, 101000},           // 25: screen height - 1
    {0, 3, RangeClass::four_way, 0},             // 26
};

// Record 1 starts 6 bytes into the instruction, and record i starts 12 * (i - 1) bytes after that.
const uint8_t* records(const Engine& engine) {
  return engine.interpreter.instruction + 6;
}

// Returns empty for an opcode at or past the end of the table, so a report about an unknown
// command still has a value to show.
std::string_view command_name(const Engine& engine) {
  int op = engine.interpreter.opcode;
  return op < int(engine.scripts->commands.size()) ? std::string_view(engine.scripts->commands[op].name)
                                                   : std::string_view();
}

// Returns empty when either the opcode or the id lies outside the table.
std::string_view argument_name(const Engine& engine, int id) {
  int op = engine.interpreter.opcode;
  if (op >= int(engine.scripts->commands.size())) return {};
  const auto& names = engine.scripts->commands[op].argument_names;
  return id < int(names.size()) ? std::string_view(names[id]) : std::string_view();
}

// The value is passed as its low 32 bits read as signed, so 4294967296 shows as 0 and 4294967295
// as -1. Error 101010 adds the minimum, 101000 adds both bounds and 101210 adds the fixed maximum
// 3.
void report_range(Engine& engine, uint32_t error, int id, int64_t v, int64_t min, int64_t max) {
  std::string_view cmd = command_name(engine), arg = argument_name(engine, id);
  int32_t v32 = int32_t(uint32_t(uint64_t(v)));
  switch (error) {
    case 101010: report_error(engine, error, true, {cmd, arg, v32, int32_t(min)}); break;
    case 101000: report_error(engine, error, true, {cmd, arg, v32, int32_t(min), int32_t(max)}); break;
    case 101210: report_error(engine, error, true, {cmd, arg, v32, 3}); break;
    default: report_error(engine, error, true, {cmd, arg, v32}); break;
  }
}

// Slots are numbered from 1 so that a presence entry of 0 can mean absent, and slot 0 is never
// filled. Presence is cleared before any check, so a failed decode leaves none of the previous
// instruction's arguments findable.
int decode(Engine& engine, bool call_texts) {
  ArgumentSlots& a = engine.arguments;
  ScriptContext& ctx = *engine.current_context;
  const int count = engine.interpreter.argument_count;
  std::fill(std::begin(a.presence), std::end(a.presence), uint8_t(0));
  a.none_present = true;
  // Only slots 1 ... 95 exist, so a count of 96 or more would write past the slot array.
  if (count >= kArgumentIds) {
    report_error_unlocated(engine, 900050, true);
    return -1;
  }
  const ScriptImage& image = engine.scripts->images[ctx.script];
  const uint8_t* r = records(engine);
  // Each record holds the id in byte 0, the type in byte 2, the operator in byte 3, the length in
  // bytes 4-7 and the offset in bytes 8-11.
  for (int i = 1; i <= count; ++i, r += 12) {
    ArgumentSlot& s = a.slots[i];
    s.id = r[0];
    s.expression_type = r[2];
    s.op = r[3];
    s.length = load_i32(r + 4);
    s.offset = load_i32(r + 8);
    if (s.id >= kArgumentIds) {
      report_error_unlocated(engine, 900050, true);
      return -1;
    }
    // With a duplicate id the later record wins, because presence then points at the last slot
    // given that id.
    a.presence[s.id] = uint8_t(i);
    a.none_present = false;
    uint8_t eval, range;
    // An id the table does not declare gets eval 3 and range 0. It is therefore neither evaluated
    // nor bounded.
    argument_classes(engine, engine.interpreter.opcode, s.id, eval, range);
    if (eval <= kEvalDeferred) {
      // The expression must lie inside the expression area and be of a known type.
      uint32_t off = uint32_t(s.offset), len = uint32_t(s.length);
      uint32_t area = uint32_t(image.expression_size);
      // Checking off <= area first keeps the subtraction from wrapping. For example, offset 10
      // with length 0xFFFFFFF8 in an area of 100 fails here, whereas the sum would have wrapped to
      // 2 and passed.
      bool inside = off <= area && len <= area - off;
      // Call texts ignore the type byte, which may hold part of a cached label index.
      bool typed = eval == kEvalNumber || (eval == kEvalText && !call_texts);
      if (!inside || (typed && (s.expression_type < 1 || s.expression_type > 4))) {
        report_error_unlocated(engine, 900050, true);
        return -1;
      }
    }
    // expr is null for raw classes (eval above 2), so nothing below reads expression memory for
    // them.
    const uint8_t* expr = eval <= kEvalDeferred ? image.expressions + uint32_t(s.offset) : nullptr;
    if (eval == kEvalNumber) {
      // Types 2 and 4 are evaluated as reals and then truncated; every other type uses integer
      // arithmetic.
      s.value = (s.expression_type == 2 || s.expression_type == 4) ? evaluate_real_truncated(engine, expr, s.length)
                                                                   : evaluate_integer(engine, expr, s.length);
    } else if (eval == kEvalText) {
      s.text.clear();
      if (s.expression_type == 4 && !call_texts) {
        evaluate_text_real(engine, s.text, expr, s.length);
      } else {
        evaluate_text(engine, s.text, expr, s.length);
      }
    } else if (eval == kEvalDeferred) {
      s.expression = expr;
    }
    if (eval == kEvalNumber || eval == kEvalText) {
      // A reported expression error ends decoding: no handler acts on a stale variable.
      if (engine.expression.failed || engine.stop) return -1;
      s.variable = engine.expression.last_variable;
      s.element = int32_t(engine.expression.last_element);
      s.is_reference = engine.expression.reference ? 1 : 0;
    }
    // check_range_class fills min and max for the report. For a class outside the table they stay
    // 0 and nothing is reported.
    int64_t min = 0, max = 0;
    if (uint32_t error = check_range_class(engine, range, s.value, &min, &max)) {
      report_range(engine, error, s.id, s.value, min, max);
      return -1;
    }
  }
  // This matches the loop's 12-byte stride, so the position lands just after the last record.
  ctx.position += uint32_t(12 * count);
  return 0;
}

}  // namespace

// The defaults of eval 3 and range 0 cover an opcode outside the table and an id past the declared
// arguments. The two class vectors are bounds-checked separately.
void argument_classes(const Engine& engine, int opcode, int id, uint8_t& eval, uint8_t& range) {
  eval = 3;
  range = 0;
  const auto& commands = engine.scripts->commands;
  if (opcode < 0 || opcode >= int(commands.size())) return;
  const CommandInfo& c = commands[size_t(opcode)];
  if (id >= 0 && id < int(c.evaluation_classes.size())) eval = c.evaluation_classes[size_t(id)];
  if (id >= 0 && id < int(c.range_classes.size())) range = c.range_classes[size_t(id)];
}

// A class outside the table accepts the value and leaves min and max unwritten. Classes 24 and 25
// take the screen size minus 1, so a width of 640 gives 0 ... 639.
uint32_t check_range_class(const Engine& engine, int range_class, int64_t v, int64_t* min, int64_t* max) {
  if (range_class < 0 || range_class >= int(std::size(kRangeClasses))) return 0;
  RangeClass rc = kRangeClasses[range_class];
  if (range_class == 24) rc.max = int64_t(engine.scripts->config.width) - 1;
  if (range_class == 25) rc.max = int64_t(engine.scripts->config.height) - 1;
  *min = rc.min;
  *max = rc.max;
  // The 32-bit kinds see only the low word, so 4294967301 passes as 5 for class 9 (0 ... 15).
  const uint32_t low = uint32_t(uint64_t(v));
  switch (rc.kind) {
    case RangeClass::any:
      return 0;
    case RangeClass::signed_min:
      return v >= rc.min ? 0 : rc.error;
    case RangeClass::low32:
      // Unsigned distance from the minimum: negative values fail too.
      return uint32_t(low - uint32_t(rc.min)) <= uint32_t(rc.max - rc.min) ? 0 : rc.error;
    case RangeClass::colour_or_none:
      // The low word 0xFFFFFFFF (the -1 minimum) is accepted alongside 0 ... 16777215.
      return (low == 0xFFFFFFFFu || low <= 16777215u) ? 0 : rc.error;
    case RangeClass::colour:
      return low <= 16777215u ? 0 : rc.error;
    case RangeClass::four_way:
      // Unlike the other kinds this one tests all 64 bits and chooses the error by side.
      // report_range pairs 101210 with the maximum 3.
      if (v < 0) return 101220;
      return v > 3 ? 101210 : 0;
  }
  return 0;
}

int decode_arguments(Engine& engine) { return decode(engine, false); }

int decode_call_arguments(Engine& engine) { return decode(engine, true); }

// Nothing is read or checked here; the position simply moves 12 bytes per counted record.
void skip_arguments(Engine& engine) {
  engine.current_context->position += uint32_t(12 * engine.interpreter.argument_count);
}

// A slot without an expression pointer returns its already evaluated integer. Types 2 and 4 use
// real arithmetic; the others use integer arithmetic given back as a double.
double evaluate_slot_real(Engine& engine, const ArgumentSlot& slot) {
  if (!slot.expression) return double(slot.value);
  if (slot.expression_type == 2 || slot.expression_type == 4) return evaluate_real(engine, slot.expression, slot.length);
  return evaluate_integer_as_real(engine, slot.expression, slot.length);
}

// Text "door" with number 3 gives "door.3". A missing text leaves an empty base (giving ".3"), and
// a missing number leaves the text alone.
std::string object_name(const ArgumentSlots& a, int text_id, int number_id) {
  const ArgumentSlot* t = a.find(text_id);
  std::string name = t ? t->text : std::string();
  if (const ArgumentSlot* n = a.find(number_id)) name += "." + std::to_string(n->value);
  return name;
}

}  // namespace mv
