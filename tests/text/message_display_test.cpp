// The message block shown on the virtual clock: pacing, keys, click waits, pages, the bottom
// edge, the line-fit rules and the target going away. The synthetic fixed-pitch font advances
// by the size for a double-byte character and by half of it for a single byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text_codec.h"
#include "host/host_state.h"
#include "script/script_context.h"
#include "text/message_display.h"
#include "text_fixture.h"

namespace mv::test {
namespace {

constexpr int kClickKey = 1, kSkipKey = 17;

class Messages : public TextFixture {
 protected:
  Messages() {
    use_font(kSyntheticMono);
    window = &make_target(200, 100, 0, "window");
    engine.display->text_target = window;
    window->is_text_target = 1;
    m().size = m().line_size = 10;
  }

  MessageState& m() { return message_state(engine); }

  // A block as the end-of-block command leaves it: the characters, a click wait (unless
  // `wait` is false), a newline, a page and the end.
  void say(const std::string& utf8, bool wait = true) {
    append_characters(m(), utf8_to_cp932(utf8));
    if (wait) append_control_item(m(), 'C');
    for (char c : {'R', 'P', 'E'}) append_control_item(m(), c);
    context.waiting_for_message = 1;
  }
  // Empties the block and puts the pen at (x, y).
  void restart(int32_t x, int32_t y) {
    m().finished = true;
    message_clear(m());
    m().x = x;
    m().y = y;
  }

  // One frame `ms` after the last, with the left button clicked (counter 1) or Ctrl held.
  void frame(uint32_t ms = 0, bool click = false, bool skip = false) {
    clock.advance(ms);
    engine.host->key_counter[kClickKey] = click ? 1 : -5;
    engine.host->key_counter[kSkipKey] = skip ? 3 : -5;
    message_step(engine, context);
  }
  bool released() const { return context.waiting_for_message == 0; }
  int32_t drawn() { return m().text_position; }
  bool ink_in_rows(int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = 0; x < window->width; ++x)
        if (pixel(*window, x, y) >> 24) return true;
    return false;
  }

  DisplayObject* window = nullptr;
  ScriptContext context;
};

TEST_F(Messages, TheFirstCharacterComesAtOnceAndLateFramesCatchUp) {
  m().character_delay = 100;
  say("あいうえ");
  frame();
  EXPECT_EQ(drawn(), 2);
  frame(99);
  EXPECT_EQ(drawn(), 2);
  frame(1);
  EXPECT_EQ(drawn(), 4);
  // 250 ms late: the clock moves by the delay, not to now, so two characters are due.
  frame(250);
  EXPECT_EQ(drawn(), 8);
  EXPECT_TRUE(m().waiting);
  EXPECT_FALSE(released());
}

TEST_F(Messages, ASingleByteWaitsHalfTheDelay) {
  m().character_delay = 100;
  say("abあc");
  frame();
  EXPECT_EQ(drawn(), 1);
  frame(50);
  EXPECT_EQ(drawn(), 2);
  frame(99);
  EXPECT_EQ(drawn(), 2);
  frame(1);
  EXPECT_EQ(drawn(), 4);
  frame(50);
  EXPECT_EQ(drawn(), 5);
  EXPECT_EQ(m().x, 5 + 5 + 10 + 5);
}

TEST_F(Messages, AClickShowsTheRestAndTheNextContinuesPastTheWait) {
  m().character_delay = 1000;
  say("あいうえお");
  frame();
  EXPECT_EQ(drawn(), 2);
  frame(0, true);  // mid-block: the rest is shown without delays
  frame();
  EXPECT_EQ(drawn(), 10);
  EXPECT_TRUE(m().waiting);
  frame(500);
  EXPECT_FALSE(released());
  EXPECT_TRUE(ink_in_rows(0, 10));
  frame(0, true);  // at the wait
  EXPECT_FALSE(m().waiting);
  frame();
  EXPECT_TRUE(released());
  // The page cleared the window; the block is gone and the pen is back at the corner.
  EXPECT_FALSE(ink_in_rows(0, 100));
  EXPECT_EQ(m().x, 0);
  EXPECT_EQ(m().y, 0);
  EXPECT_EQ(m().item_count, 0);
  EXPECT_EQ(message_text_value(m()), "");
}

TEST_F(Messages, AHeldSkipKeyShowsTheBlockAndPassesItsWait) {
  m().character_delay = 1000;
  say("あいう");
  frame(0, false, true);
  EXPECT_EQ(drawn(), 6);
  EXPECT_FALSE(m().waiting);
  EXPECT_FALSE(released());
  frame();
  EXPECT_TRUE(released());
}

TEST_F(Messages, DisplayModeZeroDiscardsTheBlockAfterOneFrame) {
  m().display_mode = 0;
  append_characters(m(), "abc");
  m().finished = true;  // as the end-of-block command leaves it in this mode
  append_control_item(m(), 'E');
  context.waiting_for_message = 1;
  frame();
  EXPECT_TRUE(released());
  EXPECT_EQ(m().item_count, 0);
  EXPECT_FALSE(ink_in_rows(0, 100));
}

TEST_F(Messages, TextPastTheBottomIsDroppedAndTheWaitStillHolds) {
  m().size = m().line_size = 10;
  window = &make_target(200, 35, 0, "short");
  engine.display->text_target = window;
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += "あ";
  say(long_text);
  frame();
  // Lines at y = 0, 10 and 20 fit (y + 10 + 2 < 35); the fourth would not.
  EXPECT_TRUE(ink_in_rows(20, 30));
  EXPECT_EQ(drawn(), m().text_length);
  EXPECT_TRUE(m().waiting);
  EXPECT_FALSE(released());
  frame(0, true);
  frame();
  EXPECT_TRUE(released());
  // The cut does not outlive the block.
  say("あ");
  frame();
  EXPECT_EQ(drawn(), 2);
}

TEST_F(Messages, CutTextStaysCutAfterAPage) {
  window = &make_target(200, 35, 0, "short");
  engine.display->text_target = window;
  restart(0, 30);
  append_characters(m(), utf8_to_cp932("あ"));
  append_control_item(m(), 'P');
  append_characters(m(), utf8_to_cp932("い"));
  append_control_item(m(), 'E');
  context.waiting_for_message = 1;
  frame();
  EXPECT_TRUE(released());
  EXPECT_FALSE(ink_in_rows(0, 35));
}

TEST_F(Messages, LineFitKeepsClosingMarksAndMovesOpeningBrackets) {
  // Window 100 x 100, size 10: a character breaks the line when x + 12 >= 100; when
  // x + 22 >= 100 all but the no-line-start ones break; when x + 42 >= 100 opening brackets
  // break and "！？" stays together.
  window = &make_target(100, 100, 0, "narrow");
  engine.display->text_target = window;
  struct Case {
    const char* text;
    int32_t x;
    int32_t y_after, x_after;
  };
  const Case cases[] = {
      {"。", 78, 0, 88},  {"あ", 78, 10, 10}, {"っ", 78, 0, 88},   {"あ", 88, 10, 10},  {"。", 88, 10, 10},
      {"「", 58, 10, 10}, {"（", 58, 10, 10}, {"「", 57, 0, 67},   {"あ", 58, 0, 68},   {"！？", 68, 0, 88},
      {"！あ", 68, 10, 10}, {"a", 78, 10, 5}, {"a", 88, 10, 5},    {"a", 58, 0, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.x));
    restart(c.x, 0);
    append_characters(m(), utf8_to_cp932(c.text));
    append_control_item(m(), 'E');
    context.waiting_for_message = 1;
    frame();
    EXPECT_EQ(m().y, c.y_after);
    EXPECT_EQ(m().x, c.x_after);
  }
}

TEST_F(Messages, ALineBreakBelowTheBottomCutsTheText) {
  window = &make_target(100, 100, 0, "narrow");
  engine.display->text_target = window;
  restart(88, 80);
  append_characters(m(), utf8_to_cp932("あい"));
  append_control_item(m(), 'E');
  context.waiting_for_message = 1;
  frame();
  EXPECT_EQ(m().y, 90);
  EXPECT_EQ(m().x, 0);
  EXPECT_FALSE(ink_in_rows(0, 100));
  EXPECT_TRUE(released());
}

TEST_F(Messages, ADestroyedTargetStopsTheDisplayWithoutHarm) {
  m().character_delay = 100;
  say("あいう");
  frame();
  EXPECT_EQ(drawn(), 2);
  destroy_object(engine, window->owner);
  EXPECT_EQ(engine.display->text_target, nullptr);
  frame(1000, true);
  frame(1000);
  EXPECT_EQ(drawn(), 2);
  EXPECT_FALSE(released());
}

TEST_F(Messages, ATargetWithoutPixelsIsNeitherDrawnNorCleared) {
  DisplayObject* bare = create_image_object(engine, "W0/bare", 1);
  ASSERT_NE(bare, nullptr);
  engine.display->text_target = bare;
  say("あい", false);
  frame();
  EXPECT_TRUE(released());
  EXPECT_FALSE(bare->pixels);
}

TEST_F(Messages, AnUnknownItemCodeIsReportedOnceAndStopsTheBlock) {
  say("あ");
  store_message_codes(m(), "2Z");
  frame();
  frame();
  EXPECT_EQ(std::count(engine.error_report->numbers.begin(), engine.error_report->numbers.end(), 900010u), 1);
  EXPECT_EQ(m().item_index, 1);
  EXPECT_FALSE(released());
}

TEST_F(Messages, SystemValuesReadUpToTheZeroAndStoresKeepTheTerminator) {
  say("あいう");
  EXPECT_EQ(message_text_value(m()), utf8_to_cp932("あいう"));
  EXPECT_EQ(message_codes_value(m()), "222CRPE");
  store_message_text(m(), "ab");
  EXPECT_EQ(message_text_value(m()), "ab");
  EXPECT_EQ(m().text_length, 6);  // nothing else changes
  EXPECT_EQ(m().text[3], utf8_to_cp932("い")[1]);
  store_message_codes(m(), std::string(9000, '1'));
  EXPECT_EQ(message_codes_value(m()).size(), size_t(kMessageCapacity - 1));
  EXPECT_EQ(m().item_count, 7);
}

TEST_F(Messages, AppendedItemsRecordTheSettingsAndHoldTheDelay) {
  m().character_delay = 70000;
  m().colour = 0x123456;
  m().bold = 1;
  m().line_size = 24;
  append_characters(m(), std::string("a\x82\xa0\x82", 4));
  EXPECT_EQ(message_codes_value(m()), "121");  // a lead byte at the end stands alone
  EXPECT_EQ(m().item_delay[0], kMaxItemDelay / 2);
  EXPECT_EQ(m().item_delay[1], kMaxItemDelay);
  EXPECT_EQ(m().item_size[1], 24);
  EXPECT_EQ(m().item_colour[2], 0x123456);
  EXPECT_EQ(m().item_bold[2], 1);
  EXPECT_EQ(message_item_count(std::string("a\x82\xa0\x82", 4)), 3);
  EXPECT_TRUE(message_room(m(), kMessageCapacity - 1 - 3));
  EXPECT_FALSE(message_room(m(), kMessageCapacity - 3));
}

}  // namespace
}  // namespace mv::test
