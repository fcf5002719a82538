#pragma once
// Pre-decoded expressions. Each token is split and checked once; the evaluator then runs the
// decoded list without re-reading headers or operand lengths. Entries are found by the address
// of the expression and confirmed against a copy of its bytes, so a buffer that is freed,
// reused or rewritten can never run a stale decoding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mv {

// What the evaluator does with a decoded token; `generic` hands it to the full token routine.
enum class TokenKind : uint8_t {
  generic,
  malformed,  // the token header or operand runs past the expression: 900030
  nop,        // ','
  push_int,   // 'B' 'W' 'I' 'L' with the literal in `value`
  variable,   // 'H' without the '#' prefix; the variable number in the low 16 bits of
              // `value`, the conversion prefix in bits 32-39
  reference,  // 'v'; the variable number in `value`
  add, sub, mul, less, greater, equal, not_equal, greater_equal, less_equal,
  done,  // ends every decoded list
};

// What the fast loop of a simple list does at a token: the token's own kind (same numbers as
// TokenKind), or one of the fused pairs (a literal or a variable followed by an operator) that
// apply the operator to the entry below directly and skip the operator's token.
enum class FastKind : uint8_t {
  add_literal = 32, sub_literal, mul_literal, less_literal, greater_literal, equal_literal, not_equal_literal,
  greater_equal_literal, less_equal_literal,
  add_variable, sub_variable, mul_variable, less_variable, greater_variable, equal_variable,
  not_equal_variable, greater_equal_variable, less_equal_variable,
};

struct DecodedToken {
  TokenKind kind = TokenKind::generic;
  FastKind fast = FastKind(0);  // set in simple lists only
  uint8_t code = 0;      // the operator byte
  uint16_t length = 0;   // operand length
  uint32_t operand = 0;  // operand offset from the start of the expression
  int64_t value = 0;
};

struct CachedExpression {
  const uint8_t* address = nullptr;
  size_t length = SIZE_MAX;  // matches no evaluation until filled (an empty one has null and 0)
  std::vector<uint8_t> bytes;  // the expression as it was decoded
  std::vector<DecodedToken> tokens;  // ends with a `done` token
  // Only literals, variables, references and the inline operators, every operator with two
  // operands below it and at most a full stack: the integer path needs no stack checks.
  bool simple = false;
};

class ExpressionCache {
 public:
  static constexpr size_t kEntries = 2048;  // direct-mapped by address

  // The decoded tokens of the expression, decoding it on a miss.
  const CachedExpression& lookup(const uint8_t* expr, size_t n) {
    CachedExpression& c = entries_[slot(expr)];
    if (c.address == expr && c.length == n && same_bytes(c.bytes.data(), expr, n)) return c;
    fill(c, expr, n);
    return c;
  }

 private:
  static size_t slot(const uint8_t* expr) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(expr));
    return size_t((a ^ (a >> 12)) * 0x9E3779B97F4A7C15ull >> 52) & (kEntries - 1);
  }
  // Word-wise comparison; expressions are short and this runs on every evaluation.
  static bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 8) {
      uint64_t d = word(a + n - 8) ^ word(b + n - 8);
      for (size_t i = 0; i + 8 <= n && d == 0; i += 8) d = word(a + i) ^ word(b + i);
      return d == 0;
    }
    if (n >= 4) return ((half(a) ^ half(b)) | (half(a + n - 4) ^ half(b + n - 4))) == 0;
    uint32_t d = 0;
    for (size_t i = 0; i < n; ++i) d |= uint32_t(a[i] ^ b[i]);
    return d == 0;
  }
  static uint32_t half(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static void fill(CachedExpression& c, const uint8_t* expr, size_t n);

  std::vector<CachedExpression> entries_ = std::vector<CachedExpression>(kEntries);
};

// Splits an expression into decoded tokens; a malformed token ends the list, a `done` token
// follows the last. Returns true when the list is simple (see CachedExpression).
bool decode_expression(const uint8_t* expr, size_t n, std::vector<DecodedToken>& out);

}  // namespace mv
