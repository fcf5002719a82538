/*
 * Implements command 42. After the arguments are decoded into slots, the first selector id from
 * kFunctions found among them picks a function, and its operand kind decides how the x and y slots
 * are evaluated. Real results go through store_real_result, while the random integer and the text
 * CRC-32 go through store_number_result, into the variable and element that the destination slot
 * names. The evaluator's failed flag is checked after each operand, and any failure ends the
 * command with -1 before anything is stored.
 */
#include "script/math_command.h"

#include <cmath>
#include <string_view>

#include "common/crc32.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "script/arguments.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {

// Hooks for the subsystem state store: MathState is made with new and freed with delete, and its
// default-constructed generator keeps the library's default seed until seed_random runs.
template <>
MathState* new_state<MathState>() { return new MathState(); }
template <>
void delete_state<MathState>(MathState* state) noexcept { delete state; }
namespace {

// Argument slot ids: the destination variable, the two numeric operands and the text hashed by
// selector 21.
enum MathArgument : int { kDestination = 0, kX = 1, kY = 2, kText = 3 };

enum class Operand : uint8_t { none, real_always, real, real_xy, number_xy };

// The selector ids in the order they are tested; the first present one decides.
struct MathFunction {
  // The argument slot id whose presence selects this entry; apply is null for the random and CRC
  // entries, which the switch handles itself.
  int id;
  Operand operands;
  double (*apply)(double x, double y);
};

// The C library's functions: the same results, domain errors included, on every build.
const MathFunction kFunctions[] = {
    {4, Operand::real_always, [](double x, double) { return std::sin(x); }},
    {7, Operand::real_always, [](double x, double) { return std::cos(x); }},
    {10, Operand::real, [](double x, double) { return std::tan(x); }},
    {5, Operand::real, [](double x, double) { return std::asin(x); }},
    {8, Operand::real, [](double x, double) { return std::acos(x); }},
    {6, Operand::real, [](double x, double) { return std::sinh(x); }},
    {9, Operand::real, [](double x, double) { return std::cosh(x); }},
    {13, Operand::real, [](double x, double) { return std::tanh(x); }},
    {11, Operand::real, [](double x, double) { return std::atan(x); }},
    {12, Operand::real_xy, [](double x, double y) { return std::atan2(x, y); }},
    {14, Operand::real, [](double x, double) { return std::sqrt(x); }},
    {15, Operand::real, [](double x, double) { return std::fabs(x); }},
    {16, Operand::real, [](double x, double) { return std::exp(x); }},
    {17, Operand::real, [](double x, double) { return std::log(x); }},
    {18, Operand::real, [](double x, double) { return std::log10(x); }},
    {19, Operand::real_xy, [](double x, double y) { return std::pow(x, y); }},
    {20, Operand::number_xy, nullptr},
    {21, Operand::none, nullptr},
};

// Operand evaluations; `ok` turns false when the evaluator reported an error. An absent
// operand is 0; one the command table does not defer is its decoded integer value.
double real_of(Engine& engine, int id, bool& ok) {
  const ArgumentSlot* s = argument_slots(engine).find(id);
  if (!s) return 0;
  double v = evaluate_slot_real(engine, *s);
  // The && keeps an earlier failure, so once ok is false no later operand turns it back to true.
  ok = ok && !expression_state(engine).failed;
  return v;
}

double real_always_of(Engine& engine, int id, bool& ok) {
  const ArgumentSlot* s = argument_slots(engine).find(id);
  if (!s) return 0;
  // A slot with no expression gives its decoded integer converted to double, without calling the
  // evaluator.
  if (!s->expression) return double(s->value);
  double v = evaluate_real(engine, s->expression, size_t(uint32_t(s->length)));
  ok = ok && !expression_state(engine).failed;
  return v;
}

int64_t number_of(Engine& engine, int id, bool& ok) {
  const ArgumentSlot* s = argument_slots(engine).find(id);
  if (!s) return 0;
  if (!s->expression) return s->value;
  size_t n = size_t(uint32_t(s->length));
  // Expression types 2 and 4 are evaluated as reals and truncated; every other type goes through
  // the integer evaluator.
  int64_t v = (s->expression_type == 2 || s->expression_type == 4) ? evaluate_real_truncated(engine, s->expression, n)
                                                                   : evaluate_integer(engine, s->expression, n);
  ok = ok && !expression_state(engine).failed;
  return v;
}

// x + (r mod (y - x + 1)) in 64 bits with x <= y. The span is computed unsigned so a range
// wider than int64 holds stays correct; the whole 64-bit range wraps the span to 0, and
// then the result is x rather than a division by zero.
int64_t random_in_range(int64_t x, int64_t y, uint32_t r) {
  // Example: x 9 and y 2 swap to 2..9, the span is 8, and r 21 gives 2 + 21 mod 8 = 7.
  if (y < x) std::swap(x, y);
  uint64_t span = uint64_t(y) - uint64_t(x) + 1;
  if (span == 0) return x;
  return int64_t(uint64_t(x) + uint64_t(r) % span);
}

}  // namespace

void seed_random(Engine& engine, uint32_t seed) { math_state(engine).random.seed(seed); }

int store_real_result(Engine& engine, int number, int64_t element, double value) {
  VariableRecord* v = variable_record(engine, number);
  if (!v) {
    // The report carries the variable number that has no record.
    report_error(engine, 108010, true, {ErrorValue(int32_t(number))});
    return -1;
  }
  // double_to_int64 truncates toward zero and gives INT64_MIN for NaN or values outside the int64
  // range.
  if (v->type == VariableType::integer) {
    store_integer_element(engine, number, element, double_to_int64(value));
    return 0;
  }
  if (v->type == VariableType::real) {
    store_real_element(engine, number, element, value);
    return 0;
  }
  report_error(engine, 101140, true);
  return -1;
}

int8_t math_function(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const MathFunction* f = nullptr;
  for (const MathFunction& candidate : kFunctions) {
    if (a.has(candidate.id)) {
      f = &candidate;
      break;
    }
  }
  // When no selector is present, the command does nothing and the script goes on.
  if (!f) return 0;
  const ArgumentSlot* destination = a.find(kDestination);
  if (!destination) {
    // Nowhere to put the result.
    report_error(engine, 101140, true);
    return -1;
  }
  const int number = destination->variable;
  const int64_t element = destination->element;

  bool ok = true;
  switch (f->operands) {
    case Operand::real_always: {
      double x = real_always_of(engine, kX, ok);
      if (!ok) return -1;
      return int8_t(store_real_result(engine, number, element, f->apply(x, 0)));
    }
    case Operand::real: {
      double x = real_of(engine, kX, ok);
      if (!ok) return -1;
      return int8_t(store_real_result(engine, number, element, f->apply(x, 0)));
    }
    case Operand::real_xy: {
      double x = real_of(engine, kX, ok);
      // y is evaluated only when x succeeded, so the evaluator is not run again after a failure.
      double y = ok ? real_of(engine, kY, ok) : 0;
      if (!ok) return -1;
      return int8_t(store_real_result(engine, number, element, f->apply(x, y)));
    }
    case Operand::number_xy: {
      int64_t x = number_of(engine, kX, ok);
      int64_t y = ok ? number_of(engine, kY, ok) : 0;
      if (!ok) return -1;
      int64_t v = random_in_range(x, y, uint32_t(math_state(engine).random()));
      // A failed store still returns 0 and lets the script continue, unless stop_requested reports
      // a pending stop.
      return store_number_result(engine, number, element, v) == 0 || !stop_requested(engine) ? 0 : -1;
    }
    case Operand::none: {
      const ArgumentSlot* text = a.find(kText);
      std::string_view bytes = text ? std::string_view(text->text) : std::string_view();
      // Without a NUL, find gives npos and substr keeps the whole text; an absent text slot hashes
      // the empty view.
      bytes = bytes.substr(0, bytes.find('\0'));  // up to the terminator
      int64_t v = int64_t(crc32(bytes));
      return store_number_result(engine, number, element, v) == 0 || !stop_requested(engine) ? 0 : -1;
    }
  }
  return 0;
}

// Binds command 42 to math_function in the engine's command table.
void register_math_commands(Engine& engine) { register_command(engine, kMathCommand, math_function); }

}  // namespace mv
