#pragma once
// The message block: characters and control items appended by the text commands, shown one
// by one in the message window at each item's pace, with Japanese line breaking, click waits
// and pages. The target window is the display tree's text target (cleared when it is
// destroyed).
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

class Engine;
struct ScriptContext;

// Bytes of the text and of the codes, and items, each including room for the terminator.
inline constexpr int32_t kMessageCapacity = 8192;
// The key code no input ever advances: "none".
inline constexpr uint16_t kNoKey = 1023;
inline constexpr int32_t kMaxItemDelay = 32767;

struct MessageState {
  int32_t character_delay = 0;  // ms for a double-byte character; a single byte gets half
  int32_t auto_newline = 1;
  int32_t auto_page = 1;
  int32_t auto_click_wait = 1;
  int32_t x = 0, y = 0;  // the pen, y from the top
  int8_t display_mode = 1;  // 1 shows blocks; anything else discards them at once
  int32_t size = 20;
  int32_t line_size = 20;
  int32_t colour = 0xFFFFFF;
  int8_t bold = 0;
  int8_t blend = 0;
  int64_t smooth = 1;  // stored as given; only 1 smooths
  bool waiting = false;   // a click wait holds the block
  bool finished = true;   // the block may be cleared
  bool restart_timer = true;  // the first block's clock starts at its first character
  bool skip = false;      // show the rest up to the next click wait at once
  bool bad_code_reported = false;  // an unknown item code is reported once per block
  uint32_t clock = 0;     // ms of the last character
  uint16_t advance_keys[4] = {1, 13, kNoKey, kNoKey};
  uint16_t skip_keys[4] = {17, kNoKey, kNoKey, kNoKey};

  int32_t text_length = 0;
  int32_t item_count = 0;
  int32_t text_position = 0;
  int32_t item_index = 0;
  char text[kMessageCapacity] = {};
  char codes[kMessageCapacity] = {};
  int16_t item_size[kMessageCapacity] = {};
  int16_t item_delay[kMessageCapacity] = {};
  int32_t item_colour[kMessageCapacity] = {};
  int8_t item_bold[kMessageCapacity] = {};
};

MessageState& message_state(Engine& engine);

// Called once per frame for a context waiting on its message: lets the keys skip or continue,
// draws what is due and releases the context when the block is done.
void message_step(Engine& engine, ScriptContext& context);
// Processes items until one has to wait; nothing happens without a target.
void message_advance(Engine& engine);
// Empties a finished block (and clears `finished`); an unfinished one is left alone.
void message_clear(MessageState& m);

// Whether `items` more items fit, the table keeping its terminator.
bool message_room(const MessageState& m, int64_t items);
// Items a text appends: one per character, a lead byte with the byte after it being one.
int32_t message_item_count(std::string_view text);
// Appends a control item recording the current line size, colour and bold; false when the
// item table is full.
bool append_control_item(MessageState& m, char code);
// Appends the text and one character item per character (1: a single byte, with half the
// character delay; 2: a lead byte and the byte after it). A lead byte that ends the text is a
// single byte, so that it cannot pair with what is appended next. The caller checks the room.
void append_characters(MessageState& m, std::string_view text);

// System values 58 and 59: the text and the codes up to their first zero; a store copies at
// most kMessageCapacity - 1 bytes and a terminator over the start, changing nothing else.
std::string message_text_value(const MessageState& m);
std::string message_codes_value(const MessageState& m);
void store_message_text(MessageState& m, std::string_view text);
void store_message_codes(MessageState& m, std::string_view codes);

}  // namespace mv
