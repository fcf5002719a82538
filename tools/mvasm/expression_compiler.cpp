// Infix to postfix: a recursive-descent parser that emits tokens as it reduces, so operands
// come out before their operator.
#include "expression_compiler.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cp932.h"
#include "platform/text_codec.h"

namespace mv::asmtool {
namespace {

using mbn::Bytes;

// Every token is its one-byte code, the operand length as two little-endian bytes, then the
// operand; for example append_token(out, '+') adds the three bytes '+', 0, 0, and an 8-byte
// operand gives the length bytes 8, 0.
void append_token(Bytes& out, char code, const Bytes& operand = {}) {
  out.push_back(uint8_t(code));
  out.push_back(uint8_t(operand.size()));
  out.push_back(uint8_t(operand.size() >> 8));
  out.insert(out.end(), operand.begin(), operand.end());
}

// A parsed subexpression: its postfix bytes, its static type, whether real arithmetic appears in
// it, and, when it is one variable access, that variable's number.
struct Node {
  Bytes bytes;
  ValueType type = ValueType::Integer;
  bool uses_real = false;
  bool is_variable = false;
  uint16_t variable = 0;
};

const char* type_name(ValueType t) {
  switch (t) {
    case ValueType::Integer: return "integer";
    case ValueType::Real: return "real";
    default: return "text";
  }
}

// Shares the caller's position, so after parse() it points at the first token the expression did
// not use; the tokens are only read.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, size_t& pos, const Symbols& symbols)
      : t_(tokens), pos_(pos), symbols_(symbols) {}

  Node parse() { return binary(0); }

 private:
  // Past the last token a default-constructed Token is returned, so lookahead at the end needs no
  // bounds checks by callers.
  const Token& peek() const {
    static const Token end;
    return pos_ < t_.size() ? t_[pos_] : end;
  }
  bool is_punct(const char* p) const { return peek().kind == Tok::Punct && peek().text == p; }
  void expect(const char* p) {
    if (!is_punct(p)) throw AsmError{std::string("expected '") + p + "' in expression"};
    ++pos_;
  }

  // Levels run from 0 (||) to 8 (* / %); a higher level binds tighter.
  struct BinaryOp {
    const char* text;
    char code;
    int level;
  };
  // Only a token of the given level matches, so "<" at level 5 gives nullptr, and the lexer's
  // single "<=" token never matches "<".
  static const BinaryOp* find_op(const Token& t, int level) {
    static const BinaryOp kOps[] = {
        {"||", '|', 0}, {"&&", '&', 1}, {"|", 'O', 2}, {"^", '^', 3}, {"&", 'A', 4},
        {"==", '=', 5}, {"!=", '!', 5}, {"<", '<', 6}, {">", '>', 6}, {"<=", 'S', 6},
        {">=", 'Z', 6}, {"+", '+', 7}, {"-", '-', 7}, {"*", '*', 8}, {"/", '/', 8},
        {"%", '%', 8},
    };
    if (t.kind != Tok::Punct) return nullptr;
    for (const BinaryOp& op : kOps)
      if (op.level == level && t.text == op.text) return &op;
    return nullptr;
  }

  // Each level parses its operands at the next level up, and the loop makes operators
  // left-associative, e.g. "1-2-3" gives 1 2 - 3 -. Above level 8 the unary and primary forms take
  // over. Depth is counted only on entering level 0, which every parenthesis, index and function
  // argument goes through.
  Node binary(int level) {
    if (level == 0 && ++depth_ > kMaxDepth) throw AsmError{"expression nested too deeply"};
    if (level > 8) return unary();
    Node left = binary(level + 1);
    while (const BinaryOp* op = find_op(peek(), level)) {
      ++pos_;
      Node right = binary(level + 1);
      left = combine(left, right, *op);
    }
    if (level == 0) --depth_;
    return left;
  }

  // Operands are emitted left then right, then the operator. Text allows only '+' (joining, giving
  // text) and '==' / '!=' (giving integer); any other mix with text throws. Numbers at levels 0 to
  // 6 give integer; at levels 7 and 8 the result is real when either side is, so 1 + 2.5 is real
  // but 1 < 2.5 is integer. The result is never a variable access.
  Node combine(const Node& a, const Node& b, const BinaryOp& op) {
    Node n;
    n.bytes = a.bytes;
    n.bytes.insert(n.bytes.end(), b.bytes.begin(), b.bytes.end());
    append_token(n.bytes, op.code);
    n.uses_real = a.uses_real || b.uses_real;
    bool at = a.type == ValueType::Text, bt = b.type == ValueType::Text;
    if (op.code == '+' && at && bt) {
      n.type = ValueType::Text;
    } else if ((op.code == '=' || op.code == '!') && at && bt) {
      n.type = ValueType::Integer;
    } else if (at || bt) {
      throw AsmError{std::string("type mismatch: '") + op.text + "' between " + type_name(a.type) + " and " +
                     type_name(b.type)};
    } else if (op.level <= 6) {
      n.type = ValueType::Integer;  // comparisons and logic give 1 or 0
    } else {
      n.type = (a.type == ValueType::Real || b.type == ValueType::Real) ? ValueType::Real : ValueType::Integer;
    }
    return n;
  }

  // A negative literal may reach 2^63, so -9223372036854775808 is accepted while the same digits
  // without '-' throw; the negation is done in unsigned arithmetic.
  Node literal_integer(uint64_t magnitude, bool negative) {
    if (!negative && magnitude > uint64_t(INT64_MAX)) throw AsmError{"integer literal is too large"};
    if (negative && magnitude > uint64_t(INT64_MAX) + 1) throw AsmError{"integer literal is too large"};
    int64_t v = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    Node n;
    n.bytes = mbn::ExpressionBuilder().integer(v).bytes();
    return n;
  }

  Node literal_real(double v) {
    Node n;
    n.bytes = mbn::ExpressionBuilder().real(v).bytes();
    n.type = ValueType::Real;
    n.uses_real = true;
    return n;
  }

  // Leave decrements the counter on every return and on exceptions, so the depth stays balanced
  // when an error is caught higher up.
  Node unary() {
    if (++unary_depth_ > kMaxDepth) throw AsmError{"expression nested too deeply"};
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{unary_depth_};
    // A minus directly before a number literal folds into one negative literal; otherwise the
    // operand is followed by the R token, e.g. "-a" gives a R.
    if (is_punct("-")) {
      ++pos_;
      if (peek().kind == Tok::Int) return literal_integer(t_[pos_++].integer, true);
      if (peek().kind == Tok::Real) return literal_real(-t_[pos_++].real);
      Node x = unary();
      if (x.type == ValueType::Text) throw AsmError{"type mismatch: '-' of a text"};
      append_token(x.bytes, 'R');
      return x;
    }
    // Logical not is encoded as comparison with zero: "!a" gives a 0 =, an integer 1 or 0.
    if (is_punct("!")) {
      ++pos_;
      Node x = unary();
      if (x.type == ValueType::Text) throw AsmError{"type mismatch: '!' of a text"};
      Bytes zero = mbn::ExpressionBuilder().integer(0).bytes();
      x.bytes.insert(x.bytes.end(), zero.begin(), zero.end());
      append_token(x.bytes, '=');
      x.type = ValueType::Integer;
      return x;
    }
    return primary();
  }

  // Text literals are stored as CP932: ordinary strings are converted from UTF-8 first, x"..."
  // bytes are taken as they are, and both pass check_text_literal. A {...} token list is copied
  // verbatim and keeps the default integer type, with no type checking.
  Node primary() {
    const Token& t = peek();
    switch (t.kind) {
      case Tok::Int: ++pos_; return literal_integer(t.integer, false);
      case Tok::Real: ++pos_; return literal_real(t.real);
      case Tok::String: {
        ++pos_;
        Node n;
        std::string text = utf8_to_cp932(t.text);
        check_text_literal(text);
        n.bytes = mbn::ExpressionBuilder().text(text).bytes();
        n.type = ValueType::Text;
        return n;
      }
      case Tok::Hex: {
        ++pos_;
        Node n;
        check_text_literal(t.text);
        n.bytes = mbn::ExpressionBuilder().text(t.text).bytes();
        n.type = ValueType::Text;
        return n;
      }
      case Tok::Raw: {
        ++pos_;
        Node n;
        n.bytes = parse_raw_tokens(t.text);
        return n;
      }
      case Tok::Punct:
        // A parenthesized expression returns the inner node unchanged, so "(a)" still counts as a
        // single variable access.
        if (t.text == "(") {
          ++pos_;
          Node x = binary(0);
          expect(")");
          return x;
        }
        if (t.text == "#" || t.text == "`") return variable_access();
        break;
      case Tok::Var: return variable_access();
      // str, num and ref act as functions only when '(' follows; otherwise the identifier is
      // looked up as a variable. str turns a number into text with 's', num a text into an integer
      // with 'i', and ref takes a bare variable reference; only ref keeps the variable flag.
      case Tok::Ident: {
        if ((t.text == "str" || t.text == "num" || t.text == "ref") && pos_ + 1 < t_.size() &&
            t_[pos_ + 1].kind == Tok::Punct && t_[pos_ + 1].text == "(") {
          std::string fn = t.text;
          pos_ += 2;
          Node x = fn == "ref" ? reference() : binary(0);
          expect(")");
          if (fn == "str") {
            if (x.type == ValueType::Text) throw AsmError{"type mismatch: str() of a text"};
            append_token(x.bytes, 's');
            x.type = ValueType::Text;
          } else if (fn == "num") {
            if (x.type != ValueType::Text) throw AsmError{"type mismatch: num() of a number"};
            append_token(x.bytes, 'i');
            x.type = ValueType::Integer;
          }
          if (fn != "ref") x.is_variable = false;
          return x;
        }
        return variable_access();
      }
      default: break;
    }
    throw AsmError{t.kind == Tok::End ? "expression expected" : "unexpected '" + t.text + "' in expression"};
  }

  // [prefix] name-or-$N
  VarInfo variable_name(uint8_t& prefix) {
    // Only a $N or an identifier may follow the prefix; $N goes straight to by_number, while an
    // unknown name throws before the position moves.
    prefix = 0;
    if (is_punct("#")) { prefix = '#'; ++pos_; }
    else if (is_punct("`")) { prefix = '`'; ++pos_; }
    const Token& t = peek();
    if (t.kind == Tok::Var) {
      ++pos_;
      return symbols_.by_number(uint16_t(t.integer));
    }
    if (t.kind == Tok::Ident) {
      std::optional<VarInfo> v = symbols_.by_name(t.text);
      if (!v) throw AsmError{"unknown variable '" + t.text + "'"};
      ++pos_;
      return *v;
    }
    throw AsmError{"variable expected"};
  }

  // '#' reads a number variable as text and '`' reads a text variable as an integer; each refuses
  // the other kind.
  static ValueType converted(const VarInfo& v, uint8_t prefix) {
    if (prefix == '#') {
      if (v.type == ValueType::Text) throw AsmError{"type mismatch: '#' turns a number into text"};
      return ValueType::Text;
    }
    if (prefix == '`') {
      if (v.type != ValueType::Text) throw AsmError{"type mismatch: '`' turns a text into a number"};
      return ValueType::Integer;
    }
    return v.type;
  }

  // Emits a reference token rather than a value access, keeping the variable's number for the
  // caller's is_variable checks.
  Node reference() {
    uint8_t prefix;
    VarInfo v = variable_name(prefix);
    Node n;
    n.bytes = mbn::ExpressionBuilder().reference(v.number, prefix).bytes();
    n.is_variable = true;
    n.variable = v.number;
    return n;
  }

  // Without brackets a declared array throws; with them the output is the array-open token, the
  // indexes separated by ',' tokens, and a closing ')' token, e.g. "a[1,2]" gives open 1 , 2 ).
  // Undeclared $N variables (known false) skip the index-count check. The indexes' uses_real flags
  // are not merged into the result.
  Node variable_access() {
    uint8_t prefix;
    VarInfo v = variable_name(prefix);
    Node n;
    n.type = converted(v, prefix);
    n.uses_real = n.type == ValueType::Real;
    n.is_variable = true;
    n.variable = v.number;
    if (!is_punct("[")) {
      if (v.known && !v.sizes.empty())
        throw AsmError{"array variable needs " + std::to_string(v.sizes.size()) + " index(es)"};
      n.bytes = mbn::ExpressionBuilder().variable(v.number, prefix).bytes();
      return n;
    }
    ++pos_;
    n.bytes = mbn::ExpressionBuilder().array_open(v.number, prefix).bytes();
    size_t count = 0;
    for (;;) {
      Node index = binary(0);
      if (index.type == ValueType::Text) throw AsmError{"type mismatch: an array index must be a number"};
      if (count) append_token(n.bytes, ',');
      n.bytes.insert(n.bytes.end(), index.bytes.begin(), index.bytes.end());
      ++count;
      if (is_punct(",")) { ++pos_; continue; }
      expect("]");
      break;
    }
    // The limit is checked after all indexes are parsed, so nine well-formed indexes report this
    // error rather than a parse error.
    if (count > 8) throw AsmError{"an array access takes at most 8 indexes"};
    if (v.known && v.sizes.size() != count)
      throw AsmError{"variable takes " + std::to_string(v.sizes.size()) + " index(es), not " + std::to_string(count)};
    append_token(n.bytes, ')');
    return n;
  }

  static constexpr int kMaxDepth = 200;  // keeps the recursion far from the stack's end
  const std::vector<Token>& t_;
  size_t& pos_;
  const Symbols& symbols_;
  int depth_ = 0;
  int unary_depth_ = 0;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte, high digit first: "0aff" gives 0x0a, 0xff.
Bytes hex_bytes(const std::string& s) {
  if (s.size() % 2) throw AsmError{"odd number of hex digits in token list"};
  Bytes out;
  for (size_t i = 0; i < s.size(); i += 2) {
    int a = hex_digit(s[i]), b = hex_digit(s[i + 1]);
    if (a < 0 || b < 0) throw AsmError{"bad hex digit in token list"};
    out.push_back(uint8_t(a * 16 + b));
  }
  return out;
}

// Lowercase, two digits per byte, high digit first, the reverse of hex_bytes.
std::string hex_string(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// The low n bytes, least significant first: little_endian(0x1234, 2) gives 0x34, 0x12; a negative
// value cast to uint64_t gives its two's-complement bytes, so B:-1 stores 0xff.
Bytes little_endian(uint64_t v, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

}  // namespace

// Steps over a lead byte together with the byte after it, so a second byte that looks like a lead
// byte is not taken as one; only a lead byte in the last position throws.
void check_text_literal(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (is_lead_byte(uint8_t(text[i]))) {
      if (i + 1 == text.size())
        throw AsmError{"a text literal cannot end with a half-width katakana or a lone lead byte (the engine would "
                       "read the closing delimiter with it); add a character after it"};
      i += 2;
    } else {
      ++i;
    }
  }
}

// pos is advanced past the expression and stops at the first token that cannot continue it, such
// as a top-level ','.
CompiledExpression compile_expression(const std::vector<Token>& tokens, size_t& pos, const Symbols& symbols) {
  Parser parser(tokens, pos, symbols);
  Node n = parser.parse();
  CompiledExpression e;
  e.bytes = n.bytes;
  e.type = n.type;
  e.uses_real = n.uses_real;
  e.is_variable = n.is_variable;
  e.variable = n.variable;
  return e;
}

// pos is taken by value, and any token left after the expression is an error.
CompiledExpression compile_whole_expression(const std::vector<Token>& tokens, size_t pos, const Symbols& symbols) {
  CompiledExpression e = compile_expression(tokens, pos, symbols);
  if (pos != tokens.size()) throw AsmError{"unexpected '" + tokens[pos].text + "' after expression"};
  return e;
}

// Items: B:n W:n I:n L:n (integers of that width), F:<16 hex digits> (the double's bits),
// M:<hex> (the operand, delimiters included), H:n H#:n H`:n H%p:n (likewise V, v), the
// operand-less operators by their code, and ?c:<hex> for any token (c the decimal code).
Bytes parse_raw_tokens(const std::string& text) {
  Bytes out;
  size_t i = 0;
  while (i < text.size()) {
    // Items are separated by spaces or tabs; runs of them are skipped.
    if (text[i] == ' ' || text[i] == '\t') { ++i; continue; }
    size_t end = text.find_first_of(" \t", i);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(i, end - i);
    i = end;
    // A one-character item is an operator with no operand. Longer items are the code, then an
    // optional prefix before ':', then the value; in "H#:1000" the code is 'H', cmd is "#" and
    // value is "1000".
    char code = item[0];
    if (item.size() == 1) {
      if (!std::strchr("),R+-*/%=!><ZS&|AO^si", code)) throw AsmError{"unknown token '" + item + "'"};
      append_token(out, code);
      continue;
    }
    size_t colon = item.find(':');
    if (colon == std::string::npos) throw AsmError{"token '" + item + "' needs ':'"};
    std::string cmd = item.substr(1, colon - 1), value = item.substr(colon + 1);
    // Accepts only a whole signed decimal; an empty value or trailing characters throw.
    auto number = [&]() {
      char* e = nullptr;
      long long v = std::strtoll(value.c_str(), &e, 10);
      if (value.empty() || *e) throw AsmError{"bad number in token '" + item + "'"};
      return v;
    };
    switch (code) {
      case 'B': append_token(out, 'B', little_endian(uint64_t(number()), 1)); break;
      case 'W': append_token(out, 'W', little_endian(uint64_t(number()), 2)); break;
      case 'I': append_token(out, 'I', little_endian(uint64_t(number()), 4)); break;
      case 'L': append_token(out, 'L', little_endian(uint64_t(number()), 8)); break;
      // The 16 digits are written most significant byte first and stored reversed, so
      // F:0102030405060708 becomes the bytes 08 07 06 05 04 03 02 01.
      case 'F': {
        Bytes bits = hex_bytes(value);
        if (bits.size() != 8) throw AsmError{"F token needs 16 hex digits"};
        append_token(out, 'F', Bytes(bits.rbegin(), bits.rend()));
        break;
      }
      case 'M': append_token(out, 'M', hex_bytes(value)); break;
      // The operand is the prefix byte (0, '#', '`', or the decimal value after '%') followed by
      // the 16-bit number, three bytes in all.
      case 'H': case 'V': case 'v': {
        uint8_t prefix = 0;
        if (cmd == "#") prefix = '#';
        else if (cmd == "`") prefix = '`';
        else if (!cmd.empty() && cmd[0] == '%') prefix = uint8_t(std::atoi(cmd.c_str() + 1));
        else if (!cmd.empty()) throw AsmError{"bad prefix in token '" + item + "'"};
        Bytes operand{prefix};
        Bytes n = little_endian(uint64_t(number()), 2);
        operand.insert(operand.end(), n.begin(), n.end());
        append_token(out, code, operand);
        break;
      }
      // The decimal code between '?' and ':' becomes the token code and the hex becomes the
      // operand as it is.
      case '?': append_token(out, char(std::atoi(cmd.c_str())), hex_bytes(value)); break;
      default: throw AsmError{"unknown token '" + item + "'"};
    }
  }
  return out;
}

// Reads tokens in the layout append_token writes; a token whose header or operand runs past the
// end sets ok to false and returns the text formatted so far.
std::string format_raw_tokens(const Bytes& e, bool& ok) {
  ok = true;
  std::string s;
  size_t i = 0;
  while (i < e.size()) {
    if (i + 3 > e.size()) { ok = false; return s; }
    char code = char(e[i]);
    size_t n = size_t(e[i + 1] | e[i + 2] << 8);
    if (i + 3 + n > e.size()) { ok = false; return s; }
    const uint8_t* p = e.data() + i + 3;
    i += 3 + n;
    if (!s.empty()) s += ' ';
    char buf[64];
    // Sign-extends from the operand's width, so a B operand 0xff prints as B:-1, which the signed
    // parse turns back into 0xff.
    auto as_signed = [&](int width) {
      uint64_t v = 0;
      for (int k = 0; k < width; ++k) v |= uint64_t(p[k]) << (8 * k);
      if (width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
      return int64_t(v);
    };
    // Each named form is used only with its expected operand size; anything else falls back to
    // ?c:hex, so tokens outside the named forms still come out as text parse_raw_tokens accepts.
    if ((code == 'B' && n == 1) || (code == 'W' && n == 2) || (code == 'I' && n == 4) || (code == 'L' && n == 8)) {
      std::snprintf(buf, sizeof buf, "%c:%" PRId64, code, as_signed(int(n)));
      s += buf;
    } else if (code == 'F' && n == 8) {
      Bytes reversed(p, p + 8);
      std::string h = hex_string(Bytes(reversed.rbegin(), reversed.rend()).data(), 8);
      s += "F:" + h;
    } else if (code == 'M') {
      s += "M:" + hex_string(p, n);
    } else if ((code == 'H' || code == 'V' || code == 'v') && n == 3) {
      s += code;
      if (p[0] == '#') s += '#';
      else if (p[0] == '`') s += '`';
      else if (p[0] != 0) s += "%" + std::to_string(p[0]);
      s += ":" + std::to_string(p[1] | p[2] << 8);
    } else if (n == 0 && code && std::strchr("),R+-*/%=!><ZS&|AO^si", code)) {
      s += code;
    } else {
      s += "?" + std::to_string(uint8_t(code)) + ":" + hex_string(p, n);
    }
  }
  return s;
}

}  // namespace mv::asmtool
