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
  variable,   // 'H' without the '#' prefix; the variable number in `value`
  reference,  // 'v'; the variable number in `value`
  add, sub, mul, less, greater, equal, not_equal, greater_equal, less_equal,
};

struct DecodedToken {
  TokenKind kind = TokenKind::generic;
  uint8_t code = 0;      // the operator byte
  uint16_t length = 0;   // operand length
  uint32_t operand = 0;  // operand offset from the start of the expression
  int64_t value = 0;
};

struct CachedExpression {
  const uint8_t* address = nullptr;
  size_t length = 0;
  std::vector<uint8_t> bytes;  // the expression as it was decoded
  std::vector<DecodedToken> tokens;
};

class ExpressionCache {
 public:
  static constexpr size_t kEntries = 2048;  // direct-mapped by address

  // The decoded tokens of the expression, decoding it on a miss.
  const CachedExpression& lookup(const uint8_t* expr, size_t n) {
    CachedExpression& c = entries_[slot(expr)];
    if (c.address == expr && c.length == n && (n == 0 || std::memcmp(c.bytes.data(), expr, n) == 0)) return c;
    fill(c, expr, n);
    return c;
  }
  void clear() { entries_.assign(kEntries, CachedExpression()); }

 private:
  static size_t slot(const uint8_t* expr) {
    uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(expr));
    return size_t((a ^ (a >> 12)) * 0x9E3779B97F4A7C15ull >> 52) & (kEntries - 1);
  }
  static void fill(CachedExpression& c, const uint8_t* expr, size_t n);

  std::vector<CachedExpression> entries_ = std::vector<CachedExpression>(kEntries);
};

// Splits an expression into decoded tokens; a malformed token ends the list.
void decode_expression(const uint8_t* expr, size_t n, std::vector<DecodedToken>& out);

}  // namespace mv
