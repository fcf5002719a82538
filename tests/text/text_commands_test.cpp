// The text commands run from assembled scripts with the synthetic font, whose list is
// "Synthetic Sans" (font 1, variable pitch, not Japanese) and "シンセ等幅" (font 2, fixed pitch).
#include <gtest/gtest.h>

#include <string>

#include "graphics/display_tree.h"
#include "platform/text_codec.h"
#include "script/compiled_set.h"
#include "text/message_display.h"
#include "text/text_state.h"
#include "text_program.h"

namespace mv::test {
namespace {

// Variable numbers of the globals every program declares first.
constexpr int kR = 1000, kName = 1001, kCodes = 1002, kDone = 1003;
// Declared in the same order as the constants above, because globals are numbered from 1000 in
// declaration order. Every element of r starts at 5, so a result slot that was never written can
// be told apart from one that was set to 0.
const char kGlobals[] = R"(
global int r[12] = 5
global text name = ""
global text codes = ""
global int done = 0
)";

// The extra declarations in `more` go between the globals and SYSTEM_START. The closing end_engine
// sets the end request once the body has run, and after that TextProgram::frames runs no more
// frames.
std::string program(const std::string& body, const std::string& more = "") {
  return std::string(kGlobals) + more + "SYSTEM_START:\n" + body + "\n    end_engine\n";
}

// get_text_info answers one selector per call, and a fixed order picks it rather than the order
// the arguments are written in: colour beats font_count, smooth beats size. After that, += and -=
// push each setting out of range, to show that the result is held at the edge of its range.
TEST(TextCommands, StyleSettingsAndTheirSelectorsInOrder) {
  TextProgram p(program(R"(
    set_text_style font = 2, smooth = 0, colour = 0x102030, blend = 1, size = 24, bold = 1
    get_text_info font_count = 1, colour = 0, result = r[0]
    get_text_info font_count = 1, result = r[1]
    get_text_info smooth = 0, size = 0, result = r[2]
    get_text_info size = 0, result = r[3]
    get_text_info bold = 0, blend = 0, result = r[4]
    get_text_info blend = 0, result = r[5]
    get_text_info font_name = 1, result = name
    get_text_info non_japanese = 1, font = 1, result = r[6]
    get_text_info char_width = 1, text = "あい", result = r[7]
    get_text_info char_height2 = 1, text = "a", result = r[8]
    get_text_info font_count = 0, zero = 1, result = r[9]
    set_text_style size += 200, colour -= 0x200000, blend += 1, bold -= 1
    set_text_style size += 200
    get_text_info size = 0, result = r[10]
    get_text_info colour = 0, result = r[11]
)"));
  p.frames(2);
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.integer(kR, 0), 0x102030);  // the colour selector comes before the font count
  EXPECT_EQ(p.integer(kR, 1), 2);
  EXPECT_EQ(p.integer(kR, 2), 0);
  EXPECT_EQ(p.integer(kR, 3), 24);
  EXPECT_EQ(p.integer(kR, 4), 1);
  EXPECT_EQ(p.integer(kR, 5), 1);
  EXPECT_EQ(p.text(kName), utf8_to_cp932("シンセ等幅"));
  EXPECT_EQ(p.integer(kR, 6), 1);
  EXPECT_EQ(p.integer(kR, 7), 24);  // fixed pitch: the whole size for the first character
  EXPECT_EQ(p.integer(kR, 8), 24);
  EXPECT_EQ(p.integer(kR, 9), 0);  // the font count is a selector only with the value 1
  // Results are held in range: size 0 ... 256, colour 24 bits, flags 0 ... 1.
  EXPECT_EQ(p.integer(kR, 10), 256);
  // 0x102030 - 0x200000 is negative, so the colour is held at 0.
  EXPECT_EQ(p.integer(kR, 11), 0);
  const MessageState& m = message_state(p.engine);
  // The message state shows the held values: size 24 + 200 + 200 = 424 became 256, blend 1 + 1 = 2
  // became 1, and bold 1 - 1 is 0.
  EXPECT_EQ(m.line_size, 256);
  EXPECT_EQ(m.blend, 1);
  EXPECT_EQ(m.bold, 0);
}

TEST(TextCommands, SettingsOutOfRangeAreHeldWhenTheTableGivesNoRangeClass) {
  TextProgram p(program("    set_text_style size = 300, colour = -5, blend = 7, bold = -2, smooth = 257\n"));
  // Runs after construction but before any frame. It clears the range classes of every argument of
  // command 17, so argument decoding reports no range error. The handler then still holds the
  // values itself.
  for (uint8_t& range : p.engine.scripts->commands[17].range_classes) range = 0;
  p.frames(2);
  EXPECT_TRUE(p.errors().empty());
  const MessageState& m = message_state(p.engine);
  // Held by the handler: size 300 becomes 256, colour -5 becomes 0, blend 7 becomes 1 and bold -2
  // becomes 0.
  EXPECT_EQ(m.size, 256);
  EXPECT_EQ(m.colour, 0);
  EXPECT_EQ(m.blend, 1);
  EXPECT_EQ(m.bold, 0);
  EXPECT_EQ(m.smooth, 257);  // stored as given, and it does not smooth
}

TEST(TextCommands, FontNumbersCountFromOne) {
  struct Case {
    const char* body;
    uint32_t error;  // 0: none
    int32_t current;
  };
  // Script font numbers are 1-based and the list index is 0-based: font 2 gives current 1. A
  // number past the two fonts reports 101240 and 0 reports 101010, and both leave current at the
  // default 0. font_name needs an exact match, so "シンセ" selects nothing. A text result written to
  // an integer variable reports 101140.
  const Case cases[] = {
      {"    set_text_style font = 1", 0, 0},
      {"    set_text_style font = 2", 0, 1},
      {"    set_text_style font = 3", 101240, 0},
      {"    set_text_style font = 0", 101010, 0},
      {"    set_text_style font_name = \"シンセ等幅\"", 0, 1},
      {"    set_text_style font_name = \"シンセ\"", 0, 0},
      {"    get_text_info font = 3, font_name = 1, result = name", 101240, 0},
      {"    get_text_info font = -1, non_japanese = 1, result = r[0]", 101010, 0},
      {"    get_text_info font_name = 1, result = r[0]", 101140, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // A fresh program per case, so neither errors nor the selected font carry over from the case
    // before.
    TextProgram p(program(c.body));
    p.frames(2);
    EXPECT_TRUE(p.ended_with(c.error));
    EXPECT_EQ(text_state(p.engine).fonts.current, c.current);
  }
}

TEST(TextCommands, AppendedValuesAreFormattedAsTheEvaluatorWritesThem) {
  TextProgram p(program(R"(
    append_message_value value = 42
    append_message_value value = -7
    append_message_value value = 1.5
    append_message_value value = "a" + x"09" + "あ" + char[0x82]
    append_message_value value/4 = 2.5
    name = message_text
    codes = message_codes
)"));
  p.frames(2);
  EXPECT_TRUE(p.errors().empty());
  // A control byte and a lead byte at the end become spaces; the double-byte character stays.
  EXPECT_EQ(p.text(kName), "42-71.500000a " + utf8_to_cp932("あ") + " ");
  // One digit per item: the 14 single bytes "42", "-7", "1.500000", "a" and the space each give 1,
  // あ gives 2, and the final space gives 1.
  EXPECT_EQ(p.text(kCodes), std::string(14, '1') + "21");
}

TEST(TextCommands, AppendsThatDoNotFitReportAndAppendNothing) {
  const std::string half(4095, 'a');
  struct Case {
    std::string body;
    uint32_t error;
    int32_t length;  // text length afterwards
  };
  // Case one: 4095 + 4095 = 8190 bytes fit, and the text append of "b" is refused. Case two: a
  // value append is refused already at 8189 + 1, a length a text append would still accept. A
  // 1025-byte text value reports 102030 and appends nothing, while 1024 bytes fit.
  const Case cases[] = {
      // 8190 bytes fit; one more byte would make the block 8191 bytes long.
      {"    append_message_text text = \"" + half + "\"\n    append_message_text text = \"" + half +
           "\"\n    append_message_text text = \"b\"",
       102000, 8190},
      {"    append_message_text text = \"" + half + "\"\n    append_message_text text = \"" + half.substr(1) +
           "\"\n    append_message_value value = \"b\"",
       102000, 8189},
      {"    name = \"" + std::string(1025, 'x') + "\"\n    append_message_value value = name", 102030, 0},
      {"    name = \"" + std::string(1024, 'x') + "\"\n    append_message_value value = name", 0, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TextProgram p(program(c.body));
    p.frames(2);
    EXPECT_TRUE(p.ended_with(c.error));
    EXPECT_EQ(message_state(p.engine).text_length, c.length);
  }
}

TEST(TextCommands, TheEndOfABlockAppendsItsItemsAndWaits) {
  // No target: the block stays as appended, and a second thread reads its codes.
  const std::string watcher = R"(
watch:
    while 1
        codes = message_codes
        wait frames = 1
    end
)";
  struct Case {
    const char* settings;
    const char* codes;
    bool released;
  };
  // With the defaults the end of the block appends items after the character's 2 and holds the
  // script. Turning off auto click and auto page leaves "2RE". Mode 0 does not hold the script at
  // all.
  const Case cases[] = {
      {"", "2CRPE", false},
      {"set_message_window auto_click = 0, auto_page = 0", "2RE", false},
      {"set_message_window mode = 0", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // done is set only after say returns, so after four frames it tells whether the end of the
    // block released the script.
    TextProgram p(std::string(kGlobals) + "SYSTEM_START:\n    thread_set name = \"watch\", label = \"watch\", order = 0\n    " +
                  c.settings + "\n    say \"あ\"\n    done = 1\n    wait frames = 100\n    end_engine\n" + watcher);
    p.frames(4);
    EXPECT_TRUE(p.errors().empty());
    // The codes are compared only while the script is still held there.
    if (!c.released) {
      EXPECT_EQ(p.text(kCodes), c.codes);
    }
    EXPECT_EQ(p.integer(kDone), c.released ? 1 : 0);
  }
}

TEST(TextCommands, TheWindowCommandAppendsItemsAndItsClickWaitYields) {
  TextProgram p(program(R"(
    set_message_window newline = 1, page = 1, newline_keep = 1, page_keep = 1
    codes = message_codes
    set_message_window discard = 1
    name = message_codes
    set_message_window click_wait = 1, auto_page = 0
    get_message_info auto_page = 1, result = r[0]
    get_message_info waiting = 1, result = r[1]
)"));
  // One frame: the click wait in the last set_message_window yields the script. Its auto_page
  // argument and the get_message_info lines after it have not run yet, so r[0] still reads its
  // initial 5.
  p.frames(1);
  // One code per flag in argument order (newline, page, newline_keep, page_keep). The discard=1
  // that follows empties them again.
  EXPECT_EQ(p.text(kCodes), "RPrp");
  EXPECT_EQ(p.text(kName), "");
  EXPECT_EQ(p.integer(kR, 0), 5);  // the wait yielded before the remaining arguments
  p.frames(1);
  EXPECT_EQ(p.integer(kR, 0), 1);  // skipped: auto page stays on
  EXPECT_EQ(p.integer(kR, 1), 0);  // the display holds at the wait, but nothing waits for it
  // The click wait itself left a single C item in the block.
  EXPECT_EQ(message_codes_value(message_state(p.engine)), "C");
  EXPECT_TRUE(p.errors().empty());
}

TEST(TextCommands, TheWindowCommandSetsTargetKeysDelayAndFlags) {
  TextProgram p(program(R"(
    set_display_object name = "box", priority = 9, image = "window.png"
    set_message_window target = "box", mode = 1, advance1 = 0, advance2 = 32, advance4 = 5000, skip1 = 1023, skip2 = -4, delay = 70, auto_newline = 0
    get_message_info auto_newline = 1, result = r[0]
    get_message_info mode = 1, auto_page = 1, result = r[1]
    set_message_window target = "nothing"
)"));
  // The last line names a missing object. It reports 101250, and text_target stays on "box".
  p.frames(2);
  EXPECT_TRUE(p.reported(101250));
  const MessageState& m = message_state(p.engine);
  DisplayObject* box = p.engine.display->text_target;
  ASSERT_NE(box, nullptr);
  // The box took its size from the 200 x 60 window.png.
  EXPECT_EQ(box->width, 200);
  EXPECT_EQ(box->is_text_target, 1);
  // Key values the command does not accept become kNoKey: 0, 5000, 1023 and -4 here. advance3 was
  // never given, so it stays kNoKey as well.
  EXPECT_EQ(m.advance_keys[0], kNoKey);  // 0 disables key 1
  EXPECT_EQ(m.advance_keys[1], 32);
  EXPECT_EQ(m.advance_keys[2], kNoKey);
  EXPECT_EQ(m.advance_keys[3], kNoKey);
  EXPECT_EQ(m.skip_keys[0], kNoKey);
  EXPECT_EQ(m.skip_keys[1], kNoKey);
  EXPECT_EQ(m.character_delay, 70);
  EXPECT_EQ(p.integer(kR, 0), 0);
  EXPECT_EQ(p.integer(kR, 1), 1);
}

TEST(TextCommands, AMessageIsShownAndTheScriptContinuesAfterTheClick) {
  TextProgram p(program(R"(
    set_display_object name = "box", priority = 9, image = "window.png"
    set_message_window target = "box", delay = 50
    set_text_style font = 2, size = 16
    say "あいう"
    get_message_info pen_x = 1, result = r[0]
    done = 1
)"));
  p.frames(2);
  DisplayObject* box = p.engine.display->text_target;
  ASSERT_NE(box, nullptr);
  // Frames of 16-17 ms: "あ" at once, "い" after 50 ms.
  EXPECT_EQ(message_state(p.engine).text_position, 2);
  p.frames(8);
  // After ten frames all three characters (6 bytes) are out, and the block end holds the script,
  // so done is still 0.
  EXPECT_EQ(message_state(p.engine).text_position, 6);
  EXPECT_TRUE(message_state(p.engine).waiting);
  EXPECT_EQ(p.integer(kDone), 0);
  // With font 2 at size 16 in fixed pitch, each double-byte character advances 16, so x 20 falls
  // inside the cell of い.
  EXPECT_NE(box->pixel_at(20, 8)[3], 0);  // "い" has ink
  // The click arrives in the first of these frames. The page then clears the box and resets the
  // pen before done = 1 runs.
  p.frames(3, true);
  EXPECT_EQ(p.integer(kDone), 1);
  EXPECT_EQ(p.integer(kR, 0), 0);  // the page put the pen back
  EXPECT_EQ(box->pixel_at(20, 8)[3], 0);
  EXPECT_TRUE(p.errors().empty());
}

TEST(TextCommands, MessageTextAndCodesAreWritableSystemValues) {
  TextProgram p(program(R"(
    append_message_text text = "abc"
    message_text = "xy"
    message_codes = "1"
    name = message_text
    codes = message_codes
)"));
  p.frames(2);
  EXPECT_EQ(p.text(kName), "xy");
  EXPECT_EQ(p.text(kCodes), "1");
  // Writing message_text and message_codes replaces what they read back, but the block keeps its
  // length and item count of 3 from "abc".
  EXPECT_EQ(message_state(p.engine).text_length, 3);
  EXPECT_EQ(message_state(p.engine).item_count, 3);
}

TEST(TextCommands, ALiteralOutsideTheExpressionAreaIsAnInstructionError) {
  // The raw record puts its literal outside the script's expression area. The instruction is
  // refused with 900050 before anything is appended.
  TextProgram p(program("    append_message_text text = raw(0, 1, 0, 5, 100000)\n"));
  p.frames(2);
  EXPECT_TRUE(p.reported(900050));
  EXPECT_EQ(message_state(p.engine).text_length, 0);
}

}  // namespace
}  // namespace mv::test
