#pragma once
// Command 42: the functions expressions lack (trigonometric, hyperbolic, exponential and
// logarithmic functions, square root, absolute value, a random integer, the CRC-32 of a
// text), stored into the variable the first argument names.
#include <cstdint>
#include <random>

namespace mv {

class Engine;

inline constexpr int kMathCommand = 42;

// The one random generator of the engine (MT19937), used only by command 42.
struct MathState {
  std::mt19937 random;
};

// Seeds the generator; start-up seeds it once with the millisecond time.
void seed_random(Engine& engine, uint32_t seed);

// Stores a real result: an integer element takes it truncated toward zero, a real element
// the double; an element outside the variable is ignored. 0, or -1 after a report (101140
// for a text or undeclared variable).
int store_real_result(Engine& engine, int number, int64_t element, double value);

int8_t math_function(Engine& engine);

void register_math_commands(Engine& engine);

}  // namespace mv
