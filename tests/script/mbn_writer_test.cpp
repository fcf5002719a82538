/*
 * Checks that the writer's expression and code builders lay out bytes the way the script reader
 * takes them apart. Text literals are decoded by a local reader that follows the same escape
 * rules. Integers are checked for the narrowest width code. One instruction and one message
 * instruction are inspected byte by byte. Each case makes a fresh builder, so nothing carries over
 * between cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/le_reader.h"
#include "mbnwriter/mbn_writer.h"

namespace mv {
namespace {

using mbn::Bytes;

// Reads a text literal back by the reader's rules: a backslash before '\\', 'n' or 't' gives
// that character, before anything else it is dropped; a double-byte pair is copied whole.
std::string read_literal(const Bytes& token) {
  // A literal token is 'M', then a 16-bit length that counts everything after those three bytes
  // (opening delimiter, body, closing delimiter), so the length plus 3 must equal the token size.
  EXPECT_EQ(token[0], 'M');
  size_t length = load_u16(&token[1]);
  EXPECT_EQ(length + 3, token.size());
  uint8_t delimiter = token[3];
  std::string out;
  for (size_t i = 4; i < token.size();) {
    uint8_t c = token[i];
    if (c == delimiter) {
      EXPECT_EQ(i + 1, token.size()) << "literal ends before its operand";
      return out;
    }
    // A lead byte in 0x81..0xFE always takes the next byte with it, so a trail byte equal to the
    // delimiter or to '\\' is copied rather than acted on; a lead byte that is the last byte falls
    // through and is taken alone.
    if (c >= 0x81 && c <= 0xFE && i + 1 < token.size()) {
      out += char(c);
      out += char(token[i + 1]);
      i += 2;
      continue;
    }
    if (c == '\\' && i + 1 < token.size()) {
      uint8_t next = token[i + 1];
      if (next == '\\' || next == 'n' || next == 't') {
        out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        i += 2;
        continue;
      }
      ++i;  // dropped; the next character is handled as usual
      continue;
    }
    out += char(c);
    ++i;
  }
  // Reached only when the bytes run out before the delimiter appears a second time.
  ADD_FAILURE() << "no closing delimiter";
  return out;
}

TEST(MbnWriter, TextLiteralsReadBackExactly) {
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and apostrophe ' and bar |",
      "back\\slash, line\nfeed, tab\t",
      "\\n is not a line feed",
      "\x83\x5C\x95\x5C trail backslashes",  // the trail bytes are 0x5C and must not be escaped
      "\"'|#$@!~^`&*+=:;,.?/<>()[]{}0123456789",
  };
  // Every printable character at once: the delimiter must come from elsewhere.
  std::string all;
  for (int c = 0x20; c < 0x7F; ++c) all += char(c);
  // A one-element loop, so this built text goes through the same build-and-read steps as the list
  // below.
  for (const std::string& t : {std::string(all)}) {
    mbn::ExpressionBuilder b;
    b.text(t);
    EXPECT_EQ(read_literal(b.bytes()), t);
  }
  for (const std::string& t : texts) {
    mbn::ExpressionBuilder b;
    b.text(t);
    EXPECT_EQ(read_literal(b.bytes()), t) << t;
  }
}

TEST(MbnWriter, IntegersTakeTheSmallestWidth) {
  struct Case {
    int64_t value;
    char code;
    size_t width;
  };
  // Each pair sits on a width boundary: 127/128 and -128/-129 for 8 bits, 32767/32768 for 16,
  // -2147483648/2147483648 for 32, and INT64_MIN needs all 8 bytes.
  const Case cases[] = {
      {0, 'B', 1},          {127, 'B', 1},          {-128, 'B', 1},         {128, 'W', 2},
      {-129, 'W', 2},       {32767, 'W', 2},        {32768, 'I', 4},        {-2147483648LL, 'I', 4},
      {2147483648LL, 'L', 8}, {INT64_MIN, 'L', 8},
  };
  for (const Case& c : cases) {
    mbn::ExpressionBuilder b;
    b.integer(c.value);
    const Bytes& t = b.bytes();
    // An integer token is its type code, a 16-bit width, then the value in that many bytes, so a
    // 2-byte value gives a 5-byte token.
    ASSERT_EQ(t.size(), 3 + c.width) << c.value;
    EXPECT_EQ(t[0], c.code);
    EXPECT_EQ(load_u16(&t[1]), c.width);
    int64_t back = 0;
    switch (c.width) {
      // Narrow widths are loaded unsigned and cast to the signed type, so negative values
      // sign-extend back to the int64 compared.
      case 1: back = int8_t(t[3]); break;
      case 2: back = int16_t(load_u16(&t[3])); break;
      case 4: back = load_i32(&t[3]); break;
      default: back = load_i64(&t[3]); break;
    }
    EXPECT_EQ(back, c.value);
  }
}

TEST(MbnWriter, InstructionsAndVariableTokensFollowTheLayout) {
  mbn::CodeBuilder code;
  Bytes expr = mbn::ExpressionBuilder().variable(1234, '#').integer(1).op('+').bytes();
  // The variable token takes 6 bytes ('H', length 3, type character, 16-bit number), the integer 1
  // takes 4 (as in the test above), and the '+' operator takes the remaining 3.
  ASSERT_EQ(expr.size(), 6u + 4u + 3u);
  EXPECT_EQ(expr[0], 'H');
  EXPECT_EQ(load_u16(&expr[1]), 3);
  EXPECT_EQ(expr[3], '#');
  EXPECT_EQ(load_u16(&expr[4]), 1234);

  // A 5-byte expression is placed first, so the argument's expression offset comes out as 5 rather
  // than 0 and can be checked.
  code.add_expression(Bytes(5, 0));
  // From the checks below: opcode byte, argument count, 32-bit value 77, then a 12-byte argument
  // record (id, expression type at 8, operator at 9, 32-bit length at 10, 32-bit offset at 14), so
  // 18 bytes in all.
  uint32_t at = code.instruction(24, 77, {code.argument(0, expr, 3, 2)});
  // The message instruction starts where the first one ends, at 18; its first byte is 56 and its
  // 32-bit value is at its own offset 6, which makes 28 bytes of code.
  uint32_t msg = code.message_instruction(78, 0xABCDEF01);
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(msg, 18u);
  const Bytes& c = code.code();
  ASSERT_EQ(c.size(), 28u);
  EXPECT_EQ(c[0], 24);
  EXPECT_EQ(c[1], 1);
  EXPECT_EQ(load_u32(&c[2]), 77u);
  EXPECT_EQ(c[6], 0);   // id
  EXPECT_EQ(c[8], 3);   // expression type
  EXPECT_EQ(c[9], 2);   // operator
  EXPECT_EQ(load_u32(&c[10]), expr.size());
  EXPECT_EQ(load_u32(&c[14]), 5u);  // after the first expression
  EXPECT_EQ(c[18], 56);
  EXPECT_EQ(load_u32(&c[24]), 0xABCDEF01u);
  // Rewrites the length field of argument 0 of the instruction at `at` in place; the high bits in
  // the value show that all 32 bits are written.
  code.patch_argument_length(at, 0, 0x10000003);
  EXPECT_EQ(load_u32(&code.code()[10]), 0x10000003u);
}

}  // namespace
}  // namespace mv
