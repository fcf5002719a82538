/*
 * Declaration commands evaluate the name record in declaration mode, so the evaluator yields the
 * variable number and its indexes, which become the array sizes. They then evaluate an optional
 * initial value by type and pass everything to declare_variable. Command 78 reads one property of
 * a variable into a number destination; the lowest info argument present chooses the property.
 */
#include "script/variable_commands.h"

#include <string>

#include "common/cp932.h"
#include "host/engine.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/instruction_records.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {

namespace {

enum : uint8_t { kDeclareReal = 16, kDeclareInteger = 32, kAssign = 35, kDeclareText = 68, kVariableInfo = 78 };

constexpr size_t kInitialText = 4095;  // a text initial value is built in a 4096-byte buffer
constexpr uint32_t kEmptyText = 101450;
constexpr uint32_t kNotText = 108220;

// The first record names the variable and gives the sizes as array indexes; the second holds
// the initial value.
int8_t declare(Engine& engine, VariableType type) {
  if (decode_arguments(engine) != 0) return -1;
  const uint8_t* name = instruction_record(engine, 0);
  const uint8_t* initial = instruction_record(engine, 1);
  if (!name) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(engine.interpreter.opcode))});
    return -1;
  }
  ExpressionState& ex = engine.expression;
  int64_t ignored = 0;
  ex.last_variable = -1;  // a name expression without a variable declares nothing
  // The mode is switched off before the result is checked, so a failed evaluation does not leave
  // later expressions in declaration mode.
  ex.declaration_mode = true;
  bool named = evaluate_record_number(engine, name, ignored);
  ex.declaration_mode = false;
  if (!named) return -1;
  const int number = ex.last_variable;
  const int dimensions = ex.index_count;
  int64_t sizes[ExpressionState::kIndexes] = {};
  // A name with indexes 3 and 4 gives two dimensions of sizes 3 and 4, twelve elements in all; no
  // index gives a plain one-element variable.
  for (int i = 0; i < dimensions && i < ExpressionState::kIndexes; ++i) sizes[i] = ex.indexes[i];

  InitialValue value;
  std::string text;
  // Without an initial record the value stays 0, 0.0 or the empty text.
  if (initial) {
    bool ok = true;
    switch (type) {
      case VariableType::integer: ok = evaluate_record_number(engine, initial, value.integer); break;
      case VariableType::real: ok = evaluate_record_real(engine, initial, value.real); break;
      default:
        ok = evaluate_record_text(engine, initial, text, kInitialText);
        // value.text views the local string, which outlives the declare_variable call below.
        value.text = text;
        break;
    }
    if (!ok) return -1;
  }
  return declare_variable(engine, number, type, dimensions, sizes, value) == 0 ? 0 : -1;
}

int8_t declare_real(Engine& engine) { return declare(engine, VariableType::real); }
int8_t declare_integer(Engine& engine) { return declare(engine, VariableType::integer); }
int8_t declare_text(Engine& engine) { return declare(engine, VariableType::text); }

size_t character_count(std::string_view s) {
  size_t count = 0;
  // Counts characters, a two-byte character as one: "a" followed by one two-byte character is 3
  // bytes and counts 2.
  for (size_t i = 0; i < s.size(); i += char_length_at(s, i)) ++count;
  return count;
}

int8_t store_result(Engine& engine, const ArgumentSlot& destination, int64_t value) {
  VariableRecord* v = variable_record(engine, destination.variable);
  // Only a number variable can hold the result; a text or undeclared destination reports
  // kNotAssignable. An element outside the variable is dropped without an error.
  if (!v || (v->type != VariableType::integer && v->type != VariableType::real)) {
    report_error(engine, kNotAssignable, true);
    return -1;
  }
  store_number_result(engine, destination.variable, destination.element, value);
  return 0;
}

int8_t variable_info(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const ArgumentSlot* inspected = a.find(0);
  const ArgumentSlot* destination = a.find(1);
  int what = 2;
  while (what <= 13 && !a.has(what)) ++what;
  if (what > 13 || !inspected || !destination) return 0;

  const VariableRecord* v = variable_record(engine, inspected->variable);
  if (!v) return 0;
  switch (what) {
    case 2: return store_result(engine, *destination, int64_t(v->type));
    case 3: {
      const std::string* text = read_text_element(engine, inspected->variable, inspected->element);
      if (!text || text->empty()) {
        report_error(engine, kEmptyText, true,
                     {command_name(engine, kVariableInfo), argument_name(engine, kVariableInfo, 3)});
        return -1;
      }
      // Gives 1 for a text whose first byte is a one-byte character and 2 when that byte opens a
      // two-byte character. A non-text variable reads as null and also reports kEmptyText.
      return store_result(engine, *destination, is_lead_byte(uint8_t((*text)[0])) ? 2 : 1);
    }
    case 4: return store_result(engine, *destination, v->dimension_count);
    case 13: {
      if (v->type != VariableType::text) {
        report_error(engine, kNotText, true);
        return -1;
      }
      const std::string* text = read_text_element(engine, inspected->variable, inspected->element);
      return store_result(engine, *destination, text ? int64_t(character_count(*text)) : 0);
    }
    // Ids 5 to 12 give the size of dimensions 0 to 7, so id 6 reports the second; a dimension
    // beyond dimension_count reads 0.
    default: return store_result(engine, *destination, v->dimensions[what - 5]);
  }
}

}  // namespace

void register_variable_commands(Engine& engine) {
  register_command(engine, kDeclareReal, declare_real);
  register_command(engine, kDeclareInteger, declare_integer);
  register_command(engine, kDeclareText, declare_text);
  register_command(engine, kAssign, assign_command);
  register_command(engine, kVariableInfo, variable_info);
}

}  // namespace mv
