/*
 * Tests the text command's requests through the library-command fixture. Each test declares a
 * source variable (1000) and usually a destination (1001), then runs one instruction whose
 * argument ids select source, destination, start, count and the requests, and reads the variables
 * back. Cases cover extracting and deleting by character count, converting between numbers and
 * texts, widening and narrowing between single-byte and double-byte forms, and letter case,
 * together with the error each misuse reports and the engine stop. reset clears the stop flag and
 * the error list between table cases, because one fixture serves a whole loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "common/cp932_width.h"
#include "library_command_table.h"
#include "script/errors.h"

namespace mv::test {
namespace {

using EB = ExpressionBuilder;

constexpr uint16_t kSource = 1000;
constexpr uint16_t kDest = 1001;

// These argument ids select a request; ids 0, 1, 4 and 5 are taken by source, destination, start
// and count.
enum Request : uint8_t { kDelete = 2, kExtract = 3, kConvert = 6, kUpper = 7, kLower = 8, kFull = 9, kHalf = 10 };

// Double-byte characters used below.
const std::string kA = "\x82\xA0";           // あ
const std::string kI = "\x82\xA2";           // い
const std::string kU = "\x82\xA4";           // う
const std::string kFullA = "\x82\x60";       // Ａ
const std::string kFullB = "\x82\x61";       // Ｂ
const std::string kFull1 = "\x82\x50";       // １
// These two katakana are chosen because their trail bytes are ASCII letters, which the letter-case
// requests must leave alone.
const std::string kKatakanaA = "\x83\x41";   // ア: trail byte 'A'
const std::string kKatakanaDi = "\x83\x61";  // ヂ: trail byte 'a'

class TextCommandTest : public LibraryCommandFixture {
 protected:
  // One instruction of command 77 on the source (and the destination when `to_dest`).
  void text(std::initializer_list<uint8_t> requests, bool to_dest = true, std::optional<int64_t> start = {},
            std::optional<int64_t> count = {}) {
    CodeBuilder b;
    std::vector<mbn::ArgumentRecord> args{b.argument(0, variable(kSource))};
    if (to_dest) args.push_back(b.argument(1, variable(kDest)));
    // Start and count are added only when given, so a case can leave either one out and see the
    // default.
    if (start) args.push_back(b.argument(4, EB().integer(*start).bytes()));
    if (count) args.push_back(b.argument(5, EB().integer(*count).bytes()));
    // Each request is a separate argument with one() as its expression, pushed after the others in
    // the order listed.
    for (uint8_t r : requests) args.push_back(b.argument(r, one()));
    b.instruction(kTextOpcode, 1, args);
    run(b);
  }
  // Without this, a case that expects no error would see an earlier case's report and a stopped
  // engine.
  void reset() {
    engine.stop = false;
    engine.error_report->numbers.clear();
  }
  // Element 0, where a text variable declared without sizes keeps its value.
  const std::string& source_text() const { return engine.variables[kSource].texts[0]; }
  const std::string& dest_text() const { return engine.variables[kDest].texts[0]; }
};

TEST_F(TextCommandTest, ExtractAndDeleteCountCharacters) {
  struct Case {
    const char* what;
    std::string source;
    uint8_t request;
    std::optional<int64_t> start, count;
    std::string expected;
    uint32_t error;
  };
  // Traced from the cases: start counts characters from 1, and 0 also means the first. A start
  // above the character count is an error, except that 1 is accepted on an empty text. Running
  // past the end with the count is a separate error. So on six letters, start 6 with count 1 gives
  // "f", but start 6 with count 2 fails.
  const Case cases[] = {
      {"extract 2, 3", "abcdef", kExtract, 2, 3, "bcd", 0},
      {"extract the last character", "abcdef", kExtract, 6, 1, "f", 0},
      {"extract from the start without a start", "abcdef", kExtract, {}, 2, "ab", 0},
      {"start 0 and 1 both mean the beginning", "abcdef", kExtract, 0, 1, "a", 0},
      {"no count is an empty range", "abcdef", kExtract, 3, {}, "", 0},
      {"a negative count is an empty range", "abcdef", kExtract, 3, -4, "", 0},
      {"extract start beyond the end", "abcdef", kExtract, 7, 1, "", 120010},
      {"extract count beyond the end", "abcdef", kExtract, 6, 2, "", 120020},
      {"extract from an empty text", "", kExtract, 1, 1, "", 120020},
      {"start 2 in an empty text", "", kExtract, 2, 0, "", 120010},
      {"delete 2, 3", "abcdef", kDelete, 2, 3, "aef", 0},
      {"delete everything", "abcdef", kDelete, 1, 6, "", 0},
      {"delete start beyond the end", "abcdef", kDelete, 7, 1, "", 120110},
      {"delete count beyond the end", "abcdef", kDelete, 5, 3, "", 120120},
      {"a double-byte character is one character", kA + kI + kU, kExtract, 2, 1, kI, 0},
      {"double-byte count", "a" + kA + "b" + kI, kExtract, 2, 2, kA + "b", 0},
      {"double-byte delete", kA + kI + kU, kDelete, 1, 2, kU, 0},
      {"double-byte start beyond the end", kA + kI, kExtract, 3, 1, "", 120010},
      // Half-width kana bytes are lead bytes to the character counter: ｱｲ is one character.
      {"half-width kana pair up", "\xB1\xB2\xB3", kExtract, 2, 1, "\xB3", 0},
      {"a lead byte at the end is one character", "ab\x82", kExtract, 3, 1, "\x82", 0},
      {"counting past a final lead byte", "ab\x82", kExtract, 3, 2, "", 120020},
      {"deleting a final lead byte", "ab\x82", kDelete, 3, 1, "ab", 0},
      {"a lone lead byte", "\x82", kExtract, 1, 1, "\x82", 0},
      {"start past a final lead byte", "a\x82", kDelete, 3, 1, "", 120110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    declare_text(kSource, c.source);
    // The destination starts as "old", so an error case can show that it was left untouched.
    declare_text(kDest, "old");
    text({c.request}, true, c.start, c.count);
    if (c.error) {
      EXPECT_TRUE(reported(c.error));
      EXPECT_TRUE(engine.stop);
      EXPECT_EQ(dest_text(), "old");
    } else {
      EXPECT_FALSE(any_error());
      EXPECT_EQ(dest_text(), c.expected);
      // When a destination is named, the source keeps its text.
      EXPECT_EQ(source_text(), c.source);
    }
  }
}

TEST_F(TextCommandTest, WithoutADestinationTheSourceTakesTheResult) {
  declare_text(kSource, "abcdef");
  // The result replaces the source, so the second call works on "aef": start 2, count 1 gives "e".
  text({kDelete}, false, 2, 3);
  EXPECT_EQ(source_text(), "aef");
  text({kExtract}, false, 2, 1);
  EXPECT_EQ(source_text(), "e");
  EXPECT_FALSE(any_error());
}

TEST_F(TextCommandTest, ResultsGoToTheNamedElements) {
  // Arrays of 2 and 3 elements; the element tokens pick source element 1 and destination element
  // 2, so "hello" from 2 for 3 gives "ell" and element 0 stays empty.
  declare_text(kSource, "", {2});
  declare_text(kDest, "", {3});
  engine.variables[kSource].texts[1] = "hello";
  CodeBuilder b;
  b.instruction(kTextOpcode, 1,
                {b.argument(0, element(kSource, 1)), b.argument(1, element(kDest, 2)),
                 b.argument(4, EB().integer(2).bytes()), b.argument(5, EB().integer(3).bytes()),
                 b.argument(kExtract, one())});
  run(b);
  EXPECT_EQ(engine.variables[kDest].texts[2], "ell");
  EXPECT_EQ(engine.variables[kDest].texts[0], "");
}

TEST_F(TextCommandTest, TextRequestsNeedTextVariables) {
  // Each request runs twice: once with an integer source, then with a real destination; both
  // report the same error and change neither text.
  for (uint8_t request : {kExtract, kDelete, kFull, kHalf, kUpper, kLower}) {
    SCOPED_TRACE(int(request));
    reset();
    declare_int(kSource, 5);
    declare_text(kDest, "old");
    text({request}, true, 1, 1);
    EXPECT_TRUE(reported(108220));
    EXPECT_TRUE(engine.stop);
    EXPECT_EQ(dest_text(), "old");

    reset();
    declare_text(kSource, "abc");
    declare_real(kDest, 0);
    text({request}, true, 1, 1);
    EXPECT_TRUE(reported(108220));
    EXPECT_EQ(source_text(), "abc");
  }
}

TEST_F(TextCommandTest, AMissingSourceIsReported) {
  declare_text(kDest, "old");
  CodeBuilder b;
  // Only a destination is given; the missing source reports the same error as a wrong type, and
  // "old" is kept.
  b.instruction(kTextOpcode, 1, {b.argument(1, variable(kDest)), b.argument(kUpper, one())});
  run(b);
  EXPECT_TRUE(reported(108220));
  EXPECT_EQ(dest_text(), "old");
}

TEST_F(TextCommandTest, NumbersAndTextsConvert) {
  enum Kind { kInt, kReal, kText, kNone };
  struct Case {
    const char* what;
    Kind from;
    int64_t int_value;
    double real_value;
    std::string text_value;
    Kind to;
    std::string expected_text;  // text destinations
    double expected_number;     // number destinations (an integer one compares the int64)
    uint32_t error;
  };
  // A conversion must go between a number and a text. Number to number, text to text, or a real
  // into an undeclared variable give one error; a text into an undeclared variable gives another.
  // Texts must be plain digits with an optional point: 12.5 becomes 12 in an integer, a sign,
  // letter or full-width digit is an error, and an empty text is 0. Reals are written with six
  // decimals.
  const Case cases[] = {
      {"integer to text", kInt, 42, 0, "", kText, "42", 0, 0},
      {"negative integer to text", kInt, -5, 0, "", kText, "-5", 0, 0},
      {"real to text", kReal, 0, 1.5, "", kText, "1.500000", 0, 0},
      {"text with a point into an integer", kText, 0, 0, "12.5", kInt, "", 12, 0},
      {"text with a point into a real", kText, 0, 0, "12.5", kReal, "", 12.5, 0},
      {"digits into a real", kText, 0, 0, "12", kReal, "", 12, 0},
      {"digits into an integer", kText, 0, 0, "123456789012", kInt, "", 123456789012.0, 0},
      {"an empty text is 0", kText, 0, 0, "", kInt, "", 0, 0},
      {"a letter", kText, 0, 0, "1a", kInt, "", 0, 108210},
      {"a sign", kText, 0, 0, "-5", kInt, "", 0, 108210},
      {"a full-width digit", kText, 0, 0, kFull1, kReal, "", 0, 108210},
      {"integer to integer", kInt, 1, 0, "", kInt, "", 0, 108200},
      {"integer to real", kInt, 1, 0, "", kReal, "", 0, 108200},
      {"real to undeclared", kReal, 0, 1, "", kNone, "", 0, 108200},
      {"text to text", kText, 0, 0, "1", kText, "", 0, 108200},
      {"text to undeclared", kText, 0, 0, "1", kNone, "", 0, 101140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    switch (c.from) {
      case kInt: declare_int(kSource, c.int_value); break;
      case kReal: declare_real(kSource, c.real_value); break;
      case kText: declare_text(kSource, c.text_value); break;
      // A default record stands for an undeclared variable.
      case kNone: engine.variables[kSource] = VariableRecord(); break;
    }
    switch (c.to) {
      case kInt: declare_int(kDest, -1); break;
      case kReal: declare_real(kDest, -1); break;
      case kText: declare_text(kDest, "old"); break;
      case kNone: engine.variables[kDest] = VariableRecord(); break;
    }
    text({kConvert});
    if (c.error) {
      EXPECT_TRUE(reported(c.error));
      EXPECT_TRUE(engine.stop);
      continue;
    }
    EXPECT_FALSE(any_error());
    switch (c.to) {
      case kText: EXPECT_EQ(dest_text(), c.expected_text); break;
      case kInt: EXPECT_EQ(engine.variables[kDest].integers[0], int64_t(c.expected_number)); break;
      case kReal: EXPECT_EQ(engine.variables[kDest].reals[0], c.expected_number); break;
      case kNone: break;
    }
  }
}

TEST_F(TextCommandTest, ConversionEdgesOfTheVariables) {
  // An undeclared source gives nothing to a text destination.
  declare_text(kDest, "old");
  // kSource has not been declared in this test, so the conversion writes nothing and reports
  // nothing.
  text({kConvert});
  EXPECT_FALSE(any_error());
  EXPECT_EQ(dest_text(), "old");
  // Without a destination the source would convert into itself: the same type.
  declare_int(kSource, 3);
  text({kConvert}, false);
  EXPECT_TRUE(reported(108200));
  // Digits read as a 64-bit integer, not through a double.
  reset();
  // 2^53 + 1 cannot be held exactly in a double, so reading the digits through one would give a
  // different value.
  declare_text(kSource, "9007199254740993");
  declare_int(kDest, 0);
  text({kConvert});
  EXPECT_EQ(engine.variables[kDest].integers[0], 9007199254740993LL);
  // Conversion ends the command: the other requests are not applied.
  reset();
  declare_text(kSource, "ab");
  declare_int(kDest, 0);
  text({kConvert, kUpper});
  EXPECT_TRUE(reported(108210));
  EXPECT_EQ(source_text(), "ab");
}

TEST_F(TextCommandTest, FullAndHalfWidth) {
  struct Case {
    const char* what;
    uint8_t request;
    std::string source;
    std::string expected;
  };
  // Widening maps single-byte characters to double-byte forms, and narrowing maps them back. A
  // half-width kana followed by a mark becomes one character when a joined form exists; otherwise
  // both are widened separately. A final lead byte is copied, so widening "a\x82" gives the
  // widened 'a' followed by 0x82.
  const Case cases[] = {
      {"ASCII letters and digits", kFull, "AB1", kFullA + kFullB + kFull1},
      {"and back", kHalf, kFullA + kFullB + kFull1, "AB1"},
      {"space, quote, backslash, tilde", kFull, " \"\\~", "\x81\x40\x81\x68\x81\x8F\x81\x50"},
      {"their way back", kHalf, "\x81\x40\x81\x68\x81\x8F\x81\x50", " \"\\~"},
      {"half-width kana", kFull, "\xB1\xB6\xDD", "\x83\x41\x83\x4A\x83\x93"},
      {"voiced and semi-voiced pairs join", kFull, "\xB6\xDE\xCA\xDF\xB3\xDE", "\x83\x4B\x83\x70\x83\x94"},
      {"marks without a joined form stay apart", kFull, "\xB7\xDF\xDC\xDE", "\x83\x4C\x81\x4B\x83\x8F\x81\x4A"},
      {"voiced kana split", kHalf, "\x83\x4B\x83\x70\x83\x94", "\xB6\xDE\xCA\xDF\xB3\xDE"},
      {"kana punctuation", kHalf, "\x81\x42\x81\x75\x81\x5B", "\xA1\xA2\xB0"},
      {"double-byte characters without a form are copied", kHalf, kA + "x" + "\x83\x95", kA + "x" + "\x83\x95"},
      {"double-byte characters are never widened", kFull, kA, kA},
      {"a trail byte is not a character", kFull, kKatakanaA, kKatakanaA},
      {"bytes without a form are copied", kFull, std::string("\x80\xA0\xFD\x7F", 4), std::string("\x80\xA0\xFD\x7F", 4)},
      {"a lead byte at the end is copied", kFull, "a\x82", "\x82\x81\x82"},
      {"and kept by half width", kHalf, kFullA + "\x82", "A\x82"},
      {"a mark at the end has nothing to join", kFull, "\xB6", "\x83\x4A"},
  };
  // No case reports an error: bytes with no other form are copied unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    declare_text(kSource, c.source);
    declare_text(kDest, "old");
    text({c.request});
    EXPECT_FALSE(any_error());
    EXPECT_EQ(dest_text(), c.expected);
  }
}

TEST_F(TextCommandTest, LongResultsAreCutOnlyByTheVariableLimit) {
  // 40,000 letters widen to 80,000 bytes; the text element keeps its 65,534 bytes, whole
  // characters only.
  declare_text(kSource, std::string(40000, 'a'));
  declare_text(kDest, "");
  text({kFull});
  ASSERT_EQ(dest_text().size(), kMaxTextElement);
  // The cut falls on a character boundary, so the last two bytes are a whole widened 'a' and not
  // half of one.
  EXPECT_EQ(dest_text().substr(dest_text().size() - 2), "\x82\x81");
}

TEST_F(TextCommandTest, LetterCaseTouchesOnlySingleByteLetters) {
  struct Case {
    const char* what;
    uint8_t request;
    std::string source;
    std::string expected;
  };
  // Only bytes read as single characters change: a trail byte that is a letter is skipped along
  // with its lead byte. Unlike the character counter above, which pairs half-width kana bytes, a
  // letter after such a byte still changes here.
  const Case cases[] = {
      {"upper", kUpper, "abcXYZ1_", "ABCXYZ1_"},
      {"lower", kLower, "abcXYZ1_", "abcxyz1_"},
      {"a trail byte 'a' stays", kUpper, kKatakanaDi + "b", kKatakanaDi + "B"},
      {"a trail byte 'A' stays", kLower, kKatakanaA + "B", kKatakanaA + "b"},
      {"full-width letters stay", kLower, kFullA, kFullA},
      {"a letter after a half-width kana changes", kUpper, "\xB1" "b", "\xB1" "B"},
      {"a lead byte at the end", kUpper, "a\x83", "A\x83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    declare_text(kSource, c.source);
    declare_text(kDest, "old");
    text({c.request});
    EXPECT_FALSE(any_error());
    EXPECT_EQ(dest_text(), c.expected);
  }
}

TEST_F(TextCommandTest, SeveralConversionsEachReadTheSource) {
  // With a destination each request writes it from the source: the last one wins, and
  // lower case comes last.
  declare_text(kSource, "aB");
  declare_text(kDest, "");
  text({kLower, kFull, kUpper});
  EXPECT_EQ(dest_text(), "ab");
  // Upper case beats full width here as it did in the list above, so the requests apply in a fixed
  // order regardless of their argument order: full width before upper case, and lower case after
  // both.
  text({kFull, kUpper});
  EXPECT_EQ(dest_text(), "AB");
  // Without one they write back into the source and so apply in turn.
  declare_text(kSource, kFullA + "b");
  // Each request now works on the previous result, so a full-width A followed by "b" ends as "AB".
  text({kUpper, kHalf}, false);
  EXPECT_EQ(source_text(), "AB");
  EXPECT_FALSE(any_error());
}

// For every byte from 0x20 to 0xDF outside the gap 0x7F..0xA0, the full form must start with a
// lead byte, belong to no other character, and narrow back to that single byte; each joined pair
// must narrow back to both of its bytes.
TEST(Cp932WidthTable, EverySingleByteFormRoundTripsThroughADistinctFullForm) {
  std::set<uint16_t> seen;
  for (int c = 0x20; c <= 0xDF; ++c) {
    if (c > 0x7E && c < 0xA1) {
      EXPECT_EQ(full_width_of(uint8_t(c)), 0) << c;
      continue;
    }
    uint16_t f = full_width_of(uint8_t(c));
    ASSERT_TRUE(is_code_page_lead(uint8_t(f >> 8))) << c;
    EXPECT_TRUE(seen.insert(f).second) << "two characters share " << f;
    uint8_t half[2] = {};
    ASSERT_EQ(half_width_of(f, half), 1u) << c;
    EXPECT_EQ(half[0], c);
    for (uint8_t mark : {uint8_t(0xDE), uint8_t(0xDF)}) {
      uint16_t p = full_width_of_pair(uint8_t(c), mark);
      if (!p) continue;
      EXPECT_TRUE(seen.insert(p).second) << "pair shares " << p;
      ASSERT_EQ(half_width_of(p, half), 2u);
      EXPECT_EQ(half[0], c);
      EXPECT_EQ(half[1], mark);
    }
  }
  // 21 voiced kana (ｳ, ｶ ... ﾄ, ﾊ ... ﾎ) and 5 semi-voiced ones.
  EXPECT_EQ(seen.size(), 95u + 63u + 21u + 5u);
}

}  // namespace
}  // namespace mv::test
