#pragma once
// The variable commands: declaring integer, real and text variables, assignment with its
// operators, and variable information.
#include <cstdint>

namespace mv {

class Engine;

// Binds commands 16, 32, 68 (declare), 35 (assign) and 78 (variable information).
void register_variable_commands(Engine& engine);

// Assignment operators (byte 3 of the target record).
enum AssignOperator : uint8_t {
  kAssignSet = 0,
  kAssignAdd,
  kAssignSubtract,
  kAssignMultiply,
  kAssignDivide,
  kAssignRemainder,
  kAssignAnd,
  kAssignOr,
  kAssignXor,
};

// The operator tables of assignment. A divisor of 0 (for reals: a remainder divisor that
// truncates to 0) leaves the old value; remainder and the bitwise operators on reals work on
// both values truncated to 64-bit integers. Operators above 8 leave the old value.
// Command 35 (assignment.cpp).
int8_t assign_command(Engine& engine);

int64_t apply_integer_operator(int op, int64_t old_value, int64_t value);
double apply_real_operator(int op, double old_value, double value);

inline constexpr uint32_t kNotAssignable = 101140;
inline constexpr uint32_t kSystemValueReadOnly = 101150;

}  // namespace mv
