/*
 * Tests the script expression evaluator in its integer, real and text modes on byte streams built
 * with ExpressionBuilder. The fixture declares integer, real and text variables and a 3 by 4
 * integer array, and wraps each evaluation entry point. Its text helper fills the output with a
 * marker first, so a result that leaves the buffer untouched shows up. The tests cover wrapping
 * and truncating arithmetic, literal escapes and length cuts, the state left after array access,
 * the declaration and labels-only modes, malformed streams that report and stop, and conversions
 * that do not depend on the process locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "script/errors.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

// Copies the operand bytes as they stand, so raw tokens can carry delimiters and escapes that the
// builder would otherwise quote.
Bytes literal(const std::string& operand) { return Bytes(operand.begin(), operand.end()); }

class ExpressionTest : public ScriptFixture {
 protected:
  // Elements are stored row-major, so in the 3 by 4 array 1010 element 11 is (2,3), since 2*4+3 =
  // 11, and element 4 is (1,0); the array tests rely on these two values.
  void SetUp() override {
    declare_int(1000, 42);
    declare_real(1001, 2.9);
    declare_real(1002, -2.9);
    declare_text(1003, "  17abc");
    declare_text(1004, "ab");
    declare_int(1010, 0, {3, 4});
    store_integer_element(engine, 1010, 11, 77);
    store_integer_element(engine, 1010, 4, 14);
  }
  // Each helper passes the whole stream, so every case is evaluated from its first token to its
  // last.
  int64_t integer(const Bytes& b) { return evaluate_integer(engine, b.data(), b.size()); }
  double real(const Bytes& b) { return evaluate_real(engine, b.data(), b.size()); }
  // When the text changes, the returned length must equal the new size; when the result is a
  // number, the marker comes back as it was.
  std::string text(const Bytes& b, bool real_arithmetic = false) {
    std::string out = "<unchanged>";
    size_t n = real_arithmetic ? evaluate_text_real(engine, out, b.data(), b.size())
                               : evaluate_text(engine, out, b.data(), b.size());
    if (out != "<unchanged>") {
      EXPECT_EQ(n, out.size());
    }
    return out;
  }
};

TEST_F(ExpressionTest, IntegerMode) {
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  // '/' and '%' truncate toward zero and give 0 for a zero divisor, and overflow wraps. Each real
  // literal is truncated on its own, so 2.5*2 is 2*2 = 4, and a NaN or out-of-range double becomes
  // the minimum. 'R' negates, 'Z' is >=, 'S' is <=, and the backquote reads the text "  17abc" as
  // 17.
  struct Case {
    const char* what;
    Bytes expr;
    int64_t expected;
  } cases[] = {
      {"7/2", EB().integer(7).integer(2).op('/').bytes(), 3},
      {"-7/2", EB().integer(-7).integer(2).op('/').bytes(), -3},
      {"-7%2", EB().integer(-7).integer(2).op('%').bytes(), -1},
      {"7/0", EB().integer(7).integer(0).op('/').bytes(), 0},
      {"7%0", EB().integer(7).integer(0).op('%').bytes(), 0},
      {"min/-1 wraps", EB().integer(kMin).integer(-1).op('/').bytes(), kMin},
      {"min%-1", EB().integer(kMin).integer(-1).op('%').bytes(), 0},
      {"max+1 wraps", EB().integer(kMax).integer(1).op('+').bytes(), kMin},
      {"min*-1 wraps", EB().integer(kMin).integer(-1).op('*').bytes(), kMin},
      {"-min wraps", EB().integer(kMin).op('R').bytes(), kMin},
      {"widths", EB().integer(-100).integer(30000).op('+').integer(-2000000000).op('+').integer(1LL << 40).op('+').bytes(),
       -100 + 30000 - 2000000000LL + (1LL << 40)},
      {"2.5*2 truncates each literal", EB().real(2.5).real(2).op('*').bytes(), 4},
      {"-2.9 truncates toward zero", EB().real(-2.9).bytes(), -2},
      {"huge double", EB().real(1e30).bytes(), kMin},
      {"nan", EB().real(std::nan("")).bytes(), kMin},
      {"negate", EB().integer(5).op('R').bytes(), -5},
      {"3<5", EB().integer(3).integer(5).op('<').bytes(), 1},
      {"3>5", EB().integer(3).integer(5).op('>').bytes(), 0},
      {"5>=5", EB().integer(5).integer(5).op('Z').bytes(), 1},
      {"6<=5", EB().integer(6).integer(5).op('S').bytes(), 0},
      {"5=5", EB().integer(5).integer(5).op('=').bytes(), 1},
      {"5!=5", EB().integer(5).integer(5).op('!').bytes(), 0},
      {"and", EB().integer(2).integer(0).op('&').bytes(), 0},
      {"or", EB().integer(2).integer(0).op('|').bytes(), 1},
      {"bit and", EB().integer(12).integer(10).op('A').bytes(), 8},
      {"bit or", EB().integer(12).integer(10).op('O').bytes(), 14},
      {"bit xor", EB().integer(12).integer(10).op('^').bytes(), 6},
      {"commas do nothing", EB().integer(4).op(',').bytes(), 4},
      {"text to number", EB().text(" -34xyz").op('i').bytes(), -34},
      {"texts equal", EB().text("ab").text("ab").op('=').bytes(), 1},
      {"texts differ", EB().text("ab").text("aB").op('!').bytes(), 1},
      {"int variable", EB().variable(1000).bytes(), 42},
      {"real variable", EB().variable(1001).bytes(), 2},
      {"negative real variable", EB().variable(1002).bytes(), -2},
      {"text variable as number", EB().variable(1003, '`').bytes(), 17},
      {"undeclared variable", EB().variable(1050).integer(1).op('+').bytes(), 1},
      {"array (2,3)", EB().array_open(1010).integer(2).op(',').integer(3).op(')').bytes(), 77},
      {"array inside an index", EB().array_open(1010).integer(1).op(',').array_open(1010).integer(0).op(',').integer(0).op(')').op(')').bytes(), 14},
      {"system value 33", EB().variable(33).bytes(), 0},  // undeclared record: 0
  };
  // Besides checking the value, each case must also report no error.
  for (const Case& c : cases) {
    EXPECT_EQ(integer(c.expr), c.expected) << c.what;
    EXPECT_FALSE(any_error()) << c.what;
  }
}

// In real mode '%' and 'A' give the left operand, division by zero gives 0, and array indexes are
// truncated, so (2.9, 3.7) reads element (2,3), which holds 77.
TEST_F(ExpressionTest, RealMode) {
  struct Case {
    const char* what;
    Bytes expr;
    double expected;
  } cases[] = {
      {"2.5*2", EB().real(2.5).real(2).op('*').bytes(), 5.0},
      {"7/2", EB().integer(7).integer(2).op('/').bytes(), 3.5},
      {"1/0", EB().integer(1).integer(0).op('/').bytes(), 0.0},
      {"% keeps the left", EB().integer(7).integer(2).op('%').bytes(), 7.0},
      {"A keeps the left", EB().integer(6).integer(3).op('A').bytes(), 6.0},
      {"2.5>2", EB().real(2.5).integer(2).op('>').bytes(), 1.0},
      {"and", EB().real(0.5).real(0.25).op('&').bytes(), 1.0},
      {"int variable", EB().variable(1000).bytes(), 42.0},
      {"real variable", EB().variable(1001).bytes(), 2.9},
      {"text to number", EB().text("1.5e1").op('i').bytes(), 15.0},
      {"hex text", EB().text(" 0x10").op('i').bytes(), 16.0},
      {"array index is integer", EB().array_open(1010).real(2.9).op(',').real(3.7).op(')').bytes(), 77.0},
      {"texts equal", EB().text("x").text("x").op('=').bytes(), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(real(c.expr), c.expected) << c.what;
    EXPECT_FALSE(any_error()) << c.what;
  }
  // Truncates the real result toward zero, so -2.9 becomes -2.
  EXPECT_EQ(evaluate_real_truncated(engine, EB().real(-2.9).bytes().data(), EB().real(-2.9).bytes().size()), -2);
  Bytes seven = EB().integer(7).integer(2).op('/').bytes();
  // Integer arithmetic runs first, so 7/2 gives 3 before it is returned as the double 3.0.
  EXPECT_DOUBLE_EQ(evaluate_integer_as_real(engine, seven.data(), seven.size()), 3.0);
}

TEST_F(ExpressionTest, TextModes) {
  struct Case {
    const char* what;
    Bytes expr;
    std::string expected;
    bool real_arithmetic = false;
  } cases[] = {
      {"concatenate", EB().text("ab").text("cd").op('+').bytes(), "abcd"},
      {"escapes", EB().raw('M', literal("\"a\\tb\\\\c\\nd\\qe\"")).bytes(), "a\tb\\c\nd" "qe"},
      {"backslash does not escape the delimiter", EB().raw('M', literal("\"ab\\\"cd\"")).bytes(), "ab"},
      {"double-byte trail byte is a backslash", EB().raw('M', literal("'\x95\\x'")).bytes(), "\x95\\x"},
      {"builder round trip", EB().text("q\"'|\\\n\t\x82\xa0").bytes(), "q\"'|\\\n\t\x82\xa0"},
      {"every usual delimiter in the text", EB().text("\"'|#$%&!~^@`;:,?=_ntx").bytes(), "\"'|#$%&!~^@`;:,?=_ntx"},
      {"number to text", EB().integer(5).op('s').bytes(), "5"},
      {"negative number to text", EB().integer(-1234567890123LL).op('s').bytes(), "-1234567890123"},
      {"real to text", EB().real(2.5).op('s').bytes(), "2.500000", true},
      {"real to text rounds", EB().real(-1.0 / 3).op('s').bytes(), "-0.333333", true},
      {"int variable with #", EB().variable(1000, '#').bytes(), "42"},
      {"real variable with #", EB().variable(1001, '#').bytes(), "2.900000"},
      {"text variable", EB().variable(1004).text("!").op('+').bytes(), "ab!"},
      {"number result leaves the buffer", EB().integer(5).bytes(), "<unchanged>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.expr, c.real_arithmetic), c.expected) << c.what;
    EXPECT_FALSE(any_error()) << c.what;
  }
}

// Texts are cut at 4095 bytes. With 4094 bytes, a two-byte character would end at byte 4096, so it
// is dropped whole; with 4093 bytes it fits exactly, and only 'z' is lost.
TEST_F(ExpressionTest, LongTextsAreCutOnACharacterBoundary) {
  EXPECT_EQ(text(EB().text(std::string(5000, 'a')).bytes()).size(), 4095u);
  declare_text(1005, std::string(6000, 'b'));
  EXPECT_EQ(text(EB().variable(1005).bytes()).size(), 4095u);
  // 4094 bytes, then a double-byte character that does not fit whole.
  std::string joined = text(EB().text(std::string(4094, 'a')).text("\x82\xa0\x82\xa0").op('+').bytes());
  EXPECT_EQ(joined, std::string(4094, 'a'));
  std::string odd = text(EB().text(std::string(4093, 'a')).text("\x82\xa0z").op('+').bytes());
  EXPECT_EQ(odd, std::string(4093, 'a') + "\x82\xa0");
  EXPECT_FALSE(any_error());
}

// Indexes (2,3) in the 3 by 4 array give element 11, which becomes last_element, and index_count
// is 2. A reference evaluates to 0 but sets the reference flag and last_variable.
TEST_F(ExpressionTest, ArrayAccessRecordsTheElement) {
  EXPECT_EQ(integer(EB().array_open(1010).integer(2).op(',').integer(3).op(')').bytes()), 77);
  EXPECT_EQ(engine.expression.last_variable, 1010);
  EXPECT_EQ(engine.expression.last_element, 11);
  EXPECT_EQ(engine.expression.index_count, 2);
  EXPECT_EQ(integer(EB().reference(1000).bytes()), 0);
  EXPECT_TRUE(engine.expression.reference);
  EXPECT_EQ(engine.expression.last_variable, 1000);
  // A plain variable ignores an index beyond its dimensions.
  EXPECT_EQ(integer(EB().array_open(1000).integer(7).op(')').bytes()), 42);
  EXPECT_FALSE(any_error());
}

// In declaration mode the variable number and indexes are recorded and nothing is pushed, yet a
// number outside the table is still reported, so stop must be cleared before the next part.
TEST_F(ExpressionTest, DeclarationAndLabelsOnlyModes) {
  engine.expression.declaration_mode = true;
  integer(EB().array_open(1020).integer(3).op(',').integer(4).op(')').bytes());
  EXPECT_EQ(engine.expression.last_variable, 1020);
  EXPECT_EQ(engine.expression.index_count, 2);
  EXPECT_EQ(engine.expression.indexes[0], 3);
  EXPECT_EQ(engine.expression.indexes[1], 4);
  integer(EB().variable(1021).bytes());
  EXPECT_EQ(engine.expression.last_variable, 1021);
  EXPECT_EQ(engine.expression.top, 0);  // nothing pushed
  EXPECT_FALSE(any_error());
  integer(EB().array_open(1200).integer(1).op(')').bytes());  // still refused above V
  EXPECT_TRUE(reported(108010));
  engine.expression.declaration_mode = false;
  engine.stop = false;

  // In labels-only mode, a text that uses a variable fails and sets variable_used without stopping
  // the engine.
  engine.expression.labels_only = true;
  engine.expression.variable_used = false;
  std::string out;
  Bytes e = EB().text("L").variable(1004).op('+').bytes();
  evaluate_text(engine, out, e.data(), e.size());
  EXPECT_TRUE(engine.expression.failed);
  EXPECT_TRUE(engine.expression.variable_used);
  EXPECT_FALSE(engine.stop);
  engine.expression.labels_only = false;
}

// Each stream goes just past a limit: 1025 pushes, 1024 text literals, 129 nested array opens, and
// 9 indexes in one access.
TEST_F(ExpressionTest, BadExpressionsReportAndStop) {
  Bytes many_pushes, many_texts, deep_arrays, many_indexes;
  {
    EB b;
    for (int i = 0; i < 1025; ++i) b.integer(1);
    many_pushes = b.bytes();
  }
  {
    EB b;
    for (int i = 0; i < 1024; ++i) b.text("t");
    many_texts = b.bytes();
  }
  {
    EB b;
    for (int i = 0; i < 129; ++i) b.array_open(1010);
    deep_arrays = b.bytes();
  }
  {
    EB b;
    b.array_open(1010);
    for (int i = 0; i < 9; ++i) b.integer(0);
    many_indexes = b.op(')').bytes();
  }
  // A fresh V 2-D access with indexes (0, 99) leaves 99 in the index list.
  declare_int(1011, 0, {1, 100});
  struct Case {
    const char* what;
    Bytes expr;
    uint32_t error;
    Bytes before = {};
  } cases[] = {
      {"unknown operator", EB().integer(1).op('Q').bytes(), 900030},
      {"underflow", EB().integer(1).op('+').bytes(), 900030},
      {"unary on empty", EB().op('R').bytes(), 900030},
      {"unmatched )", EB().integer(1).op(')').bytes(), 900030},
      {"token header cut", Bytes{'B', 1}, 900030},
      {"operand past the end", Bytes{'B', 5, 0, 1}, 900030},
      {"operand too short", EB().raw('I', {1, 2}).bytes(), 900030},
      {"variable operand too short", EB().raw('H', {0, 1}).bytes(), 900030},
      {"unclosed literal", EB().raw('M', literal("\"abc")).bytes(), 900030},
      {"lead byte at the end of a literal", EB().raw('M', literal("\"ab\x82")).bytes(), 900030},
      {"stack limit", many_pushes, 900030},
      {"text limit", many_texts, 900030},
      {"array nesting", deep_arrays, 900030},
      {"more than 8 indexes", many_indexes, 900030},
      {"text plus number", EB().text("1").integer(1).op('+').bytes(), 160010},
      {"text equals number", EB().text("ab").integer(1).op('=').bytes(), 160010},
      {"text index", EB().array_open(1010).text("1").op(')').bytes(), 160010},
      {"variable above V", EB().variable(1200).bytes(), 108010},
      {"reference above V", EB().reference(1100).bytes(), 108010},
      {"index outside", EB().array_open(1010).integer(3).op(',').integer(0).op(')').bytes(), 107010},
      {"negative index", EB().array_open(1010).integer(-1).op(',').integer(0).op(')').bytes(), 107010},
      {"missing index left over from before", EB().array_open(1010).integer(2).op(')').bytes(), 107010,
       EB().array_open(1011).integer(0).op(',').integer(99).op(')').bytes()},
  };
  // The report state and the stop flag are reset for each case, so reported() and engine.stop show
  // only that case's outcome.
  for (const Case& c : cases) {
    *engine.error_report = ErrorReportState();
    engine.stop = false;
    if (!c.before.empty()) {
      integer(c.before);
      ASSERT_FALSE(any_error()) << c.what;
    }
    integer(c.expr);
    EXPECT_TRUE(reported(c.error)) << c.what;
    EXPECT_TRUE(engine.stop) << c.what;
    EXPECT_TRUE(engine.expression.failed) << c.what;
    text(c.expr);  // the other modes stop the same way
    real(c.expr);
  }
}

// Tries locales that use a comma as the decimal separator and keeps the first one setlocale
// accepts. The conversions must still produce and read a '.' separator, and the C locale is
// restored afterwards.
TEST_F(ExpressionTest, ConversionsIgnoreTheProcessLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  for (const char* l : locales)
    if (std::setlocale(LC_ALL, l)) break;
  EXPECT_EQ(text(EB().real(2.5).op('s').bytes(), true), "2.500000");
  EXPECT_DOUBLE_EQ(real(EB().text("1.25").op('i').bytes()), 1.25);
  std::setlocale(LC_ALL, "C");

  // parse_double accepts leading spaces, a sign and hex floats. "0x" alone, "--1", "abc" and ""
  // give 0, overflow gives a signed HUGE_VAL, underflow gives 0, and "1e" stops before the bare
  // exponent and gives 1.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {" \t+1.5", 1.5}, {"-0x1p4", -16}, {"0x", 0}, {"0x-1", 0}, {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL},
      {"1e-400", 0}, {"--1", 0}, {"abc", 0}, {".5", 0.5}, {"INFINITY", HUGE_VAL}, {"1e", 1}, {"12abc", 12},
      {"0x1.8", 1.5}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_double(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isnan(parse_double(" nan(123)")));
  EXPECT_EQ(parse_decimal_integer("  +123x"), 123);
  EXPECT_EQ(parse_decimal_integer("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(format_fixed6(1e20), "100000000000000000000.000000");
  EXPECT_EQ(format_fixed6(-0.0), "-0.000000");
  // A double outside the int64_t range becomes the minimum, so positive 2^63 gives the same result
  // as -2^63.
  EXPECT_EQ(double_to_int64(9223372036854775808.0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(double_to_int64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(double_to_int64(9.2e18), 9200000000000000000LL);
}

}  // namespace
}  // namespace mv::test
