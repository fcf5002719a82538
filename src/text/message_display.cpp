/*
 * Runs the message block: the text commands append character and control items to parallel
 * per-item tables, and message_step, called each frame for a context waiting on its message, reads
 * the skip and advance keys and then has message_advance walk the items from item_index. Character
 * items are drawn into the display tree's text target once their delay has passed, and they
 * consume the shared text bytes in order, so text_position and item_index move on together.
 * Control items move the pen, clear the target or hold at a click wait. When item_index reaches
 * item_count the block is marked finished, emptied by message_clear and the context released,
 * while the system-value accessors read and overwrite the raw text and codes arrays.
 */
#include "text/message_display.h"

#include <algorithm>
#include <cstring>

#include "common/cp932.h"
#include "graphics/display_tree.h"
#include "host/engine_records.h"
#include "host/host_state.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/script_context.h"
#include "text/glyph_renderer.h"
#include "text/text_state.h"

namespace mv {
namespace {

// Reported by message_advance for an item code it does not handle, at most once per block.
constexpr uint32_t kBadItemCode = 900010;

// Double-byte characters (CP932) that never start a line: small kana, closing marks.
constexpr uint16_t kNoLineStart[] = {0x829f, 0x82a1, 0x82a3, 0x82a5, 0x82a7, 0x82e1, 0x82e3, 0x82e5,
                                     0x82c1, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
                                     0x8387, 0x8362, 0x8142, 0x8141, 0x8176, 0x8178, 0x816a};
// Opening brackets, which never end a line: 「 『 （.
constexpr uint16_t kNoLineEnd[] = {0x8175, 0x8177, 0x8169};
constexpr uint16_t kExclamation = 0x8149, kQuestion = 0x8148;  // ！ ？

template <size_t N>
bool one_of(const uint16_t (&set)[N], uint16_t c) {
  return std::find(std::begin(set), std::end(set), c) != std::end(set);
}

// Lead byte high, next byte low, the form the tables above use; callers keep position + 1 inside
// the arrays.
uint16_t double_byte_at(const MessageState& m, int32_t position) {
  return uint16_t(uint8_t(m.text[position]) << 8 | uint8_t(m.text[position + 1]));
}

// Passes the 'C' item; restart_timer makes the next character time its delay from the frame in
// which it is reached.
void end_wait(MessageState& m) {
  m.waiting = false;
  m.restart_timer = true;
  ++m.item_index;
}

// Draws the character of item k at the pen and moves the pen and the text position on.
void draw_item(Engine& engine, MessageState& m, DisplayObject& target, int32_t k, int32_t length) {
  // The glyph bytes come from the shared text at the current position and are not stored per item,
  // so items must be drawn in order.
  std::string_view bytes(m.text + m.text_position, size_t(length));
  // draw_glyph returns the advance, which moves the pen right.
  m.x += draw_glyph(engine, bytes, uint32_t(m.item_colour[k]), m.item_size[k], m.item_bold[k] != 0,
                    int32_t(m.smooth), m.x, m.y, m.blend, &target);
  m.text_position += length;
}

// The line-fit check and the drawing of character item k (1 or 2 bytes).
void show_character(Engine& engine, MessageState& m, DisplayObject& target, int32_t k, int32_t length) {
  // Text cut at the bottom stays cut, also after a page; so does an item whose bytes are not
  // in the text (system value 58 can shorten it).
  if (m.text_position >= m.text_length || m.text_position + length > kMessageCapacity) return;
  // The vertical checks use the size of the item after k. Example: y 100, next 20, height 122
  // gives 100 + 20 + 2 >= 122, so the rest of the block is cut.
  const int64_t s = m.item_size[k], next = m.item_size[k + 1];
  const int64_t width = target.width, height = target.height;
  int64_t x = m.x, y = m.y;
  // Cutting moves text_position to the end, so every later character item of the block returns at
  // the first test.
  auto cut = [&] { m.text_position = m.text_length; };
  if (y + next + 2 >= height) return cut();
  const uint16_t c = length == 2 ? double_byte_at(m, m.text_position) : 0;
  bool line_break = false;
  // Example of the three bands with width 200, s 20, x 150: 172 and 192 are below 200, but 232 is
  // not, so only the third band applies to a double-byte character.
  if (x + s + 2 >= width) {
    line_break = true;
  } else if (x + 2 * s + 2 >= width) {
    // When only this character fits, the last slot is kept for a character from kNoLineStart; any
    // other character starts the next line.
    line_break = length == 1 || !one_of(kNoLineStart, c);
  } else if (x + 4 * s + 2 >= width && length == 2) {
    // "！？" stays together on this line.
    if (c == kExclamation && k + 1 < m.item_count && m.codes[k + 1] == '2' && m.text_position + 4 <= m.text_length &&
        double_byte_at(m, m.text_position + 2) == kQuestion) {
      draw_item(engine, m, target, k, 2);
      draw_item(engine, m, target, k + 1, 2);
      // Item k + 1 is consumed here; the caller's ++item_index then passes item k.
      ++m.item_index;
      return;
    }
    line_break = one_of(kNoLineEnd, c);
  }
  if (line_break) {
    m.x = 0;
    // The new line starts one current-size line below the old pen.
    m.y = int32_t(y + s);
    // After a break the following item must still fit below the new line, else the block is cut.
    if (m.y + next + 2 >= height) return cut();
  }
  draw_item(engine, m, target, k, length);
}

// A page: the target's pixels become transparent black. false for a target without pixels.
bool clear_target(DisplayObject& target) {
  // Without pixels the page still resets the pen in message_advance, but the owner is not marked
  // changed.
  if (!target.pixels) return false;
  // 4 bytes per pixel, all set to zero.
  std::memset(target.pixels.get(), 0, size_t(target.width) * size_t(target.height) * 4);
  return true;
}

bool any_key(const HostState& h, const uint16_t (&keys)[4], bool (*test)(int64_t)) {
  // Slots holding kNoKey or above are never tested; test chooses between held (> 0) and just
  // pressed (== 1).
  for (uint16_t k : keys)
    if (k < HostState::kVirtualKeys && test(h.key_counter[k])) return true;
  return false;
}

}  // namespace

MessageState& message_state(Engine& engine) { return text_state(engine).message; }

void message_clear(MessageState& m) {
  // A block still being shown is kept; callers that mean to discard it set finished first.
  if (!m.finished) return;
  m.finished = false;
  m.restart_timer = true;
  m.bad_code_reported = false;
  std::memset(m.text, 0, sizeof m.text);
  std::memset(m.codes, 0, sizeof m.codes);
  std::memset(m.item_size, 0, sizeof m.item_size);
  std::memset(m.item_delay, 0, sizeof m.item_delay);
  std::memset(m.item_colour, 0, sizeof m.item_colour);
  std::memset(m.item_bold, 0, sizeof m.item_bold);
  // The pen, colour, size, delays and keys are kept across blocks.
  m.text_length = m.item_count = m.text_position = m.item_index = 0;
}

void message_advance(Engine& engine) {
  MessageState& m = message_state(engine);
  DisplayObject* target = display_state(engine).text_target;
  if (!target) return;
  Clock* clock = platform_clock(engine);
  const uint32_t now = clock ? clock->now_ms() : 0;
  // Handles every item due this frame. A pending delay, a click wait or an unknown code returns
  // with item_index still on that item.
  while (m.item_index < m.item_count) {
    if (m.restart_timer) {
      m.restart_timer = false;
      m.clock = now;
    }
    const int32_t k = m.item_index;
    bool cleared = false;
    switch (m.codes[k]) {
      case '1':
      case '2':
        // Skip mode and the first character of the text draw without waiting.
        if (!m.skip && m.text_position != 0) {
          // The clock moves by the delay, not to now, so late frames catch up.
          const uint32_t delay = uint32_t(std::max<int16_t>(m.item_delay[k], 0));
          // Example: clock 1000, now 1120, two items of 50 ms. The first draws (clock 1050), the
          // second draws (clock 1100), and a third waits because 20 < 50; the unsigned subtraction
          // also survives a wrap of the millisecond clock.
          if (now - m.clock < delay) return;
          m.clock += delay;
        }
        show_character(engine, m, *target, k, m.codes[k] == '2' ? 2 : 1);
        break;
      case 'C':
        m.waiting = true;
        // A click wait ends skipping, so a skip runs only up to the next wait.
        m.skip = false;
        return;
      case 'R':
      case 'r':
        m.x = 0;
        // A newline moves down by the line size recorded when the item was appended.
        m.y += m.item_size[k];
        break;
      case 'P':
      case 'p':
        cleared = clear_target(*target);
        m.x = m.y = 0;
        break;
      case 'E':
      case 0:  // the terminator: codes shortened through system value 59
        break;
      default:
        // An unknown code holds the block on that item every frame after it is reported.
        if (!m.bad_code_reported) report_error(engine, kBadItemCode, true);
        m.bad_code_reported = true;
        return;
    }
    ++m.item_index;
    // The owner is marked changed only when pixels were actually cleared.
    if (cleared && target->owner) mark_changed(target->owner);
  }
  // Reached only when every item is done, so skip never carries into the next block.
  m.skip = false;
}

void message_step(Engine& engine, ScriptContext& context) {
  MessageState& m = message_state(engine);
  // Any display mode other than 1 discards a finished block and releases the context at once.
  if (m.display_mode != 1) {
    message_clear(m);
    context.waiting_for_message = 0;
    return;
  }
  const HostState& h = host_state(engine);
  const bool skip_held = any_key(h, m.skip_keys, [](int64_t c) { return c > 0; });
  // A held skip key passes a click wait before drawing, so holding it runs through the whole
  // block.
  if (skip_held) {
    if (m.waiting)
      end_wait(m);
    else
      m.skip = true;
  }
  message_advance(engine);
  // After a stop the context is left waiting.
  if (stop_requested(engine)) return;
  const bool advance_pressed = any_key(h, m.advance_keys, [](int64_t c) { return c == 1; });
  // A press after drawing continues a wait; otherwise the rest of the block up to the next wait
  // appears on the next frame.
  if (m.item_count > 0 && (advance_pressed || skip_held)) {
    if (m.waiting)
      end_wait(m);
    else if (m.item_index < m.item_count)
      m.skip = true;
  }
  if (m.item_index >= m.item_count) {
    // A block with no items is released without being marked finished, so message_clear leaves its
    // state alone.
    if (m.item_count > 0) m.finished = true;
    message_clear(m);
    context.waiting_for_message = 0;
  }
}

// The strict < keeps a slot for the terminator code: with 8190 items, one more fits (8191 < 8192)
// but two do not.
bool message_room(const MessageState& m, int64_t items) { return m.item_count + items < kMessageCapacity; }

int32_t message_item_count(std::string_view text) {
  int32_t n = 0;
  // Steps by char_length_at, exactly as append_characters splits the text.
  for (size_t i = 0; i < text.size(); i += char_length_at(text, i)) ++n;
  return n;
}

bool append_control_item(MessageState& m, char code) {
  if (!message_room(m, 1)) return false;
  const int32_t k = m.item_count++;
  m.codes[k] = code;
  // The line size recorded here is what an 'R' or 'r' item moves down by.
  m.item_size[k] = int16_t(m.line_size);
  m.item_colour[k] = m.colour;
  m.item_bold[k] = m.bold;
  // Control items have no delay and consume no text bytes.
  m.item_delay[k] = 0;
  return true;
}

void append_characters(MessageState& m, std::string_view text) {
  // Example: character_delay 45 gives 45 ms for a double-byte character and 22 ms for a single
  // byte.
  const int32_t full = std::clamp(m.character_delay, 0, kMaxItemDelay);
  for (size_t i = 0; i < text.size();) {
    const size_t n = char_length_at(text, i);
    const int32_t k = m.item_count++;
    // The code tells message_advance how many text bytes the item draws.
    m.codes[k] = n == 2 ? '2' : '1';
    m.item_size[k] = int16_t(m.line_size);
    m.item_colour[k] = m.colour;
    m.item_bold[k] = m.bold;
    m.item_delay[k] = int16_t(n == 2 ? full : full / 2);
    i += n;
  }
  // The caller has already checked that text_length plus the size stays below capacity, which
  // leaves room for the zero.
  std::memcpy(m.text + m.text_length, text.data(), text.size());
  m.text_length += int32_t(text.size());
  m.text[m.text_length] = 0;
  // The zero code ends the codes string for message_codes_value and counts as a no-op item.
  m.codes[m.item_count] = 0;
}

// strnlen stops at the first zero or at the array end, so a full array without a zero still gives
// a bounded string.
std::string message_text_value(const MessageState& m) { return std::string(m.text, strnlen(m.text, sizeof m.text)); }

std::string message_codes_value(const MessageState& m) {
  return std::string(m.codes, strnlen(m.codes, sizeof m.codes));
}

void store_message_text(MessageState& m, std::string_view text) {
  const size_t n = std::min(text.size(), size_t(kMessageCapacity - 1));
  // text_length, the item tables and the positions are left unchanged.
  std::memcpy(m.text, text.data(), n);
  m.text[n] = 0;
}

void store_message_codes(MessageState& m, std::string_view codes) {
  const size_t n = std::min(codes.size(), size_t(kMessageCapacity - 1));
  std::memcpy(m.codes, codes.data(), n);
  m.codes[n] = 0;
}

}  // namespace mv
