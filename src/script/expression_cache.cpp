/*
 * Decodes an expression's bytes into a token list and fills cache entries with it. Each token is a
 * three-byte header (operator byte, then a 16-bit operand length) followed by its operand. While
 * decoding, a simulated stack depth decides whether the list is simple; only simple lists get
 * their `fast` field set, fusing a literal or variable with the operator after it. fill stores the
 * address, length and a copy of the bytes, which lookup compares on every hit.
 */
#include "script/expression_cache.h"

#include "common/le_reader.h"

namespace mv {

void ExpressionCache::fill(CachedExpression& c, const uint8_t* expr, size_t n) {
  c.address = expr;
  c.length = n;
  // The copy is what lookup compares against, so a buffer rewritten at the same address and length
  // misses and is decoded again.
  c.bytes.assign(expr, expr + n);
  c.simple = decode_expression(expr, n, c.tokens);
}

namespace {

// Stack depth after a simple token, or -1 when the token is not simple or lacks operands.
int simple_depth(TokenKind kind, int depth) {
  switch (kind) {
    case TokenKind::nop: return depth;
    case TokenKind::push_int:
    case TokenKind::variable:
    case TokenKind::reference: return depth + 1;
    case TokenKind::generic:
    case TokenKind::malformed:
    case TokenKind::done: return -1;
    // The two-operand operators take two entries and leave one: depth 2 becomes 1, while depth 1
    // has no left operand and makes the list not simple.
    default: return depth >= 2 ? depth - 1 : -1;
  }
}

}  // namespace

bool decode_expression(const uint8_t* expr, size_t n, std::vector<DecodedToken>& out) {
  out.clear();
  size_t pos = 0;
  int depth = 0;  // -1 once the list is known not to be simple
  while (pos < n) {
    DecodedToken t;
    // Reading the length only when three header bytes remain keeps load_u16 inside the buffer.
    const size_t length = n - pos < 3 ? 0 : load_u16(expr + pos + 1);
    // Example: 5 bytes left and a length of 3 gives 3 > 2, so the operand would run past the end
    // and the list stops with a malformed token.
    if (n - pos < 3 || length > n - pos - 3) {
      t.kind = TokenKind::malformed;
      out.push_back(t);
      depth = -1;
      break;
    }
    const uint8_t code = expr[pos];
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
        if (length >= 3 && operand[0] != '#')
          t.kind = TokenKind::variable, t.value = int64_t(load_u16(operand + 1)) | int64_t(operand[0]) << 32;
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
    if (depth >= 0) depth = simple_depth(t.kind, depth);
    // Deeper lists are treated as not simple, so the unchecked path never has to hold more than
    // 1024 entries.
    if (depth > 1024) depth = -1;
  }
  DecodedToken end;
  end.kind = TokenKind::done;
  out.push_back(end);
  // A list that is not simple returns with every `fast` left at 0.
  if (depth < 0) return false;
  // Fuse a literal or a variable with the operator after it.
  for (DecodedToken& t : out) t.fast = FastKind(t.kind);
  for (size_t k = 0; k + 1 < out.size(); ++k) {
    TokenKind next = out[k + 1].kind;
    // Relies on add through less_equal being consecutive in TokenKind and in the same order as
    // each fused group: sub gives op 1, so a literal before it becomes sub_literal.
    if (next < TokenKind::add || next > TokenKind::less_equal) continue;
    int op = int(next) - int(TokenKind::add);
    if (out[k].kind == TokenKind::push_int)
      out[k].fast = FastKind(int(FastKind::add_literal) + op);
    else if (out[k].kind == TokenKind::variable)
      out[k].fast = FastKind(int(FastKind::add_variable) + op);
    else
      continue;
    // Example: push 3, push 4, add. At k 0 the next token is a literal, so nothing changes; at k 1
    // the literal before add becomes add_literal and k skips the add. The operator keeps its own
    // kind, and the fast loop skips it.
    ++k;  // the operator belongs to the pair
  }
  return true;
}

}  // namespace mv
