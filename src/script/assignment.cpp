// Assignment: a target record (variable element and operator) and a value record.
#include <string>

#include "host/engine.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/instruction_records.h"
#include "script/system_values.h"
#include "script/variable_commands.h"
#include "script/variables.h"

namespace mv {

namespace {

// Both text paths in this file limit a result to this many bytes.
constexpr size_t kWorkText = 4095;  // texts are built in a 4096-byte work buffer

// Returns -1 after the report so that callers can return its result directly.
int8_t not_assignable(Engine& engine) {
  report_error(engine, kNotAssignable, true);
  return -1;
}

// The value record is evaluated only after the target is known to be writable. A read-only target
// therefore reports kSystemValueReadOnly before any value errors. A real system value accepts the
// assignment without evaluating the value at all.
int8_t assign_system_value(Engine& engine, const VariableRecord& v, int number, int64_t element,
                           const uint8_t* value_record) {
  switch (v.type) {
    case VariableType::integer: {
      if (!system_integer_writable(number, element)) break;
      int64_t value = 0;
      if (!evaluate_record_number(engine, value_record, value)) return -1;
      store_system_integer(engine, number, element, value);
      return 0;
    }
    case VariableType::text: {
      if (!system_text_writable(number)) break;
      std::string text;
      if (!evaluate_record_text(engine, value_record, text, kWorkText, true)) return -1;
      store_system_text(engine, number, element, text);
      return 0;
    }
    case VariableType::real: return 0;  // no real system value takes a value
    default: return not_assignable(engine);
  }
  report_error(engine, kSystemValueReadOnly, true);
  return -1;
}

}  // namespace

// An unknown operator keeps the old value.
int64_t apply_integer_operator(int op, int64_t old_value, int64_t value) {
  // Unsigned arithmetic: 64-bit wrap-around without overflow.
  uint64_t a = uint64_t(old_value), b = uint64_t(value);
  switch (op) {
    case kAssignSet: return value;
    case kAssignAdd: return int64_t(a + b);
    case kAssignSubtract: return int64_t(a - b);
    case kAssignMultiply: return int64_t(a * b);
    // Division by zero keeps the old value. Dividing by -1 negates with wrap-around, so INT64_MIN
    // / -1 gives INT64_MIN rather than overflowing, and a remainder by -1 is 0 for the same
    // reason. Otherwise the result truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
    case kAssignDivide:
      if (value == 0) return old_value;
      if (value == -1) return int64_t(0 - a);
      return old_value / value;
    case kAssignRemainder:
      if (value == 0) return old_value;
      if (value == -1) return 0;
      return old_value % value;
    case kAssignAnd: return int64_t(a & b);
    case kAssignOr: return int64_t(a | b);
    case kAssignXor: return int64_t(a ^ b);
    default: return old_value;
  }
}

// Division by exactly zero keeps the old value instead of producing an infinity or NaN.
double apply_real_operator(int op, double old_value, double value) {
  switch (op) {
    case kAssignSet: return value;
    case kAssignAdd: return old_value + value;
    case kAssignSubtract: return old_value - value;
    case kAssignMultiply: return old_value * value;
    case kAssignDivide: return value == 0 ? old_value : old_value / value;
    case kAssignRemainder: case kAssignAnd: case kAssignOr: case kAssignXor: {
      // Both sides are converted through double_to_int64 and the integer rules apply; the result
      // comes back as a double.
      int64_t a = double_to_int64(old_value), b = double_to_int64(value);
      // A divisor that converts to 0 keeps the old value unconverted, fraction included.
      if (op == kAssignRemainder && b == 0) return old_value;
      return double(apply_integer_operator(op, a, b));
    }
    default: return old_value;
  }
}

// Record 0 is the target, evaluated only so that it leaves the variable number and element in the
// expression state. Record 1 is the value. An element outside 0 ... element_count - 1 still has
// its value evaluated, so errors in it are reported, but nothing is written.
int8_t assign_command(Engine& engine) {
  skip_instruction_records(engine);
  const uint8_t* target = instruction_record(engine, 0);
  const uint8_t* value_record = instruction_record(engine, 1);
  if (!target || !value_record) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(engine.interpreter.opcode))});
    return -1;
  }
  // Reading the target checks its indexes and leaves its variable and element; a target that
  // names no variable must not write to whatever an earlier evaluation read.
  int64_t ignored = 0;
  engine.expression.last_variable = -1;
  if (!evaluate_record_number(engine, target, ignored)) return -1;
  const int number = engine.expression.last_variable;
  const int64_t element = engine.expression.last_element;
  // The assignment operator is byte 3 of the target record.
  const int op = target[3];
  VariableRecord* v = variable_record(engine, number);
  if (!v) return not_assignable(engine);
  if (number < kFirstScriptVariable) return assign_system_value(engine, *v, number, element, value_record);
  const bool inside = element >= 0 && element < v->element_count;

  switch (v->type) {
    case VariableType::integer: {
      int64_t value = 0;
      if (!evaluate_record_number(engine, value_record, value)) return -1;
      if (inside) v->integers[size_t(element)] = apply_integer_operator(op, v->integers[size_t(element)], value);
      return 0;
    }
    case VariableType::real: {
      double value = 0;
      if (!evaluate_record_real(engine, value_record, value)) return -1;
      if (inside) v->reals[size_t(element)] = apply_real_operator(op, v->reals[size_t(element)], value);
      return 0;
    }
    case VariableType::text: {
      // Texts accept only set and add (append). Any other operator is refused before the value is
      // evaluated.
      if (op != kAssignSet && op != kAssignAdd) return not_assignable(engine);
      std::string text;
      if (!evaluate_record_text(engine, value_record, text, kWorkText, true)) return -1;
      if (!inside) return 0;
      // Evaluation may have read other variables; the record is looked up again.
      std::string& slot = engine.variables[size_t(number)].texts[size_t(element)];
      // The result is built apart and then moved in, so the slot is replaced in one step.
      std::string joined = op == kAssignAdd ? slot + text : text;
      // An append can pass the limit. A 4000-byte text plus 200 bytes is cut to the length
      // cut_on_char_boundary returns for 4095.
      joined.resize(cut_on_char_boundary(joined, kWorkText));
      slot = std::move(joined);
      return 0;
    }
    default: return not_assignable(engine);
  }
}

}  // namespace mv
