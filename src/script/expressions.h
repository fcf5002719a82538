#pragma once
// The postfix expression evaluator. Tokens are an operator byte, a uint16 operand length and
// the operand; the same bytes evaluate with integer or real numbers, to a number or a text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/expression_cache.h"

namespace mv {

class Engine;

enum class EvalMode : uint8_t { integer, real, text_integer, text_real };

struct ExpressionState {
  static constexpr int kStack = 1024;
  static constexpr int kTexts = 1023;      // text buffers 1 ... 1023
  static constexpr size_t kTextMax = 4095;  // bytes a text buffer holds
  static constexpr int kArrayDepth = 128;
  static constexpr int kIndexes = 8;

  int64_t ints[kStack] = {};
  double reals[kStack] = {};
  uint16_t text_index[kStack] = {};  // 0 a number, else the text buffer holding the entry
  std::vector<std::string> texts = std::vector<std::string>(kTexts + 1);
  uint16_t next_text = 1;
  uint16_t top = 0;

  int16_t array_depth = 0;
  uint16_t array_base[kArrayDepth] = {};  // stack position of the placeholder
  uint16_t array_variable[kArrayDepth] = {};
  uint8_t array_prefix[kArrayDepth] = {};

  int64_t indexes[kIndexes] = {};
  int32_t index_count = 0;

  int32_t last_variable = 0;
  int64_t last_element = 0;
  uint8_t prefix = 0;
  bool reference = false;

  bool declaration_mode = false;  // the declaring commands read variable and sizes instead
  bool labels_only = false;       // variable tokens fail quietly (label pre-resolution)
  bool variable_used = false;     // set when a variable token met labels-only mode

  bool failed = false;  // the last evaluation stopped at a failing token
  std::string scratch;  // work text for literals and conversions

  // Decoded expressions; with use_cache clear every evaluation reads its tokens afresh (the
  // two paths give identical results, which the differential tests compare).
  ExpressionCache cache;
  bool use_cache = true;
};

int64_t evaluate_integer(Engine& engine, const uint8_t* expr, size_t n);
int64_t evaluate_real_truncated(Engine& engine, const uint8_t* expr, size_t n);
double evaluate_integer_as_real(Engine& engine, const uint8_t* expr, size_t n);
double evaluate_real(Engine& engine, const uint8_t* expr, size_t n);
// Text results: the length of the text copied into `out`; a number result returns 0 and
// leaves `out` as it was.
size_t evaluate_text(Engine& engine, std::string& out, const uint8_t* expr, size_t n);
size_t evaluate_text_real(Engine& engine, std::string& out, const uint8_t* expr, size_t n);

struct DecodedToken;
// Whether evaluations may run from decoded token lists (the cache is on and no special mode
// is active); when false, callers holding a decoded list must evaluate the bytes instead.
inline bool decoded_evaluation_allowed(const ExpressionState& s) {
  return s.use_cache & !s.labels_only & !s.declaration_mode;
}
// evaluate_integer for an expression whose simple decoded list the caller keeps (see
// decode_expression): the same result and the same evaluator state afterwards.
int64_t evaluate_decoded_integer(Engine& engine, const uint8_t* expr, const DecodedToken* tokens);

// Conversions shared with the variable commands; independent of the process locale.
// Decimal int64 as the runtime's atoll reads it: white space, a sign, digits (wrapping).
int64_t parse_decimal_integer(std::string_view s);
// A double as strtod reads it: white space, sign, decimal or hex floats, inf and nan.
double parse_double(std::string_view s);
// "%f": six decimals.
std::string format_fixed6(double v);
std::string format_integer(int64_t v);
// Truncation toward zero; NaN and values outside the int64 range give INT64_MIN.
int64_t double_to_int64(double v);
// Cuts a text to at most `max` bytes without splitting a double-byte character.
size_t cut_on_char_boundary(std::string_view s, size_t max);

}  // namespace mv
