/*
 * Drives assignment, declaration and variable-information instructions through small compiled
 * scripts and checks what each leaves in the engine's variables, error reports and trace. Each
 * case builds a fresh CompiledProgram, emits the instruction through its Lowering, places a trace
 * mark after it, loads, declares the variables it needs, then runs. A trace of "after" shows the
 * script went on. An empty trace shows that a reported error stopped the script before the mark.
 * Operands are ExpressionBuilder byte sequences, and results are read back with the engine's
 * element readers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "compiled_program.h"
#include "host/host_state.h"
#include "script/variable_commands.h"
#include "text/message_display.h"

namespace mv::test {
namespace {

using EB = mbn::ExpressionBuilder;
using Bytes = mbn::Bytes;

// Builds the expression bytes for a plain reference to variable n, usable both as a value and as
// an assignment target.
Bytes var(uint16_t n) { return EB().variable(n).bytes(); }
// Builds an array element reference: the opening names the variable, the indexes follow separated
// by ',' and a closing ')' ends the list, so {1, 2} encodes element (1, 2) of n.
Bytes element(uint16_t n, std::initializer_list<int64_t> indexes) {
  EB e;
  e.array_open(n);
  bool first = true;
  for (int64_t i : indexes) {
    if (!first) e.op(',');
    e.integer(i);
    first = false;
  }
  return e.op(')').bytes();
}
Bytes num(int64_t v) { return Lowering::integer(v); }
Bytes real(double v) { return EB().real(v).bytes(); }
Bytes text(const std::string& s) { return Lowering::text(s); }

// Variable number used as the target in the tables; the declare callbacks give it its type and
// starting value before each run.
constexpr uint16_t kV = 1001;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Runs `target op= value` on a fresh engine after `declare` has set the variables up.
template <typename Declare>
void run_assignment(CompiledProgram& p, const Bytes& target, int op, const Bytes& value, uint8_t value_type,
                    Declare declare) {
  Lowering& l = p.script();
  l.assign(target, uint8_t(op), value, value_type);
  // The mark records "after" in the trace only if execution gets past the assignment.
  p.mark(l, "after");
  p.end(l);
  p.load();
  // The callback runs between load and run, so the variables exist by the time the assignment
  // executes.
  declare();
  p.run();
}

// ---- the operator tables ----

TEST(Assignment, IntegerOperators) {
  struct Case {
    int64_t old;
    int op;
    Bytes value;
    uint8_t type;
    int64_t expected;
  };
  // Integer results wrap in 64 bits: kMax + 1 gives kMin and kMax * 2 gives -2. Division and
  // remainder truncate toward zero, so -7 / 2 is -3 and -7 % 2 is -1. A zero divisor leaves the
  // old value, kMin / -1 stays kMin and kMin % -1 gives 0.
  const Case cases[] = {
      {5, kAssignSet, num(9), 1, 9},
      {5, kAssignAdd, num(9), 1, 14},
      {kMax, kAssignAdd, num(1), 1, kMin},  // 64-bit wrap-around
      {5, kAssignAdd, real(2.9), 2, 7},     // the value truncates toward zero
      {5, kAssignSubtract, num(9), 1, -4},
      {kMin, kAssignSubtract, num(1), 1, kMax},
      {5, kAssignMultiply, num(9), 1, 45},
      {kMax, kAssignMultiply, num(2), 1, -2},
      {9, kAssignDivide, num(2), 1, 4},
      {-7, kAssignDivide, num(2), 1, -3},
      {9, kAssignDivide, num(0), 1, 9},  // a divisor 0 leaves the element
      {kMin, kAssignDivide, num(-1), 1, kMin},
      {9, kAssignRemainder, num(4), 1, 1},
      {-7, kAssignRemainder, num(2), 1, -1},
      {9, kAssignRemainder, num(0), 1, 9},
      {kMin, kAssignRemainder, num(-1), 1, 0},
      {12, kAssignAnd, num(10), 1, 8},
      {12, kAssignOr, num(10), 1, 14},
      {12, kAssignXor, num(10), 1, 6},
      {12, 9, num(10), 1, 12},  // no operator 9: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old << " op " << c.op);
    CompiledProgram p;
    run_assignment(p, var(kV), c.op, c.value, c.type, [&] { p.declare_int(kV, c.old); });
    EXPECT_TRUE(p.errors().empty());
    // Every case, including those that leave the value unchanged, must finish without an error and
    // reach the mark.
    EXPECT_EQ(p.trace(), "after");
    EXPECT_EQ(read_integer_element(p.engine, kV, 0), c.expected);
  }
}

TEST(Assignment, RealOperators) {
  struct Case {
    double old;
    int op;
    Bytes value;
    uint8_t type;
    double expected;
  };
  // With value type 4 the value is evaluated in real arithmetic, with type 1 in integer
  // arithmetic: 7 / 2 is 3.5 in the first and 3 in the second, so adding to 1.5 gives 5.0 and 4.5.
  // Remainder and the bitwise operators truncate both sides first: 7.9 mod 2.5 becomes 7 mod 2 =
  // 1, and 12.7 and 10.2 become 12 and 10, giving 8, 14 and 6.
  const Case cases[] = {
      {1.5, kAssignSet, real(2.25), 4, 2.25},
      {1.5, kAssignAdd, real(2.25), 4, 3.75},
      {1.5, kAssignAdd, num(2), 1, 3.5},
      {1.5, kAssignAdd, EB().integer(7).integer(2).op('/').bytes(), 1, 4.5},  // integer arithmetic
      {1.5, kAssignAdd, EB().integer(7).integer(2).op('/').bytes(), 4, 5.0},  // real arithmetic
      {1.5, kAssignSubtract, real(2.25), 4, -0.75},
      {1.5, kAssignMultiply, real(2.25), 4, 3.375},
      {1.5, kAssignDivide, real(0.5), 4, 3.0},
      {1.5, kAssignDivide, real(0), 4, 1.5},
      {7.9, kAssignRemainder, real(2.5), 4, 1.0},  // 7 mod 2
      {-7.9, kAssignRemainder, real(2.5), 4, -1.0},
      {7.9, kAssignRemainder, real(0.5), 4, 7.9},  // the divisor truncates to 0
      {12.7, kAssignAnd, real(10.2), 4, 8.0},
      {12.7, kAssignOr, real(10.2), 4, 14.0},
      {12.7, kAssignXor, real(10.2), 4, 6.0},
      {1.5, 12, real(10.2), 4, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old << " op " << c.op << " type " << int(c.type));
    CompiledProgram p;
    run_assignment(p, var(kV), c.op, c.value, c.type, [&] { p.declare_real(kV, c.old); });
    EXPECT_TRUE(p.errors().empty());
    EXPECT_DOUBLE_EQ(read_real_element(p.engine, kV, 0), c.expected);
  }
}

TEST(Assignment, TextSetAndAppendOnly) {
  const std::string long_text(4000, 'x');
  struct Case {
    std::string old;
    int op;
    Bytes value;
    uint8_t type;
    std::string expected;
    uint32_t error;
  };
  // Text targets take only set and add, which appends. Subtract and remainder report
  // kNotAssignable and keep the old text. Appending is capped: 4000 x's plus 200 y's keeps only 95
  // y's, 4095 bytes in all. A real converted with 's' under value type 4 prints six decimals,
  // while under type 1 the 2.5 becomes 2 first.
  const Case cases[] = {
      {"ab", kAssignSet, text("cd"), 1, "cd", 0},
      {"ab", kAssignAdd, text("cd"), 1, "abcd", 0},
      {"ab", kAssignSet, EB().real(2.5).op('s').bytes(), 4, "2.500000", 0},
      {"ab", kAssignSet, EB().real(2.5).op('s').bytes(), 1, "2", 0},
      {long_text, kAssignAdd, text(std::string(200, 'y')), 1, long_text + std::string(95, 'y'), 0},
      {"ab", kAssignSubtract, text("cd"), 1, "ab", kNotAssignable},
      {"ab", kAssignRemainder, text("cd"), 1, "ab", kNotAssignable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    CompiledProgram p;
    run_assignment(p, var(kV), c.op, c.value, c.type, [&] { p.declare_text(kV, c.old); });
    // An error case must also stop the script, so the mark after the assignment never records.
    if (c.error) {
      EXPECT_TRUE(p.reported(c.error));
      EXPECT_EQ(p.trace(), "");
    } else {
      EXPECT_TRUE(p.errors().empty());
    }
    // The text is checked in both branches, so a refused operator is shown to leave "ab" in place.
    EXPECT_EQ(*read_text_element(p.engine, kV, 0), c.expected);
  }
}

TEST(Assignment, ArrayElementsAndFailedTargets) {
  {
    CompiledProgram p;
    // A 2 by 3 array holds 6 elements in row order with the last index fastest: element (1, 2) is
    // flat element 1 * 3 + 2 = 5, the only one raised from 1 to 6.
    run_assignment(p, element(kV, {1, 2}), kAssignAdd, num(5), 1, [&] { p.declare_int(kV, 1, {2, 3}); });
    EXPECT_TRUE(p.errors().empty());
    for (int e = 0; e < 6; ++e) EXPECT_EQ(read_integer_element(p.engine, kV, e), e == 5 ? 6 : 1) << e;
  }
  {
    CompiledProgram p;  // an index outside the array: nothing is written
    // The first index 2 is past a first dimension of size 2; this is reported as 107010 and stops
    // the script.
    run_assignment(p, element(kV, {2, 0}), kAssignSet, num(5), 1, [&] { p.declare_int(kV, 1, {2, 3}); });
    EXPECT_TRUE(p.reported(107010));
    EXPECT_EQ(p.trace(), "");
  }
  {
    // A target without a variable writes nowhere, not even into the variable that the
    // evaluation before it read.
    CompiledProgram p;
    Lowering& l = p.script();
    // Traces kV's value first, so the trace shows that the read happened before the failed write.
    p.mark_value(l, var(kV));
    // A literal number as target has no variable to write into.
    l.assign(num(4), kAssignSet, num(5));
    p.mark(l, "after");
    p.end(l);
    p.load();
    p.declare_int(kV, 3);
    p.run();
    EXPECT_TRUE(p.reported(kNotAssignable));
    EXPECT_EQ(read_integer_element(p.engine, kV, 0), 3);
    // Only "3" is in the trace: the error stopped the script before the "after" mark.
    EXPECT_EQ(p.trace(), "3");
  }
  {
    CompiledProgram p;  // an undeclared variable
    run_assignment(p, var(kV), kAssignSet, num(5), 1, [] {});
    EXPECT_TRUE(p.reported(kNotAssignable));
    EXPECT_EQ(p.trace(), "");
  }
  {
    // Adding a number to a text fails evaluation with 160010, and the assignment is abandoned
    // before it touches the element.
    CompiledProgram p;  // the value fails: the element keeps its value
    run_assignment(p, var(kV), kAssignSet, EB().text("a").integer(1).op('+').bytes(), 1,
                   [&] { p.declare_int(kV, 3); });
    EXPECT_TRUE(p.reported(160010));
    EXPECT_EQ(read_integer_element(p.engine, kV, 0), 3);
    EXPECT_EQ(p.trace(), "");
  }
}

// ---- system values ----

TEST(Assignment, WritesIntoSystemValues) {
  // Key name table entry 0 is set to this key below, so the key-up/key-down system value acts on
  // this key's counter.
  constexpr uint8_t kKeyA = 0x41;
  struct Case {
    const char* what;
    Bytes target;
    Bytes value;
    uint8_t key_state;
    uint32_t error;
    std::function<void(Engine&)> check;
  };
  // Every case uses the add operator, yet each write replaces the value: last key becomes 42. A
  // key counter preset to 77 takes the new count only when its sign fits the key state, state 0
  // taking negative counts and state 2 positive ones. A refused count sets the counter to 0 rather
  // than keeping 77. Read-only values report 101150 and stop the script.
  const Case cases[] = {
      {"last key", var(79), num(42), 0, 0, [](Engine& e) { EXPECT_EQ(e.host->last_key, 42); }},
      {"script children is read-only", var(62), num(1), 0, 101150, nullptr},
      {"a real system value ignores the write", var(10), num(2), 0, 0,
       [](Engine& e) { EXPECT_EQ(read_real_element(e, 10, 0), 3.141592653589793); }},
      {"display base path", var(64), text("W1"), 0, 0, [](Engine& e) { EXPECT_EQ(e.trees.display_base, "W1"); }},
      {"message text", var(58), text("msg"), 0, 0, [](Engine& e) { EXPECT_EQ(message_text_value(message_state(e)), "msg"); }},
      {"context name is read-only", var(61), text("x"), 0, 101150, nullptr},
      {"key up takes a negative count", var(81), num(-5), 0, 0,
       [](Engine& e) { EXPECT_EQ(e.host->key_counter[kKeyA], -5); }},
      {"key up refuses a positive count", var(81), num(5), 0, 0,
       [](Engine& e) { EXPECT_EQ(e.host->key_counter[kKeyA], 0); }},
      {"key down takes a positive count", var(81), num(5), 2, 0,
       [](Engine& e) { EXPECT_EQ(e.host->key_counter[kKeyA], 5); }},
      {"key down refuses a negative count", var(81), num(-5), 2, 0,
       [](Engine& e) { EXPECT_EQ(e.host->key_counter[kKeyA], 0); }},
      {"key counter by number", element(78, {3}), num(-2), 0, 0,
       [](Engine& e) { EXPECT_EQ(e.host->key_counter[3], -2); }},
      {"key counter element 0 is read-only", element(78, {0}), num(-2), 0, 101150, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    p.desc.commands.key_names[0] = kKeyA;
    p.engine.host->key_counter[kKeyA] = 77;
    // The key state decides which sign of count the counter accepts.
    p.engine.host->key_state[kKeyA] = c.key_state;
    run_assignment(p, c.target, kAssignAdd, c.value, 1, [] {});  // the operator is ignored
    if (c.error) {
      EXPECT_TRUE(p.reported(c.error));
      EXPECT_EQ(p.trace(), "");
    } else {
      EXPECT_TRUE(p.errors().empty());
      EXPECT_EQ(p.trace(), "after");
      // Only error-free cases carry a check; the error cases hold nullptr and never reach this
      // call.
      c.check(p.engine);
    }
  }
}

// ---- declarations ----

TEST(Declarations, DeclareVariablesWithDimensionsAndInitialValues) {
  CompiledProgram p;
  Lowering& l = p.script();
  // A 2 by 3 integer array in which every one of the 6 elements starts at 7.
  l.declare(op::declare_integer, 1001, {2, 3}, num(7));
  l.declare(op::declare_real, 1002, {}, real(2.5), 4);
  // Value type 1 makes 7 / 2 integer division, so the real starts at 3.0.
  l.declare(op::declare_real, 1003, {}, EB().integer(7).integer(2).op('/').bytes(), 1);
  l.declare(op::declare_text, 1004, {2}, text("ab"));
  // Even with value type 4 the text starts as "2", whereas the same expression assigned with type
  // 4 gives "2.500000".
  l.declare(op::declare_text, 1005, {}, EB().real(2.5).op('s').bytes(), 4);  // integer arithmetic inside
  // Redeclaring replaces the variable: a larger array (its old size is not checked) of a new type.
  l.declare(op::declare_integer, 1006, {2}, num(1));
  l.declare(op::declare_text, 1006, {5}, text("t"));
  p.mark(l, "after");
  p.end(l);
  p.load();
  p.run();
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.trace(), "after");
  const VariableRecord& a = p.engine.variables[1001];
  EXPECT_EQ(a.type, VariableType::integer);
  EXPECT_EQ(a.dimension_count, 2);
  EXPECT_EQ(a.dimensions[0], 2);
  EXPECT_EQ(a.dimensions[1], 3);
  // Unused dimension slots after the declared ones stay 0.
  EXPECT_EQ(a.dimensions[2], 0);
  EXPECT_EQ(a.integers, std::vector<int64_t>(6, 7));
  EXPECT_EQ(read_real_element(p.engine, 1002, 0), 2.5);
  EXPECT_EQ(read_real_element(p.engine, 1003, 0), 3.0);
  EXPECT_EQ(p.engine.variables[1004].texts, std::vector<std::string>(2, "ab"));
  EXPECT_EQ(*read_text_element(p.engine, 1005, 0), "2");
  const VariableRecord& r = p.engine.variables[1006];
  EXPECT_EQ(r.type, VariableType::text);
  EXPECT_EQ(r.texts, std::vector<std::string>(5, "t"));
}

TEST(Declarations, FailuresDeclareNothing) {
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;
    Bytes value;
    uint32_t error;
  };
  // 2001 * 2000 = 4,002,000 elements is one row over the 2000 * 2000 that declare_variable
  // accepts, so it is reported as 101100. A zero size is reported as 101110 instead.
  const Case cases[] = {
      {"size 0", {3, 0}, num(1), 101110},
      {"too many elements", {2001, 2000}, num(1), 101100},
      {"value error", {}, EB().text("a").integer(1).op('+').bytes(), 160010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    Lowering& l = p.script();
    l.declare(op::declare_integer, kV, c.sizes, c.value);
    p.mark(l, "after");
    p.end(l);
    p.load();
    p.run();
    EXPECT_TRUE(p.reported(c.error));
    // A failed declaration leaves the number undeclared and stops the script before the mark.
    EXPECT_EQ(p.engine.variables[kV].type, VariableType::undeclared);
    EXPECT_EQ(p.trace(), "");
  }
}

// ---- variable information ----

TEST(VariableInfo, StoresWhatTheFirstPresentRequestAsks) {
  struct Case {
    const char* what;
    Bytes inspected;
    int request;  // 2 ... 13, or 0 for none
    uint16_t destination;
    double expected;  // read from the destination
    uint32_t error;
  };
  constexpr uint16_t kInt = 1001, kArray = 1002, kText = 1003, kReal = 1004, kOut = 1010, kRealOut = 1011,
                     kTextOut = 1012;
  // Argument 0 names the inspected variable or element and argument 1 the destination; the request
  // number picks what is stored. Request 2 gives the type (1 for an integer, 3 for a text), 3 the
  // width of the first character (2 double-byte, 1 single-byte), 4 the dimension count, 5 to 12
  // the first to eighth dimension sizes, and 13 the character count. The 4 by 3 array gives 4 for
  // request 5, 3 for 6 and 0 for 12.
  const Case cases[] = {
      {"type of an integer", var(kInt), 2, kOut, 1, 0},
      {"type of a text", var(kText), 2, kOut, 3, 0},
      {"double-byte first character", element(kText, {0}), 3, kOut, 2, 0},
      {"single-byte first character", element(kText, {1}), 3, kRealOut, 1, 0},
      {"first character of an empty text", element(kText, {2}), 3, kOut, -1, 101450},
      {"dimension count", var(kArray), 4, kOut, 2, 0},
      {"first dimension", var(kArray), 5, kOut, 4, 0},
      {"second dimension", var(kArray), 6, kRealOut, 3, 0},
      {"eighth dimension", var(kArray), 12, kOut, 0, 0},
      {"characters, double-byte ones once", element(kText, {0}), 13, kOut, 3, 0},
      {"characters of a number", var(kReal), 13, kOut, -1, 108220},
      {"into a text", var(kInt), 2, kTextOut, -1, 101140},
      {"no request", var(kInt), 0, kOut, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledProgram p;
    Lowering& l = p.script();
    mbn::CodeBuilder& b = l.code();
    std::vector<mbn::ArgumentRecord> records = {b.argument(0, c.inspected), b.argument(1, var(c.destination))};
    // Every request carries the value num(1), so the request number alone selects the information.
    if (c.request) records.push_back(b.argument(uint8_t(c.request), num(1)));
    // Appending request 13 after an earlier request shows that only the first request present
    // counts.
    if (c.request && c.request < 13) records.push_back(b.argument(13, num(1)));  // a later one is not used
    l.instruction(op::variable_info, records);
    p.mark(l, "after");
    p.end(l);
    p.load();
    // kOut and kRealOut start at -1, so a destination that is left alone still reads -1, as the
    // no-request case expects.
    p.declare_int(kInt, 0);
    p.declare_int(kArray, 0, {4, 3});
    p.declare_text(kText, "", {3});
    p.declare_real(kReal, 0);
    p.declare_int(kOut, -1);
    p.declare_real(kRealOut, -1);
    p.declare_text(kTextOut, "");
    // The first element starts with a double-byte character followed by two single bytes, which
    // request 13 counts as 3 characters. The second element starts single-byte, and the third
    // stays empty.
    store_text_element(p.engine, kText, 0, "\x82\xa0xy");
    store_text_element(p.engine, kText, 1, "a\x82\xa0");
    p.run();
    if (c.error) {
      EXPECT_TRUE(p.reported(c.error));
      EXPECT_EQ(p.trace(), "");
      continue;
    }
    EXPECT_TRUE(p.errors().empty());
    EXPECT_EQ(p.trace(), "after");
    // Integer and real destinations are both read through read_real_element.
    EXPECT_EQ(read_real_element(p.engine, c.destination, 0), c.expected);
    // Storing into a real destination must keep it a real variable.
    if (c.destination == kRealOut) {
      EXPECT_EQ(p.engine.variables[kRealOut].type, VariableType::real);
    }
  }
}

}  // namespace
}  // namespace mv::test
