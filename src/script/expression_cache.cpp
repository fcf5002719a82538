#include "script/expression_cache.h"

#include "common/le_reader.h"

namespace mv {

void ExpressionCache::fill(CachedExpression& c, const uint8_t* expr, size_t n) {
  c.address = expr;
  c.length = n;
  c.bytes.assign(expr, expr + n);
  decode_expression(expr, n, c.tokens);
}

void decode_expression(const uint8_t* expr, size_t n, std::vector<DecodedToken>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < n) {
    DecodedToken t;
    if (n - pos < 3) {
      t.kind = TokenKind::malformed;
      out.push_back(t);
      return;
    }
    const uint8_t code = expr[pos];
    const size_t length = load_u16(expr + pos + 1);
    if (length > n - pos - 3) {
      t.kind = TokenKind::malformed;
      out.push_back(t);
      return;
    }
    const uint8_t* operand = expr + pos + 3;
    t.code = code;
    t.length = uint16_t(length);
    t.operand = uint32_t(pos + 3);
    pos += 3 + length;
    // Operands too short for their operator stay generic: the token routine reports them.
    switch (code) {
      case 'B':
        if (length >= 1) t.kind = TokenKind::push_int, t.value = int8_t(operand[0]);
        break;
      case 'W':
        if (length >= 2) t.kind = TokenKind::push_int, t.value = int16_t(load_u16(operand));
        break;
      case 'I':
        if (length >= 4) t.kind = TokenKind::push_int, t.value = load_i32(operand);
        break;
      case 'L':
        if (length >= 8) t.kind = TokenKind::push_int, t.value = load_i64(operand);
        break;
      case 'H':
        if (length >= 3 && operand[0] != '#') t.kind = TokenKind::variable, t.value = load_u16(operand + 1);
        break;
      case 'v':
        if (length >= 3) t.kind = TokenKind::reference, t.value = load_u16(operand + 1);
        break;
      case ',': t.kind = TokenKind::nop; break;
      case '+': t.kind = TokenKind::add; break;
      case '-': t.kind = TokenKind::sub; break;
      case '*': t.kind = TokenKind::mul; break;
      case '<': t.kind = TokenKind::less; break;
      case '>': t.kind = TokenKind::greater; break;
      case '=': t.kind = TokenKind::equal; break;
      case '!': t.kind = TokenKind::not_equal; break;
      case 'Z': t.kind = TokenKind::greater_equal; break;
      case 'S': t.kind = TokenKind::less_equal; break;
      default: break;
    }
    out.push_back(t);
  }
}

}  // namespace mv
