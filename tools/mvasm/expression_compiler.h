#pragma once
// Compiles infix expressions to the engine's postfix tokens and reports their static type.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lexer.h"
#include "mbnwriter/mbn_writer.h"

namespace mv::asmtool {

enum class ValueType : uint8_t { Integer = 1, Real = 2, Text = 3 };

struct VarInfo {
  uint16_t number = 0;
  ValueType type = ValueType::Integer;
  std::vector<uint32_t> sizes;  // empty: a plain variable (or unknown)
  bool known = true;            // false for $N numbers nobody declared
};

// Finds a variable by name (identifier) or by number ($N).
struct Symbols {
  std::function<std::optional<VarInfo>(const std::string&)> by_name;
  std::function<VarInfo(uint16_t)> by_number;
};

struct CompiledExpression {
  mbn::Bytes bytes;
  ValueType type = ValueType::Integer;
  bool uses_real = false;  // real arithmetic somewhere outside array indexes
  bool is_variable = false;  // a single variable access (H, or V ... ))
  uint16_t variable = 0;
  // The argument record's expression type: 1 integer, 2 real, 3 text, 4 text with reals.
  uint8_t expression_type() const {
    if (type == ValueType::Text) return uses_real ? 4 : 3;
    return (uses_real || type == ValueType::Real) ? 2 : 1;
  }
};

// Parses one expression from tokens[pos...], stopping before a top-level ',' or the end (or
// the token `stop` when given). Throws AsmError.
CompiledExpression compile_expression(const std::vector<Token>& tokens, size_t& pos, const Symbols& symbols);

// The whole token list must be one expression.
CompiledExpression compile_whole_expression(const std::vector<Token>& tokens, size_t pos, const Symbols& symbols);

// Refuses a literal text (CP932) whose last byte is a lead byte with nothing after it: the
// engine copies such a byte together with the byte after it, which would be the closing
// delimiter. Half-width katakana count as lead bytes there.
void check_text_literal(const std::string& cp932);

// A token list written as "{ B:5 H:1000 + }" (the exact low-level form).
mbn::Bytes parse_raw_tokens(const std::string& text);
std::string format_raw_tokens(const mbn::Bytes& expression, bool& ok);

}  // namespace mv::asmtool
