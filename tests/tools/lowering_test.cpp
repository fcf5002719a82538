// Each structured statement against the exact instructions and records it becomes.
#include <gtest/gtest.h>

#include "asm_test_support.h"
#include "common/le_reader.h"
#include "expression_compiler.h"
#include "language.h"
#include "lexer.h"

namespace mv::asmtool::test {
namespace {

// name becomes the suffix of each parameterised test, and expected is the describe() text of
// script 0 after decoding.
struct LoweringCase {
  const char* name;
  const char* source;
  const char* expected;  // describe() of script 0
};

// The cases show the same instruction numbers recurring: "else if" written out lowers exactly like
// "elif" (27 then 7), "break 2" gives a single 28 or 38 carrying B:2, and a return inside blocks
// becomes a goto (24) to a generated label '__return.0.1' followed by the return itself (54).
const LoweringCase kLowering[] = {
    {"if_elif_else",
     "global int x\nif x > 1\nx = 1\nelif x > 0\nx = 2\nelse\nx = 3\nend\n",
     "26(0:1[H:1000 B:1 >] 1@78 2@192) 35(0:1[H:1000] 1:1[B:1]) 27() 7(0:1[H:1000 B:0 >] 1@156 2@192) "
     "35(0:1[H:1000] 1:1[B:2]) 27() 7() 35(0:1[H:1000] 1:1[B:3]) 30()"},
    {"if_without_else_falls_to_its_end",
     "global int x\nif x\nx = 1\nend\n",
     "26(0:1[H:1000] 1@0 2@72) 35(0:1[H:1000] 1:1[B:1]) 30()"},
    {"else_if_spelled_out",
     "global int x\nif x == 1\nelse if x == 2\nend\n",
     "26(0:1[H:1000 B:1 =] 1@48 2@90) 27() 7(0:1[H:1000 B:2 =] 1@0 2@90) 30()"},
    {"while_with_break_from_an_if_and_continue",
     "global int x\nwhile x < 10\nif x == 5\nbreak\nend\ncontinue\nend\n",
     "26(0:1[H:1000 B:10 <] 1@0 2@120) 26(0:1[H:1000 B:5 =] 1@0 2@102) 28(0:1[B:2]) 30() 29() 29() 30()"},
    {"counted_endless_and_levelled_loops",
     "loop 3\nwhile 1\nloop\nbreak 2\nend\ncontinue 2\nend\nend\n",
     "37(0:1[B:3] 1@132) 26(0:1[B:1] 1@0 2@126) 37(0:1[B:-1] 1@108) 28() 40() 39() 29() 30() 40()"},
    {"break_out_of_two_counted_loops",
     "loop 2\nloop 3\nif 1\nbreak 2\nend\nend\nend\n",
     "37(0:1[B:2] 1@132) 37(0:1[B:3] 1@126) 26(0:1[B:1] 1@0 2@120) 38(0:1[B:2]) 30() 40() 40()"},
    {"call_passes_integer_real_and_text",
     "call sub(1, 2.5, \"a\")\nsub:\nreturn 7, 1.5, \"b\"\n",
     "25(0:3[M'sub'] 1:1[B:1] 10:2[F:4004000000000000] 19:3[M'a']) "
     "54(0:1[B:7] 9:2[F:3ff8000000000000] 18:3[M'b'])"},
    {"call_without_arguments_and_plain_return",
     "call sub\nsub:\nreturn\n",
     "25(0:3[M'sub']) 54()"},
    {"return_inside_blocks_leaves_them_through_a_label",
     "sub:\nwhile 1\nloop 2\nreturn 5\nend\nend\n",
     "26(0:1[B:1] 1@0 2@120) 37(0:1[B:2] 1@108) 24(0:3[M'__return.0.1']) 54(0:1[B:5]) 40() 29() 30()"},
    {"goto",
     "goto far\nfar:\n",
     "24(0:3[M'far'])"},
    {"assignment_operators_by_type",
     "global int i\nglobal real r\nglobal text t\ni -= 3\nr *= 2\nt += \"z\"\ni ^= 1\n",
     "35(0:1:op2[H:1000] 1:1[B:3]) 35(0:2:op3[H:1001] 1:1[B:2]) 35(0:3:op1[H:1002] 1:3[M'z']) "
     "35(0:1:op8[H:1000] 1:1[B:1])"},
    {"declaring_commands",
     "var int a[2, 3] = 7\nvar real r = 1.5\nvar text s = \"q\"\n",
     "32(0:1[V:1000 B:2 , B:3 )] 1:1[B:7]) 16(0:1[H:1001] 1:2[F:3ff8000000000000]) 68(0:1[H:1002] 1:3[M'q'])"},
    {"message_text_and_its_end",
     "say \"hi\"\n",
     "84(0:3[hi]) 56()"},
    {"commands_by_name_id_and_operator",
     "set_display_object name = \"n\", #4 += 3, y -= 2\nend_engine\n",
     "0(0:3[M'n'] 4:1:op1[B:3] 5:1:op2[B:2]) 8()"},
};

// Empty fixture that only lets gtest run LoweringGives... once for each entry of kLowering.
class Lowering : public ::testing::TestWithParam<LoweringCase> {};

// Assembles the source as the only script, then decodes script 0 and compares its described
// instructions as one string.
TEST_P(Lowering, GivesTheExpectedInstructions) {
  AssembleResult r = assemble_script(GetParam().source);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(describe(decode_script(r.files, 0)), GetParam().expected);
}

// gtest accepts a parameter name only if it is non-empty, unique and made of letters, digits or
// underscores, so every LoweringCase name must keep to that.
INSTANTIATE_TEST_SUITE_P(Statements, Lowering, ::testing::ValuesIn(kLowering),
                         [](const auto& info) { return std::string(info.param.name); });

// One entry of the label file; script, block and loop are the script index and the block and loop
// depths at the label.
struct LabelRecord {
  std::string name;
  uint32_t position;
  int script, block, loop;
};

// Parses mvbin\mvl.mbn: the label count sits at offset 8, followed by 1024 bytes, which are 256
// four-byte buckets (the Writer test reads bucket b at 12 + 4b), and then the records. Each record
// has a one-byte name length (so names are at most 255 bytes), the name, a u32 that is skipped,
// the position, a u16 script index and one byte each for block and loop depth.
std::vector<LabelRecord> read_labels(const std::map<std::string, mbn::Bytes>& files) {
  const mbn::Bytes& b = files.at("mvbin\\mvl.mbn");
  LeReader r(b.data(), b.size(), 8);
  int32_t n = r.i32();
  r.skip(1024);
  std::vector<LabelRecord> out;
  for (int32_t k = 0; k < n; ++k) {
    LabelRecord l;
    uint8_t len = r.u8();
    const uint8_t* p = r.bytes(len);
    l.name.assign(reinterpret_cast<const char*>(p), len);
    r.u32();
    l.position = r.u32();
    l.script = r.u16();
    l.block = r.u8();
    l.loop = r.u8();
    out.push_back(l);
  }
  // Fails if any read went past the end of the file, for example when the count claims more
  // records than are stored.
  EXPECT_TRUE(r.ok());
  return out;
}

// The extra source "x:\n" becomes script 1, so four labels are expected: top, inner, the generated
// __return.0.1 and x.
TEST(Labels, CarryTheirScriptPositionAndDepths) {
  AssembleResult r = assemble_script("top:\nwhile 1\nloop 2\ninner:\nreturn\nend\nend\n", {"x:\n"});
  ASSERT_TRUE(r.ok) << r.error;
  std::map<std::string, LabelRecord> by_name;
  for (const LabelRecord& l : read_labels(r.files)) by_name[l.name] = l;
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_EQ(by_name["top"].position, 0u);
  EXPECT_EQ(by_name["inner"].position, 72u);  // after block_begin (42) and loop_begin (30)
  EXPECT_EQ(by_name["inner"].block, 1);
  EXPECT_EQ(by_name["inner"].loop, 1);
  // The return's own label sits after the jump to it, at depth 0: the caller's depths.
  EXPECT_EQ(by_name["__return.0.1"].position, 72u + 18u);
  EXPECT_EQ(by_name["__return.0.1"].block, 0);
  EXPECT_EQ(by_name["__return.0.1"].loop, 0);
  // x is defined in the second script passed, so its script index is 1, while the other three
  // belong to script 0.
  EXPECT_EQ(by_name["x"].script, 1);
}

// tokens is the expected postfix token text; type is the number returned by expression_type().
struct ExpressionCase {
  const char* source;
  const char* tokens;
  int type;
};

const ExpressionCase kExpressions[] = {
    {"1 + 2 * 3", "B:1 B:2 B:3 * +", 1},
    {"(1 + 2) * 3", "B:1 B:2 + B:3 *", 1},
    {"i - 3 / 4 % 5", "H:1000 B:3 B:4 / B:5 % -", 1},
    {"i == 1 || i != 2 && i >= 3", "H:1000 B:1 = H:1000 B:2 ! H:1000 B:3 Z & |", 1},
    {"i < 1 | i > 2 ^ i <= 3 & 4", "H:1000 B:1 < H:1000 B:2 > H:1000 B:3 S B:4 A ^ O", 1},
    {"-i", "H:1000 R", 1},
    {"-5", "B:-5", 1},
    {"-(5)", "B:5 R", 1},
    {"!i", "H:1000 B:0 =", 1},
    {"300", "W:300", 1},
    {"-129", "W:-129", 1},
    {"70000", "I:70000", 1},
    {"5000000000", "L:5000000000", 1},
    {"-9223372036854775808", "L:-9223372036854775808", 1},
    {"r * 2", "H:1001 B:2 *", 2},
    {"i > 0.5", "H:1000 F:3fe0000000000000 >", 2},
    {"t + \"x\"", "H:1002 M'x' +", 3},
    {"t == \"x\"", "H:1002 M'x' =", 1},
    {"str(r) + t", "H:1001 s H:1002 +", 4},
    {"str(i)", "H:1000 s", 3},
    {"num(t) + 1", "H:1002 i B:1 +", 1},
    {"#i + t", "H#:1000 H:1002 +", 3},
    {"`t * 2", "H`:1002 B:2 *", 1},
    {"a[1, i]", "V:1003 B:1 , H:1000 )", 1},
    {"#a[0, 0]", "V#:1003 B:0 , B:0 )", 3},
    {"ref(a)", "v:1003", 1},
    {"$32 + 1", "H:32 B:1 +", 1},
    {"\"say \\\"hi\\\"\"", "M'say \"hi\"'", 3},
    {"\"a\\\\b\\n\"", "M'a\\b\n'", 3},
};

// The first lambda resolves names: i, r and t are scalars at 1000 to 1002, and a is an integer
// array with dimensions {3, 4} at 1003. The second maps a numbered variable such as $32 to integer
// id 32, which is why "$32 + 1" yields H:32.
Symbols test_symbols() {
  return Symbols{[](const std::string& name) -> std::optional<VarInfo> {
                   if (name == "i") return VarInfo{1000, ValueType::Integer, {}, true};
                   if (name == "r") return VarInfo{1001, ValueType::Real, {}, true};
                   if (name == "t") return VarInfo{1002, ValueType::Text, {}, true};
                   if (name == "a") return VarInfo{1003, ValueType::Integer, {3, 4}, true};
                   return std::nullopt;
                 },
                 [](uint16_t n) { return VarInfo{n, ValueType::Integer, {}, false}; }};
}

// Compiles each lexed line from token 0 and checks both the exact postfix text and the resulting
// type.
TEST(Expressions, CompileToPostfixTokensOfTheRightType) {
  Symbols symbols = test_symbols();
  for (const ExpressionCase& c : kExpressions) {
    SCOPED_TRACE(c.source);
    CompiledExpression e = compile_whole_expression(lex_line(c.source), 0, symbols);
    EXPECT_EQ(token_text(e.bytes), c.tokens);
    EXPECT_EQ(e.expression_type(), c.type);
  }
}

// The key.* values start at 81 and the press.* values at 215; subtracting that base gives the
// index into the same key-name table, whose RETURN entry holds 13. An unknown key name gives -1.
TEST(Expressions, KeyNamesReachTheKeyNameTable) {
  // key.A is the frame counter of the key name whose table entry holds the virtual key 'A'.
  int n = named_system_value("key.A");
  ASSERT_GE(n, 81);
  EXPECT_EQ(standard_key_names()[size_t(n - 81)], 'A');
  EXPECT_EQ(standard_key_names()[size_t(named_system_value("press.RETURN") - 215)], 13);
  EXPECT_EQ(named_system_value("key.NOPE"), -1);
}

// Parsing then formatting must reproduce each list character for character, so the formatter has
// to write these forms, including the ? and M: tokens, exactly as written here.
TEST(Expressions, RawTokenListsAreExact) {
  const char* lists[] = {"B:1 W:1 I:1 L:1 +", "F:3ff0000000000000 s", "H%7:1000 V:5 B:0 ) v#:9 ,", "?120:0102 M:226122"};
  for (const char* list : lists) {
    bool ok;
    EXPECT_EQ(format_raw_tokens(parse_raw_tokens(list), ok), list);
    EXPECT_TRUE(ok);
  }
}

}  // namespace
}  // namespace mv::asmtool::test
