/*
 * Tests command 42 through the library fixture. Each case builds one or more instructions from a
 * destination, optional x and y operands, an optional text and selector arguments. It runs them
 * through the interpreter and reads the result back from variable 1000. Results are compared bit
 * for bit with the C math library. The tests also cover integer truncation, the order in which
 * selectors are tested, errors for bad destinations and operands, the seeded random generator's
 * sequence and range, and the CRC of the text. The destination is declared again before each run,
 * so a value left by an earlier run cannot pass as a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "common/crc32.h"
#include "library_command_table.h"
#include "script/errors.h"
#include "script/math_command.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

// The destination variable lies inside the variable table, unlike variable 1200 used to make an
// operand fail.
constexpr uint16_t kResult = 1000;

// Each value is the argument id of a selector, matching its index in argument_names of
// declare_math_command: sin is index 4, and so on up to crc at 21.
enum Selector : uint8_t {
  kSin = 4, kAsin = 5, kSinh = 6, kCos = 7, kAcos = 8, kCosh = 9, kTan = 10, kAtan = 11, kAtan2 = 12,
  kTanh = 13, kSqrt = 14, kAbs = 15, kExp = 16, kLog = 17, kLog10 = 18, kPow = 19, kRandom = 20, kCrc = 21,
};

// Comparing raw bits rather than doubles lets NaN results match, since NaN never equals itself. It
// also tells signed zeros apart.
uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// An operand: its expression and expression type.
struct Operand {
  Bytes expression;
  uint8_t type;
};
// Type 1 marks an integer expression.
Operand integer(int64_t v) { return {EB().integer(v).bytes(), 1}; }
// Type 4 marks a real expression.
Operand real(double v) { return {EB().real(v).bytes(), 4}; }

class MathCommandTest : public LibraryCommandFixture {
 protected:
  // One instruction of command 42 into `destination` with the given selectors.
  void math(const Bytes& destination, std::initializer_list<uint8_t> selectors, const std::optional<Operand>& x,
            const std::optional<Operand>& y = std::nullopt, const std::string* text = nullptr) {
    CodeBuilder b;
    add_math(b, destination, selectors, x, y, text);
    run(b);
  }
  static void add_math(CodeBuilder& b, const Bytes& destination, std::initializer_list<uint8_t> selectors,
                       const std::optional<Operand>& x, const std::optional<Operand>& y = std::nullopt,
                       const std::string* text = nullptr) {
    // The destination is always argument 0. An absent operand or text adds no record at all, so
    // the command sees the argument as missing rather than empty.
    std::vector<mbn::ArgumentRecord> args{b.argument(0, destination)};
    if (x) args.push_back(b.argument(1, x->expression, x->type));
    if (y) args.push_back(b.argument(2, y->expression, y->type));
    if (text) args.push_back(b.argument(3, EB().text(*text).bytes()));
    // A selector takes effect through its presence with the value 1.
    for (uint8_t s : selectors) args.push_back(b.argument(s, one()));
    b.instruction(kMathOpcode, 1, args);
  }
  // Reads element 0, the only element of a scalar destination.
  double real_result() const { return engine.variables[kResult].reals[0]; }
  int64_t integer_result() const { return engine.variables[kResult].integers[0]; }
};

TEST_F(MathCommandTest, EveryFunctionGivesTheLibraryResultBitForBit) {
  struct Case {
    const char* what;
    uint8_t selector;
    Operand x;
    std::optional<Operand> y;
    double expected;
  };
  const double pi = std::acos(-1.0);
  // 7 / 2 as an integer-typed expression: 3 in integer arithmetic, 3.5 in real arithmetic.
  const Operand seven_halves{EB().integer(7).integer(2).op('/').bytes(), 1};
  const Case cases[] = {
      {"sine of an integer operand is sin(1 rad)", kSin, integer(1), {}, std::sin(1.0)},
      {"sine evaluates real arithmetic whatever the type", kSin, seven_halves, {}, std::sin(3.5)},
      {"cosine likewise", kCos, seven_halves, {}, std::cos(3.5)},
      {"tangent takes the type's arithmetic", kTan, seven_halves, {}, std::tan(3.0)},
      {"tangent of a real", kTan, real(0.5), {}, std::tan(0.5)},
      {"arcsine", kAsin, real(0.5), {}, std::asin(0.5)},
      {"arcsine outside its domain", kAsin, real(2), {}, std::asin(2.0)},
      {"arccosine of -1 is pi", kAcos, integer(-1), {}, pi},
      {"hyperbolic sine", kSinh, real(1), {}, std::sinh(1.0)},
      {"hyperbolic cosine of 0", kCosh, integer(0), {}, 1.0},
      {"hyperbolic cosine overflows to infinity", kCosh, real(1000), {}, HUGE_VAL},
      {"hyperbolic tangent", kTanh, real(0.25), {}, std::tanh(0.25)},
      {"arctangent", kAtan, integer(1), {}, pi / 4},
      {"atan2(1, 0) is pi / 2", kAtan2, integer(1), integer(0), pi / 2},
      {"atan2 uses both signs", kAtan2, real(-1), real(-1), std::atan2(-1.0, -1.0)},
      {"square root of 2", kSqrt, integer(2), {}, 1.4142135623730951},
      {"square root of a negative number", kSqrt, real(-1), {}, std::sqrt(-1.0)},
      {"absolute value, integer type", kAbs, integer(-7), {}, 7.0},
      {"absolute value, real type", kAbs, real(-2.5), {}, 2.5},
      {"absolute value, type 2", kAbs, {EB().real(-2.5).bytes(), 2}, {}, 2.5},
      {"absolute value, type 3", kAbs, {EB().integer(-9).bytes(), 3}, {}, 9.0},
      {"e to the power 1", kExp, integer(1), {}, std::exp(1.0)},
      {"natural logarithm of 0", kLog, integer(0), {}, -HUGE_VAL},
      {"natural logarithm", kLog, real(10), {}, std::log(10.0)},
      {"base-10 logarithm", kLog10, integer(1000), {}, 3.0},
      {"power", kPow, integer(2), integer(10), 1024.0},
      {"power with a real exponent", kPow, real(2), real(0.5), std::pow(2.0, 0.5)},
      {"power of a negative base to a fraction", kPow, real(-8), real(1.0 / 3), std::pow(-8.0, 1.0 / 3)},
  };
  // The error list is cleared and the result is set to -123 for each case. A case that stores
  // nothing then fails the bit comparison instead of seeing the previous case's value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.error_report->numbers.clear();
    declare_real(kResult, -123);
    math(variable(kResult), {c.selector}, c.x, c.y);
    EXPECT_FALSE(any_error());
    EXPECT_EQ(bits(real_result()), bits(c.expected)) << real_result() << " expected " << c.expected;
  }
}

// Each result is truncated toward zero. sqrt(2) = 1.414... gives 1, and pow(-2.7, 1) = -2.7 gives
// -2, not -3 as floor would. abs(-1000000.5) gives 1000000.
TEST_F(MathCommandTest, IntegerDestinationsTruncateTowardZero) {
  declare_int(kResult, 99);
  math(variable(kResult), {kSqrt}, integer(2));
  EXPECT_EQ(integer_result(), 1);
  math(variable(kResult), {kPow}, real(-2.7), integer(1));
  EXPECT_EQ(integer_result(), -2);
  math(variable(kResult), {kAbs}, real(-1e6 - 0.5));
  EXPECT_EQ(integer_result(), 1000000);
  EXPECT_FALSE(any_error());
}

// Testing follows a fixed order, not argument ids. tangent (id 10) wins over arcsine (id 5), and
// atan2 (12) wins over the CRC (21).
TEST_F(MathCommandTest, TheFirstSelectorInTestingOrderDecides) {
  declare_real(kResult, 0);
  math(variable(kResult), {kExp, kSin}, integer(1));  // sine is tested before e^x
  EXPECT_EQ(real_result(), std::sin(1.0));
  math(variable(kResult), {kCrc, kAtan2}, integer(1), integer(0));  // atan2 before the CRC
  EXPECT_EQ(real_result(), std::atan2(1.0, 0.0));
  math(variable(kResult), {kCos, kTan}, integer(1));  // cosine before tangent, though id 7 < 10 anyway
  EXPECT_EQ(real_result(), std::cos(1.0));
  math(variable(kResult), {kTan, kAsin}, real(0.5));  // tangent (10) before arcsine (5)
  EXPECT_EQ(real_result(), std::tan(0.5));
}

// With no selector the destination keeps its 5 and no error is raised.
TEST_F(MathCommandTest, NoSelectorStoresNothing) {
  declare_real(kResult, 5);
  math(variable(kResult), {}, integer(1));
  EXPECT_EQ(real_result(), 5);
  EXPECT_FALSE(any_error());
}

// Only element 2 of the three-element array changes; element 0 keeps its 0.
TEST_F(MathCommandTest, ResultsGoToTheNamedElement) {
  declare_real(kResult, 0, {3});
  math(element(kResult, 2), {kSqrt}, integer(4));
  EXPECT_EQ(engine.variables[kResult].reals[2], 2.0);
  EXPECT_EQ(engine.variables[kResult].reals[0], 0.0);
}

// A text variable and an undeclared record both make every tested selector report 101140 and stop
// the engine. The stop flag and the error list are reset before each run, so each check sees only
// that run. A text destination keeps its value.
TEST_F(MathCommandTest, TextAndUndeclaredDestinationsStopTheEngine) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "undeclared");
    engine.stop = false;
    engine.error_report->numbers.clear();
    if (text) declare_text(kResult, "keep");
    else engine.variables[kResult] = VariableRecord();
    for (uint8_t selector : {kSin, kRandom, kCrc}) {
      engine.stop = false;
      engine.error_report->numbers.clear();
      std::string t = "x";
      math(variable(kResult), {selector}, integer(1), integer(2), &t);
      EXPECT_TRUE(reported(101140)) << int(selector);
      EXPECT_TRUE(engine.stop);
    }
    if (text) {
      EXPECT_EQ(engine.variables[kResult].texts[0], "keep");
    }
  }
}

// The instruction has an operand and a selector but no argument 0, which is reported the same way
// as a bad destination.
TEST_F(MathCommandTest, AMissingDestinationIsReported) {
  CodeBuilder b;
  b.instruction(kMathOpcode, 1, {b.argument(1, EB().integer(4).bytes()), b.argument(kSqrt, one())});
  run(b);
  EXPECT_TRUE(reported(101140));
  EXPECT_TRUE(engine.stop);
}

// When evaluating the operand fails, the evaluator's error stands and the destination keeps its 5.
TEST_F(MathCommandTest, AFailingOperandStoresNothing) {
  declare_real(kResult, 5);
  // Variable 1200 lies above the variable table: the evaluator reports 108010.
  math(variable(kResult), {kSqrt}, Operand{EB().variable(1200).bytes(), 4});
  EXPECT_TRUE(reported(108010));
  EXPECT_EQ(real_result(), 5);
}

// 5489 is the usual default seed of the 32-bit Mersenne Twister, and the expected values are its
// first five outputs. The range 0 ... 2^32 - 1 passes each draw through unchanged.
TEST_F(MathCommandTest, RandomFollowsTheMersenneTwisterFromItsSeed) {
  // With x = 0 and y = 2^32 - 1 the result is the generator's output itself.
  declare_int(kResult, 0, {5});
  seed_random(engine, 5489);
  CodeBuilder b;
  // All five instructions run in one script, so the elements receive consecutive draws from one
  // seeding.
  for (int i = 0; i < 5; ++i) add_math(b, element(kResult, i), {kRandom}, integer(0), integer(0xFFFFFFFFLL));
  run(b);
  EXPECT_FALSE(any_error());
  const int64_t expected[] = {3499211612LL, 581869302LL, 3890346734LL, 3586334585LL, 545404204LL};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(engine.variables[kResult].integers[size_t(i)], expected[i]) << i;
}

// Each draw run declares the array again with -1 and reseeds with 1234, so both orders consume the
// same sequence. Equal results show that swapping x and y does not change the range.
TEST_F(MathCommandTest, RandomStaysInItsRangeWhicheverWayItIsGiven) {
  constexpr int kDraws = 200;
  auto draw = [&](Operand x, Operand y) {
    declare_int(kResult, -1, {kDraws});
    seed_random(engine, 1234);
    CodeBuilder b;
    for (int i = 0; i < kDraws; ++i) add_math(b, element(kResult, i), {kRandom}, x, y);
    run(b);
    return engine.variables[kResult].integers;
  };
  std::vector<int64_t> forward = draw(integer(1), integer(10));
  std::vector<int64_t> backward = draw(integer(10), integer(1));
  EXPECT_EQ(forward, backward);
  // Indexed 0 ... 10 so that values 1 ... 10 index directly; 200 draws are expected to reach each
  // of the ten values.
  bool seen[11] = {};
  for (int64_t v : forward) {
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 10);
    seen[v] = true;
  }
  for (int v = 1; v <= 10; ++v) EXPECT_TRUE(seen[v]) << v;
  // Real-typed operands are truncated: 1.9 ... 1.9 is 1 ... 1.
  for (int64_t v : draw(real(1.9), real(1.9))) ASSERT_EQ(v, 1);
  // Equal bounds leave a single possible value, here -5.
  for (int64_t v : draw(integer(-5), integer(-5))) ASSERT_EQ(v, -5);
  EXPECT_FALSE(any_error());
}

// For hi and lo the span hi - lo + 1 wraps to 0 in 64 bits, and the result is the lower bound lo.
// For lo and 0 the span is 2^63 + 1, larger than any 32-bit draw, so the result is lo plus the
// first draw from seed 5489.
TEST_F(MathCommandTest, RandomOverSpansBeyondInt64) {
  const int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  declare_int(kResult, 7);
  // The whole 64-bit range wraps the span to zero: the result is x, never a division by zero.
  seed_random(engine, 5489);
  math(variable(kResult), {kRandom}, integer(hi), integer(lo));
  EXPECT_EQ(integer_result(), lo);
  // A span of 2^63 + 1 still holds every 32-bit draw: x + r.
  seed_random(engine, 5489);
  math(variable(kResult), {kRandom}, integer(lo), integer(0));
  EXPECT_EQ(integer_result(), lo + 3499211612LL);
  EXPECT_FALSE(any_error());
}

// With both bounds 4 the draw can only be 4, stored in the real destination as 4.0.
TEST_F(MathCommandTest, RandomIntoARealVariableStoresTheNumber) {
  declare_real(kResult, 0);
  math(variable(kResult), {kRandom}, integer(4), integer(4));
  EXPECT_EQ(real_result(), 4.0);
}

// 0xCBF43926 is the standard CRC-32 check value of "123456789". Its top bit is set, yet it is
// stored as a positive 64-bit integer. The empty text gives 0. A text of non-ASCII bytes is
// checked against the shared crc32 helper.
TEST_F(MathCommandTest, CrcOfTheTextIsStoredNonNegative) {
  struct Case {
    std::string text;
    int64_t expected;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926LL},  // top bit set: stays positive
      {"", 0},
      {"\x82\xA0\x82\xA2", int64_t(crc32("\x82\xA0\x82\xA2"))},
  };
  for (const Case& c : cases) {
    declare_int(kResult, -1);
    math(variable(kResult), {kCrc}, std::nullopt, std::nullopt, &c.text);
    EXPECT_EQ(integer_result(), c.expected) << c.text;
  }
  // A real destination receives the same unsigned CRC value as a double.
  declare_real(kResult, 0);
  std::string text = "123456789";
  math(variable(kResult), {kCrc}, std::nullopt, std::nullopt, &text);
  EXPECT_EQ(real_result(), double(0xCBF43926u));
  // Without a text the CRC is that of the empty text.
  declare_int(kResult, -1);
  // Without a text argument the CRC is 0, the same as for the empty text.
  math(variable(kResult), {kCrc}, std::nullopt);
  EXPECT_EQ(integer_result(), 0);
  EXPECT_FALSE(any_error());
}

}  // namespace
}  // namespace mv::test
