/*
 * Exercises the variable store beneath the script interpreter: declare_variable with its size
 * limits, element reads and stores, the binary declaration file walked by apply_declarations, and
 * system value numbers that read and write engine and host state instead of their own storage.
 * VariablesTest extends ScriptFixture with a declaration wrapper and a helper that retypes a
 * system record as text before reading it. DeclarationFile assembles the little-endian file that
 * apply_declarations walks. Tests that expect several errors in a row reset the error report, and
 * where checked the stop flag, so that each report is seen on its own.
 */
#include <gtest/gtest.h>

#include "common/le_reader.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

class VariablesTest : public ScriptFixture {
 protected:
  // Passes the sizes as count and pointer and returns declare_variable's result, which the tests
  // expect to be 0 on success and -1 on failure.
  int declare(int number, VariableType type, std::vector<int64_t> sizes, InitialValue v = {}) {
    return declare_variable(engine, number, type, int(sizes.size()), sizes.data(), v);
  }
  // A text system value as the evaluator sees it (the record is declared as a text array).
  std::string system_text_for(int number, int64_t element) {
    // The record is redeclared only when it is not text or has too few elements. It then becomes a
    // one-dimensional text array of element + 1 elements, or 1 for a negative element, so element
    // -1 still reads null and gives "<null>".
    VariableRecord& r = engine.variables[size_t(number)];
    if (r.type != VariableType::text || r.element_count <= element) {
      InitialValue v;
      int64_t size = std::max<int64_t>(element + 1, 1);
      declare_variable(engine, number, VariableType::text, 1, &size, v);
    }
    const std::string* t = read_text_element(engine, number, element);
    return t ? *t : std::string("<null>");
  }
};

TEST_F(VariablesTest, DeclarationSizes) {
  // 2000 * 2000 = 4,000,000 elements is accepted.
  EXPECT_EQ(declare(1000, VariableType::integer, {2000, 2000}), 0);
  EXPECT_EQ(engine.variables[1000].element_count, 4000000);
  EXPECT_FALSE(any_error());
  struct Case {
    std::vector<int64_t> sizes;
    uint32_t error;
  } cases[] = {
      {{2001, 2000}, 101100},
      {{1LL << 31, 1LL << 31, 1LL << 31}, 101100},  // the product is checked without overflowing
      {{0}, 101110},
      {{5000000, 0}, 101110},
      {{-1, -1}, 101110},                       // negative sizes never multiply to a valid count
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 101110},    // more than 8 dimensions
  };
  // Each failure reports its code and sets engine.stop, so both are reset before the next case.
  for (const Case& c : cases) {
    *engine.error_report = ErrorReportState();
    engine.stop = false;
    EXPECT_EQ(declare(1001, VariableType::integer, c.sizes), -1);
    EXPECT_TRUE(reported(c.error)) << c.error;
    EXPECT_TRUE(engine.stop);
  }
  *engine.error_report = ErrorReportState();
  // Unlike number 1000, which declares a scalar with no sizes further down, number 1100 is refused
  // with 108010.
  EXPECT_EQ(declare(1100, VariableType::integer, {}), -1);
  EXPECT_TRUE(reported(108010));
}

TEST_F(VariablesTest, RedeclaringReplacesEverything) {
  InitialValue v;
  v.text = "old";
  ASSERT_EQ(declare(1000, VariableType::text, {3}, v), 0);
  // This changed element must not survive the redeclaration.
  ASSERT_EQ(store_text_element(engine, 1000, 1, "changed"), 0);
  v.text = "new";
  ASSERT_EQ(declare(1000, VariableType::text, {2, 2}, v), 0);
  for (int e = 0; e < 4; ++e) EXPECT_EQ(*read_text_element(engine, 1000, e), "new");
  // Element 4 is past the new 2 by 2 array, so the read yields null.
  EXPECT_EQ(read_text_element(engine, 1000, 4), nullptr);
  // Another type and size: the old storage goes, reads follow the new declaration.
  v.integer = 9;
  ASSERT_EQ(declare(1000, VariableType::integer, {5}, v), 0);
  EXPECT_EQ(read_text_element(engine, 1000, 0), nullptr);
  EXPECT_EQ(read_integer_element(engine, 1000, 4), 9);
  v.real = 1.5;
  ASSERT_EQ(declare(1000, VariableType::real, {}, v), 0);
  EXPECT_EQ(read_real_element(engine, 1000, 0), 1.5);
  // An integer read of a real variable truncates, 1.5 giving 1.
  EXPECT_EQ(read_integer_element(engine, 1000, 0), 1);
  EXPECT_EQ(engine.variables[1000].dimension_count, 0);
  EXPECT_EQ(engine.variables[1000].element_count, 1);
  EXPECT_FALSE(any_error());
}

TEST_F(VariablesTest, StoresAndReads) {
  declare_int(1000, 1, {4});
  declare_real(1001, 0.5);
  declare_text(1002, "t", {2});
  store_integer_element(engine, 1000, 3, 30);
  // Index 4 equals the element count and -1 is below zero; both stores are dropped without an
  // error.
  store_integer_element(engine, 1000, 4, 40);   // outside: ignored
  store_integer_element(engine, 1000, -1, 40);
  EXPECT_EQ(read_integer_element(engine, 1000, 3), 30);
  EXPECT_EQ(read_integer_element(engine, 1000, 4), 0);
  // An undeclared variable reads as 0.
  EXPECT_EQ(read_integer_element(engine, 1099, 0), 0);  // undeclared
  store_real_element(engine, 1001, 0, 2.25);
  EXPECT_EQ(read_real_element(engine, 1001, 0), 2.25);
  EXPECT_EQ(store_text_element(engine, 1002, 1, "x"), 0);
  EXPECT_EQ(store_text_element(engine, 1002, 2, "x"), 0);  // outside: ignored
  EXPECT_EQ(*read_text_element(engine, 1002, 1), "x");
  // A 70000-byte text is cut to kMaxTextElement bytes and the store still returns 0.
  EXPECT_EQ(store_text_element(engine, 1002, 0, std::string(70000, 'a')), 0);
  EXPECT_EQ(read_text_element(engine, 1002, 0)->size(), kMaxTextElement);

  // store_number_result follows the target's type: integer storage keeps 7, while a real target
  // gets 3.0.
  EXPECT_EQ(store_number_result(engine, 1000, 2, 7), 0);
  EXPECT_EQ(read_integer_element(engine, 1000, 2), 7);
  EXPECT_EQ(store_number_result(engine, 1001, 0, 3), 0);
  EXPECT_EQ(read_real_element(engine, 1001, 0), 3.0);
  // An index past the array returns -1 without a report, unlike the type failures below, which
  // report 101140.
  EXPECT_EQ(store_number_result(engine, 1000, 9, 7), -1);
  EXPECT_FALSE(any_error());
  EXPECT_EQ(store_number_result(engine, 1002, 0, 7), -1);
  EXPECT_TRUE(reported(101140));
  *engine.error_report = ErrorReportState();
  EXPECT_EQ(store_number_result(engine, 1099, 0, 7), -1);
  EXPECT_TRUE(reported(101140));
  *engine.error_report = ErrorReportState();
  EXPECT_EQ(store_text_element(engine, 1000, 0, "x"), -1);
  EXPECT_TRUE(reported(101140));
}

// A declaration file: 8 bytes not examined, the count, then the records.
class DeclarationFile {
 public:
  // Appends one record: the kind byte, the script and variable numbers as 16-bit little-endian,
  // the type byte, the dimension count, each size as four little-endian bytes, then the value
  // bytes as given. The header's record count rises by one.
  DeclarationFile& record(uint8_t kind, uint16_t script, uint16_t number, uint8_t type, std::vector<uint32_t> sizes,
                          const Bytes& value) {
    ++count_;
    body_.push_back(kind);
    put16(script);
    put16(number);
    body_.push_back(type);
    body_.push_back(uint8_t(sizes.size()));
    for (uint32_t s : sizes)
      for (int i = 0; i < 4; ++i) body_.push_back(uint8_t(s >> (8 * i)));
    body_.insert(body_.end(), value.begin(), value.end());
    return *this;
  }
  // Integer value: the eight bytes written by store_u64.
  static Bytes integer(int64_t v) {
    Bytes b(8);
    store_u64(b.data(), uint64_t(v));
    return b;
  }
  // Text value: a 16-bit expression length followed by the expression bytes.
  static Bytes text(const Bytes& expression) {
    Bytes b(2);
    store_u16(b.data(), uint16_t(expression.size()));
    b.insert(b.end(), expression.begin(), expression.end());
    return b;
  }
  // Ten header bytes: the first eight stay zero and the record count sits at offset 8. The records
  // follow in the order they were added.
  Bytes bytes() const {
    Bytes b(10);
    store_u16(b.data() + 8, count_);
    b.insert(b.end(), body_.begin(), body_.end());
    return b;
  }

 private:
  void put16(uint16_t v) {
    body_.push_back(uint8_t(v));
    body_.push_back(uint8_t(v >> 8));
  }
  uint16_t count_ = 0;
  Bytes body_;
};

TEST_F(VariablesTest, ApplyingTheDeclarationFile) {
  // Kind 1 records apply on the general call with -1. The kind 2 record for script 7 applies only
  // when the call passes 7, and kind 9 applies on neither call. The text record's expression
  // evaluates to "ab" for both elements, and the real record carries eight raw bytes instead of an
  // expression.
  engine.scripts->declarations = DeclarationFile()
                                    .record(1, 0, 1000, 1, {3}, DeclarationFile::integer(-5))
                                    .record(2, 7, 1001, 1, {}, DeclarationFile::integer(70))
                                    .record(1, 0, 1002, 3, {2}, DeclarationFile::text(EB().text("a").text("b").op('+').bytes()))
                                    .record(9, 0, 1003, 1, {}, DeclarationFile::integer(1))  // never applied
                                    .record(1, 0, 1004, 2, {}, Bytes{0, 0, 0, 0, 0, 0, 0xf8, 0x3f})
                                    .bytes();
  ASSERT_EQ(apply_declarations(engine, -1), 0);
  EXPECT_EQ(read_integer_element(engine, 1000, 2), -5);
  EXPECT_EQ(engine.variables[1001].type, VariableType::undeclared);
  EXPECT_EQ(*read_text_element(engine, 1002, 1), "ab");
  EXPECT_EQ(engine.variables[1003].type, VariableType::undeclared);
  EXPECT_EQ(read_real_element(engine, 1004, 0), 1.5);
  ASSERT_EQ(apply_declarations(engine, 7), 0);
  EXPECT_EQ(read_integer_element(engine, 1001, 0), 70);
  EXPECT_FALSE(any_error());
}

TEST_F(VariablesTest, BrokenDeclarationFilesStopCleanly) {
  // A variable above V ends the walk, even in a record that is not applied.
  engine.scripts->declarations = DeclarationFile()
                                    .record(2, 9, 1500, 1, {}, DeclarationFile::integer(1))
                                    .record(1, 0, 1000, 1, {}, DeclarationFile::integer(1))
                                    .bytes();
  // The walk fails with 900070 at the first record, so the valid record after it is never
  // declared.
  EXPECT_EQ(apply_declarations(engine, -1), -1);
  EXPECT_TRUE(reported(900070));
  EXPECT_EQ(engine.variables[1000].type, VariableType::undeclared);

  // Every cut of a file ends in a report or a clean walk, never a read past the end.
  Bytes whole = DeclarationFile()
                    .record(1, 0, 1000, 3, {2, 2}, DeclarationFile::text(EB().text("xyz").bytes()))
                    .record(1, 0, 1001, 1, {4}, DeclarationFile::integer(3))
                    .bytes();
  // Every proper prefix from 1 byte up must fail with -1; the empty file, cut 0, is run without
  // checking its result.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    engine.scripts->declarations.assign(whole.begin(), whole.begin() + long(cut));
    *engine.error_report = ErrorReportState();
    engine.stop = false;
    int result = apply_declarations(engine, -1);
    if (cut > 0) {
      EXPECT_EQ(result, -1) << cut;
    }
  }
  // A zero dimension in the file is refused.
  engine.scripts->declarations = DeclarationFile().record(1, 0, 1000, 1, {0}, DeclarationFile::integer(1)).bytes();
  *engine.error_report = ErrorReportState();
  // A dimension of 0 in the file is refused with the same 101110 as a direct declaration.
  EXPECT_EQ(apply_declarations(engine, -1), -1);
  EXPECT_TRUE(reported(101110));
}

TEST_F(VariablesTest, SystemValuesReadEngineState) {
  HostState& h = *engine.host;
  // Three names are stored but the count is 2, so the third stays hidden.
  h.dropped_files = {"a.txt", "b.txt", "stale.txt"};
  h.dropped_count = 2;
  // With the clock at 5000 and start at 1000, system value 1 reads 5000 at element 0 and the 4000
  // elapsed at element 1.
  clock.set(5000);
  h.start_ms = 1000;
  // Key name table entry 0 selects key 65, which is read through values 81, 215 and 349.
  engine.scripts->key_names[0] = 65;
  h.key_counter[65] = 3;
  h.key_press_count[65] = 2;
  // Joystick slots are key_counter entries. Value 212 element j reads entry 256 + 36 * j + 2, and
  // value 214 element j * 32 + b reads entry 260 + 36 * j + b, so element 2 * 32 + 5 = 69 reads
  // entry 337.
  h.key_counter[256 + 36 * 1 + 2] = 11;   // joystick 1, left
  h.key_counter[260 + 36 * 2 + 5] = 12;   // joystick 2, button 5
  engine.scripts->project_value = 77;

  EXPECT_EQ(system_text_for(14, 1), "b.txt");
  EXPECT_EQ(system_text_for(14, 2), "");  // not below the dropped count
  EXPECT_EQ(system_text_for(14, -1), "<null>");  // outside the record
  EXPECT_EQ(read_integer_element(engine, 1, 0), 5000);
  EXPECT_EQ(read_integer_element(engine, 1, 1), 4000);
  EXPECT_EQ(read_integer_element(engine, 1, 2), 0);
  EXPECT_EQ(read_integer_element(engine, 81, 0), 3);
  EXPECT_EQ(read_integer_element(engine, 215, 0), 2);
  EXPECT_EQ(read_integer_element(engine, 349, 0), 65);
  // Value 78 maps elements straight to key_counter; element 0 and element kVirtualKeys read 0.
  EXPECT_EQ(read_integer_element(engine, 78, 65), 3);
  EXPECT_EQ(read_integer_element(engine, 78, 0), 0);
  EXPECT_EQ(read_integer_element(engine, 78, HostState::kVirtualKeys), 0);
  EXPECT_EQ(read_integer_element(engine, 212, 1), 11);
  // Joystick elements run from 0 to 15, and 16 or a negative element reads 0.
  EXPECT_EQ(read_integer_element(engine, 212, 16), 0);
  EXPECT_EQ(read_integer_element(engine, 212, -1), 0);
  EXPECT_EQ(read_integer_element(engine, 214, 2 * 32 + 5), 12);
  EXPECT_EQ(read_integer_element(engine, 214, 16 * 32), 0);
  // Values 479 and 481 return the key numbers of those joystick slots rather than their counters:
  // element 2 gives 256 + 72 + 2, and element 33 = 1 * 32 + 1 gives 260 + 36 + 1.
  EXPECT_EQ(read_integer_element(engine, 479, 2), 256 + 72 + 2);
  EXPECT_EQ(read_integer_element(engine, 481, 33), 260 + 36 + 1);
  EXPECT_EQ(read_integer_element(engine, 343, 0), 0);
  EXPECT_EQ(read_integer_element(engine, 52, 0), 289);
  EXPECT_EQ(read_integer_element(engine, 33, 0), 999);
  EXPECT_EQ(read_integer_element(engine, 60, 0), 77);
  EXPECT_EQ(read_integer_element(engine, 8, 0), 0);
  EXPECT_DOUBLE_EQ(read_real_element(engine, 10, 0), 3.141592653589793);
  // Value 63 turns an element number into its character bytes, the high byte first when the number
  // is above 0xff.
  EXPECT_EQ(system_text_for(63, 0x41), "A");
  EXPECT_EQ(system_text_for(63, 0x82a0), "\x82\xa0");
  EXPECT_EQ(system_text_for(64, 0), "W0");
  EXPECT_EQ(system_text_for(67, 0), "M0");
  EXPECT_FALSE(any_error());
}

TEST_F(VariablesTest, CallParametersAndResultsByElement) {
  NamedNode* node = create_node(engine, engine.trees.script.get(), "worker", NodeKind::leaf, 1);
  ScriptContext* ctx = create_script_context(node);
  // Parameters and results are read from the row of the current call depth, here 2.
  ctx->call_depth = 2;
  ctx->int_parameters[2][0] = 10;
  ctx->int_parameters[2][7] = 80;
  ctx->real_parameters[2][1] = 2.5;
  ctx->string_parameters[2][2] = "p3";
  ctx->int_results[2][0] = -1;
  ctx->string_results[2][7] = "r8";
  engine.current_context = ctx;
  // Elements are 1-based: element k reads slot k - 1, so 1 gives 10 and 8 gives 80, while 0 and 9
  // fall outside the eight slots and read 0.
  EXPECT_EQ(read_integer_element(engine, 34, 1), 10);
  EXPECT_EQ(read_integer_element(engine, 34, 8), 80);
  EXPECT_EQ(read_integer_element(engine, 34, 0), 0);
  EXPECT_EQ(read_integer_element(engine, 34, 9), 0);
  EXPECT_EQ(read_real_element(engine, 35, 2), 2.5);
  EXPECT_EQ(system_text_for(36, 3), "p3");
  EXPECT_EQ(system_text_for(36, 9), "");
  EXPECT_EQ(read_integer_element(engine, 38, 1), -1);
  EXPECT_EQ(system_text_for(40, 8), "r8");
  EXPECT_EQ(system_text_for(40, 0), "");
  EXPECT_EQ(system_text_for(61, 0), "worker");
  EXPECT_EQ(read_integer_element(engine, 62, 0), 1);
  // Through the evaluator, with the record typed by its declaration.
  declare_int(34, 0, {9});
  Bytes e = EB().array_open(34).integer(8).op(')').bytes();
  EXPECT_EQ(evaluate_integer(engine, e.data(), e.size()), 80);
  // With no current context the same expression reads 0.
  engine.current_context = nullptr;
  EXPECT_EQ(evaluate_integer(engine, e.data(), e.size()), 0);
}

TEST_F(VariablesTest, WritableSystemValues) {
  HostState& h = *engine.host;
  // The records are declared first; the stores below then change host state instead of the
  // declared storage.
  declare_int(15, 0);
  declare_int(81, 0);
  declare_int(78, 0);
  declare_int(215, 0);
  declare_int(343, 0);
  declare_int(214, 0);
  engine.scripts->key_names[0] = 65;
  engine.scripts->key_names[128] = 66;
  store_integer_element(engine, 15, 0, 4);
  EXPECT_EQ(h.dropped_count, 4);
  // A counter keeps the sign of the key's state.
  h.key_state[65] = 2;
  // Key state 2 takes the positive 5 and turns -5 into 0; state 0 then takes -3.
  store_integer_element(engine, 81, 0, 5);
  EXPECT_EQ(h.key_counter[65], 5);
  store_integer_element(engine, 81, 0, -5);
  EXPECT_EQ(h.key_counter[65], 0);
  h.key_state[65] = 0;
  store_integer_element(engine, 81, 0, -3);
  EXPECT_EQ(h.key_counter[65], -3);
  // Value 215 writes the press count of key name entry 0, and value 343 that of entry 128.
  store_integer_element(engine, 215, 0, 9);
  EXPECT_EQ(h.key_press_count[65], 9);
  store_integer_element(engine, 343, 0, 4);  // KeyNameTable entry 128
  EXPECT_EQ(h.key_press_count[66], 4);
  // Outside the engine's arrays: ignored.
  int64_t before[HostState::kVirtualKeys];
  std::copy(std::begin(h.key_counter), std::end(h.key_counter), before);
  store_integer_element(engine, 78, 0, -1);
  store_integer_element(engine, 78, HostState::kVirtualKeys, -1);
  store_integer_element(engine, 214, 16 * 32, -1);
  store_integer_element(engine, 214, -5, -1);
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(h.key_counter)));

  declare_text(64, "");
  declare_text(66, "");
  // Value 64 writes the display base path, while 66 returns 0 yet leaves the script base empty.
  EXPECT_EQ(store_text_element(engine, 64, 0, "W1/x"), 0);
  EXPECT_EQ(engine.trees.display_base, "W1/x");
  EXPECT_EQ(store_text_element(engine, 66, 0, "nope"), 0);  // not writable
  EXPECT_EQ(engine.trees.script_base, "");
  EXPECT_FALSE(any_error());
}

}  // namespace
}  // namespace mv::test
