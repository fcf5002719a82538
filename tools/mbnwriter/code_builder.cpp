// Expressions and instructions of a script image: the token and instruction encoders.
#include <cstring>

#include "common/cp932.h"
#include "mbn_writer.h"

namespace mv::mbn {

namespace {

// Little-endian: put_u16(0x1234) appends 0x34 then 0x12; put_u32 and put_u64 extend the same order
// to 4 and 8 bytes.
void put_u16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A token is its code byte, a 16-bit little-endian operand length, then the operand: integer 5
// becomes 'B', 0x01, 0x00, 0x05.
void token(Bytes& out, char code, const Bytes& operand) {
  out.push_back(uint8_t(code));
  put_u16(out, uint16_t(operand.size()));
  out.insert(out.end(), operand.begin(), operand.end());
}

// Three bytes: the prefix first, then the variable number low byte first.
Bytes variable_operand(uint16_t number, uint8_t prefix) {
  Bytes b{prefix};
  put_u16(b, number);
  return b;
}

}  // namespace

ExpressionBuilder& ExpressionBuilder::integer(int64_t v) {
  Bytes operand;
  char code;
  // Picks the narrowest signed width: -1 gives 'B' 0xFF, 300 gives 'W' 0x2C 0x01, and 70000 gives
  // 'I' with 4 bytes.
  if (v >= INT8_MIN && v <= INT8_MAX) {
    code = 'B';
    operand.push_back(uint8_t(v));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    code = 'W';
    put_u16(operand, uint16_t(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    code = 'I';
    put_u32(operand, uint32_t(v));
  } else {
    code = 'L';
    put_u64(operand, uint64_t(v));
  }
  token(bytes_, code, operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::real(double v) {
  uint64_t bits;
  // memcpy copies the IEEE bit pattern without breaking aliasing rules, and it is then stored
  // little-endian like an integer.
  std::memcpy(&bits, &v, sizeof bits);
  Bytes operand;
  put_u64(operand, bits);
  token(bytes_, 'F', operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::text(const std::string& text) {
  // Escape first; double-byte characters go as they stand (the reader copies them as pairs).
  Bytes body;
  std::string_view s(text);
  for (size_t i = 0; i < s.size();) {
    // char_length_at reports 2 for a double-byte character, and i advances by that length so trail
    // bytes are never tested as escapes.
    size_t n = char_length_at(s, i);
    if (n == 2) {
      body.push_back(uint8_t(s[i]));
      body.push_back(uint8_t(s[i + 1]));
    } else if (s[i] == '\\' || s[i] == '\n' || s[i] == '\t') {
      body.push_back('\\');
      body.push_back(s[i] == '\\' ? '\\' : s[i] == '\n' ? 'n' : 't');
    } else {
      body.push_back(uint8_t(s[i]));
    }
    i += n;
  }
  // The delimiter: a byte that occurs nowhere in the body, preferring the usual quotes.
  bool used[256] = {};
  // Trail bytes are counted as used too, since any body byte would end the literal early if chosen
  // as the delimiter.
  for (uint8_t b : body) used[b] = true;
  uint8_t delimiter = '"';
  const std::string_view preferred = "\"'|#$%&!~^@`;:,?=_";
  bool found = false;
  for (char c : preferred)
    if (!used[uint8_t(c)]) {
      delimiter = uint8_t(c);
      found = true;
      break;
    }
  // Reached only when every preferred byte occurs in the body; backslash is skipped because it
  // starts escapes.
  for (int c = 1; !found && c < 0x80; ++c)
    if (c != '\\' && !used[c]) {
      delimiter = uint8_t(c);
      found = true;
    }
  Bytes operand{delimiter};
  operand.insert(operand.end(), body.begin(), body.end());
  operand.push_back(delimiter);
  token(bytes_, 'M', operand);
  return *this;
}

ExpressionBuilder& ExpressionBuilder::variable(uint16_t number, uint8_t prefix) {
  token(bytes_, 'H', variable_operand(number, prefix));
  return *this;
}

ExpressionBuilder& ExpressionBuilder::array_open(uint16_t number, uint8_t prefix) {
  token(bytes_, 'V', variable_operand(number, prefix));
  return *this;
}

ExpressionBuilder& ExpressionBuilder::reference(uint16_t number, uint8_t prefix) {
  token(bytes_, 'v', variable_operand(number, prefix));
  return *this;
}

ExpressionBuilder& ExpressionBuilder::op(char code) {
  token(bytes_, code, {});
  return *this;
}

ExpressionBuilder& ExpressionBuilder::raw(char code, const Bytes& operand) {
  token(bytes_, code, operand);
  return *this;
}

uint32_t CodeBuilder::add_expression(const Bytes& expression) {
  // The offset is the area's size before appending: after a 12-byte expression the next one starts
  // at offset 12.
  uint32_t offset = uint32_t(expressions_.size());
  expressions_.insert(expressions_.end(), expression.begin(), expression.end());
  return offset;
}

ArgumentRecord CodeBuilder::argument(uint8_t id, const Bytes& expression, uint8_t expression_type, uint8_t op) {
  ArgumentRecord r;
  r.id = id;
  r.expression_type = expression_type;
  r.op = op;
  r.length = uint32_t(expression.size());
  // The record stores where the expression starts and how long it is, so instructions point into
  // the shared expression area instead of carrying it.
  r.offset = add_expression(expression);
  return r;
}

uint32_t CodeBuilder::instruction(uint8_t opcode, uint32_t line, const std::vector<ArgumentRecord>& arguments) {
  // Layout: opcode, argument count, 4-byte line, then one 12-byte record per argument, so an
  // instruction with two arguments takes 6 + 24 = 30 bytes.
  uint32_t position = uint32_t(code_.size());
  code_.push_back(opcode);
  code_.push_back(uint8_t(arguments.size()));
  put_u32(code_, line);
  for (const ArgumentRecord& a : arguments) {
    code_.push_back(a.id);
    code_.push_back(a.unused);
    code_.push_back(a.expression_type);
    code_.push_back(a.op);
    put_u32(code_, a.length);
    put_u32(code_, a.offset);
  }
  return position;
}

uint32_t CodeBuilder::message_instruction(uint32_t line, uint32_t operand) {
  uint32_t position = uint32_t(code_.size());
  // A 10-byte form: opcode, a zero argument count, the line, then the operand where the records
  // would be.
  code_.push_back(56);
  code_.push_back(0);
  put_u32(code_, line);
  put_u32(code_, operand);
  return position;
}

void CodeBuilder::patch_argument_length(uint32_t position, int index, uint32_t value) {
  // The 6-byte head, 12 bytes per earlier record, then 4 bytes (id, unused, type, op) reach the
  // length field: index 1 at position 100 gives 122. Positions past the end of the code leave it
  // unchanged.
  size_t at = size_t(position) + 6 + 12 * size_t(index) + 4;
  if (at + 4 > code_.size()) return;
  for (int i = 0; i < 4; ++i) code_[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace mv::mbn
