/*
 * Implements the script commands that style text and build the message block. Each handler decodes
 * its arguments, reads the slots it finds by id, and returns 0 to continue the thread or -1 to
 * stop it for this pass, after a report or to wait. Commands 17 and 73 change settings in
 * TextState and MessageState; 79 and 84 append character items, while 73 and 56 append control
 * items; 18 and 74 store a setting into a destination variable. end_message_block closes a block
 * with its automatic items and an 'E' and makes the context wait; register_text_commands binds the
 * handlers by number and installs message_step to show the block frame by frame.
 */
#include "text/text_commands.h"

#include <algorithm>
#include <string>

#include "common/cp932.h"
#include "common/le_reader.h"
#include "graphics/display_tree.h"
#include "graphics/graphics_commands.h"
#include "host/engine_records.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "text/glyph_tables.h"
#include "text/message_display.h"
#include "text/text_state.h"

namespace mv {
namespace {

namespace err {
// Error numbers passed to report_error by the handlers below.
constexpr uint32_t below_minimum = 101010;
constexpr uint32_t no_font = 101240;
constexpr uint32_t no_object = 101250;
constexpr uint32_t message_full = 102000;
constexpr uint32_t value_too_long = 102030;
constexpr uint32_t bad_instruction = 900050;
}  // namespace err

constexpr int64_t kMaxColour = 0xFFFFFF;
// Longest value command 79 appends, checked after the room check.
constexpr size_t kMaxValueText = 1024;

bool has_one(const ArgumentSlots& a, int id) {
  const ArgumentSlot* s = a.find(id);
  // A flag argument counts only when its value is exactly 1; any other value is treated as if the
  // argument were absent.
  return s && s->value == 1;
}

// A setting adjusted by the argument's operator, the result held to the setting's range (also
// when set: a game's command table may give the argument no range class).
int64_t adjusted(const ArgumentSlot& s, int64_t current, int64_t min, int64_t max) {
  return std::clamp(apply_operator_clamped(current, s.op, s.value, min, max), min, max);
}

// Font number n (counting from 1) of argument `id`: its list index, or -1 (reported).
int32_t font_index(Engine& engine, int id, int64_t n) {
  const int64_t count = int64_t(text_state(engine).fonts.entries.size());
  const Engine& e = engine;
  // The command and argument names are looked up only for the reports.
  const std::string_view command = current_command_name(e);
  const std::string_view argument = argument_name(e, current_opcode(e), id);
  // Example with three fonts: n 3 gives index 2, n 0 reports below-minimum with minimum 1, and n 4
  // reports no font with the count 3.
  if (n <= 0) {
    report_error(engine, err::below_minimum, true, {command, argument, int32_t(n), 1});
    return -1;
  }
  if (n > count) {
    report_error(engine, err::no_font, true, {command, argument, int32_t(n), int32_t(count)});
    return -1;
  }
  return int32_t(n - 1);
}

// Stores a number result; -1 when a report stopped the engine.
int8_t store_result(Engine& engine, const ArgumentSlot& destination, int64_t value) {
  store_number_result(engine, destination.variable, destination.element, value);
  // The return doubles as the command's result: 0 continues, -1 when storing led to a stop.
  return int8_t(stop_requested(engine) ? -1 : 0);
}

// Appends one control item for command 73; -1 (reported) when the table is full.
int append_now(Engine& engine, char code) {
  // Used by command 73, where a full table is an error; end_message_block calls
  // append_control_item directly and drops items that do not fit.
  if (append_control_item(message_state(engine), code)) return 0;
  report_error(engine, err::message_full, true);
  return -1;
}

// The expression bytes of the instruction's first argument record, which must lie inside the
// expression area: 0, 1 when there is no record, -1 (reported) when they lie outside.
int first_record_bytes(Engine& engine, const ArgumentSlot*& slot, std::string_view& bytes) {
  const ScriptContext* ctx = current_context(engine);
  // No arguments or no current context: there is nothing to append, and the command continues.
  if (interpreter_state(engine).argument_count == 0 || !ctx) return 1;
  // Slot 1 holds the first argument record, whose offset and length are relative to the script
  // image's expression area.
  slot = &argument_slots(engine).slots[1];
  const ScriptImage& image = script_set(engine).images[ctx->script];
  const uint32_t offset = uint32_t(slot->offset), length = uint32_t(slot->length);
  const uint32_t area = uint32_t(image.expression_size);
  // Comparing length with area - offset avoids the overflow that offset + length could have:
  // offset 100, length 0xFFFFFFF0 and area 200 are refused.
  if (offset > area || length > area - offset) {
    report_error_unlocated(engine, err::bad_instruction, true);
    return -1;
  }
  bytes = std::string_view(reinterpret_cast<const char*>(image.expressions) + offset, length);
  return 0;
}

// A value appended as text: printable single bytes stay, other single bytes become spaces,
// a lead byte keeps the byte after it.
std::string printable(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    // Stepping by char_length_at leaves a trail byte untouched even when it lies outside the
    // printable range; the length never changes.
    const size_t n = char_length_at(out, i);
    if (n == 1 && (uint8_t(out[i]) < 32 || uint8_t(out[i]) > 126)) out[i] = ' ';
    i += n;
  }
  return out;
}

}  // namespace

// ---- command 17 ---------------------------------------------------------------------------

int8_t set_text_style(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  TextState& text = text_state(engine);
  MessageState& m = text.message;
  // When both a number and a name are given, the name is selected second.
  if (const ArgumentSlot* s = a.find(0)) {
    const int32_t index = font_index(engine, 0, s->value);
    if (index < 0) return -1;
    select_font_by_number(text.fonts, index);
  }
  if (const ArgumentSlot* s = a.find(1)) select_font_by_name(text.fonts, s->text);
  if (const ArgumentSlot* s = a.find(2)) m.smooth = s->value;
  if (const ArgumentSlot* s = a.find(3)) m.colour = int32_t(adjusted(*s, m.colour, 0, kMaxColour));
  if (const ArgumentSlot* s = a.find(4)) m.blend = int8_t(adjusted(*s, m.blend, 0, 1));
  // Setting the size also sets line_size, which later items record as their newline step.
  if (const ArgumentSlot* s = a.find(5)) m.size = m.line_size = int32_t(adjusted(*s, m.size, 0, kMaxGlyphSize));
  if (const ArgumentSlot* s = a.find(6)) m.bold = int8_t(adjusted(*s, m.bold, 0, 1));
  return 0;
}

// ---- command 18 ---------------------------------------------------------------------------

int8_t get_text_info(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* destination = a.find(16);
  // Without a destination (id 16) nothing is queried.
  if (!destination) return 0;
  TextState& text = text_state(engine);
  const MessageState& m = text.message;
  auto number = [&](int64_t v) { return store_result(engine, *destination, v); };
  // Only the first query present is answered, in this order.
  if (a.has(2)) return number(m.smooth);
  if (a.has(3)) return number(m.colour);
  if (a.has(4)) return number(m.blend);
  if (a.has(5)) return number(m.size);
  if (a.has(6)) return number(m.bold);
  if (has_one(a, 7)) return number(int64_t(text.fonts.entries.size()));
  if (a.has(8)) return number(0);  // 0 or 0.0, as the variable's type is
  // Advance and height measure one character of argument 15 at the current size, bold and
  // smoothing; advance wins when both are asked.
  const bool advance = a.has(10) || a.has(12), height = a.has(11) || a.has(13);
  if (advance || height) {
    const ArgumentSlot* s = a.find(15);
    std::string_view measured = s ? std::string_view(s->text) : std::string_view();
    // An empty text measures its terminator.
    measured = measured.empty() ? std::string_view("", 1) : measured.substr(0, char_length_at(measured, 0));
    GlyphMetrics g = render_glyph(engine, measured, m.size, m.bold != 0, int32_t(m.smooth));
    if (stop_requested(engine)) return -1;
    return number(advance ? g.advance : g.height);
  }
  const bool name = has_one(a, 1), flag = has_one(a, 9);
  if (!name && !flag) return 0;
  // Without argument 0 the current font is queried; current counts from 0, so + 1 turns it into a
  // font number for font_index.
  const int32_t index = font_index(engine, 0, a.value_or(0, int64_t(text.fonts.current) + 1));
  if (index < 0) return -1;
  const FontEntry& font = text.fonts.entries[size_t(index)];
  // A name query is answered before the non-Japanese flag when both are set.
  if (name) return int8_t(store_text_element(engine, destination->variable, destination->element, font.name) == 0 ? 0 : -1);
  return number(font.non_japanese);
}

// ---- command 56 ---------------------------------------------------------------------------

int8_t end_message_block(Engine& engine) {
  ScriptContext* ctx = current_context(engine);
  if (!ctx) return -1;
  // The 4-byte operand after the instruction header is kept on the context, and the position moves
  // past it.
  ctx->message_operand = load_u32(interpreter_state(engine).instruction + kInstructionHeader);
  ctx->position += 4;
  MessageState& m = message_state(engine);
  // Items that no longer fit are dropped; the context waits all the same.
  if (m.display_mode == 1) {
    // In mode 1 the automatic click wait, newline and page items come before the 'E', so the next
    // block starts after a click on a cleared page.
    if (m.auto_click_wait) append_control_item(m, 'C');
    if (m.auto_newline) append_control_item(m, 'R');
    if (m.auto_page) append_control_item(m, 'P');
  } else {
    // In other modes the block is marked finished, so the first message_step call empties it.
    m.finished = true;
  }
  // The 'E' gives even an empty block an item, so message_step marks it finished when the 'E' is
  // passed.
  append_control_item(m, 'E');
  ctx->waiting_for_message = 1;
  // -1 stops the thread here; message_step releases the context when the block is done.
  return -1;
}

// ---- command 73 ---------------------------------------------------------------------------

int8_t set_message_window(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  MessageState& m = message_state(engine);
  if (a.has(0) || a.has(1)) {
    std::string path;
    if (resolve_display_path(engine, object_name(a, 0, 1), path) < 0) return -1;
    DisplayObject* object = display_object_of(find_node(engine, object_trees(engine).display.get(), path, 0));
    if (!object) {
      report_error(engine, err::no_object, true, {current_command_name(engine), path});
      return -1;
    }
    // The flag moves from the old target to the new one, so only one object carries it.
    if (DisplayObject* old = display_state(engine).text_target) old->is_text_target = 0;
    object->is_text_target = 1;
    display_state(engine).text_target = object;
  }
  // The mode takes effect at once; the next message_step discards the block when it is not 1.
  if (const ArgumentSlot* s = a.find(2)) m.display_mode = int8_t(s->value);
  for (int i = 0; i < 4; ++i) {
    // Codes outside 1 ... 1023, 0 among them, never fire.
    auto key = [](int64_t v) { return uint16_t(v >= 1 && v < kNoKey ? v : kNoKey); };
    if (const ArgumentSlot* s = a.find(3 + i)) m.advance_keys[i] = key(s->value);
    if (const ArgumentSlot* s = a.find(7 + i)) m.skip_keys[i] = key(s->value);
  }
  // Negative delays become 0; items appended earlier keep their delays.
  if (const ArgumentSlot* s = a.find(11)) m.character_delay = int32_t(std::clamp<int64_t>(s->value, 0, INT32_MAX));
  if (has_one(a, 16)) {
    // The click wait is appended before this command's newline and page items, so they take effect
    // after the click.
    if (append_now(engine, 'C') != 0) return -1;
    // The display holds at the wait; the thread runs on in the next pass.
    if (m.display_mode == 1) return -1;
  }
  const std::pair<int, char> items[] = {{12, 'R'}, {13, 'P'}, {14, 'r'}, {15, 'p'}};
  for (const auto& [id, code] : items)
    if (has_one(a, id) && append_now(engine, code) != 0) return -1;
  if (has_one(a, 17)) {
    // Setting finished first makes message_clear empty the block even while it is being shown.
    m.finished = true;
    message_clear(m);
  }
  // These settings only affect later end_message_block calls.
  if (const ArgumentSlot* s = a.find(18)) m.auto_newline = int32_t(s->value);
  if (const ArgumentSlot* s = a.find(19)) m.auto_page = int32_t(s->value);
  if (const ArgumentSlot* s = a.find(20)) m.auto_click_wait = int32_t(s->value);
  return 0;
}

// ---- command 74 ---------------------------------------------------------------------------

int8_t get_message_info(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* destination = a.find(9);
  if (!destination) return 0;
  const MessageState& m = message_state(engine);
  const int64_t values[] = {m.display_mode, m.x, m.y, m.waiting ? 1 : 0, m.auto_newline, m.auto_page,
                            m.auto_click_wait};
  // values[id - 2] maps ids 2 to 8 onto the list, for example id 3 to x and id 5 to auto_newline;
  // only the lowest id present is answered.
  for (int id = 2; id <= 8; ++id)
    if (a.has(id)) return store_result(engine, *destination, values[id - 2]);
  return 0;
}

// ---- commands 79 and 84 -------------------------------------------------------------------

int8_t append_message_value(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlot* s = nullptr;
  std::string_view expression;
  // A nonzero r is passed on: -1, after a report, stops the thread, and 1, meaning no record,
  // continues with nothing appended.
  if (int r = first_record_bytes(engine, s, expression)) return int8_t(r < 0 ? -1 : 0);
  const uint8_t* e = reinterpret_cast<const uint8_t*>(expression.data());
  std::string value;
  switch (s->expression_type) {
    case 1: value = format_integer(evaluate_integer(engine, e, expression.size())); break;
    case 2: value = format_fixed6(evaluate_real(engine, e, expression.size())); break;
    case 3: evaluate_text(engine, value, e, expression.size()); break;
    // Any other expression type appends nothing.
    default: return 0;
  }
  if (stop_requested(engine)) return -1;
  MessageState& m = message_state(engine);
  // The limit is capacity - 2 here, one byte stricter than command 84's. It is checked on the
  // value before printable(), which keeps the length and the character count.
  if (int64_t(m.text_length) + int64_t(value.size()) >= kMessageCapacity - 2 ||
      !message_room(m, message_item_count(value))) {
    report_error(engine, err::message_full, true);
    return -1;
  }
  // Because this check comes after the room check, a long value in a nearly full block is reported
  // as message full.
  if (value.size() > kMaxValueText) {
    report_error(engine, err::value_too_long, true);
    return -1;
  }
  append_characters(m, printable(value));
  return 0;
}

int8_t append_message_text(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlot* s = nullptr;
  std::string_view literal;
  if (int r = first_record_bytes(engine, s, literal)) return int8_t(r < 0 ? -1 : 0);
  MessageState& m = message_state(engine);
  // Example with text_length 8000: a 190-byte literal fits (8190 < 8191) and a 191-byte one is
  // refused, which keeps index 8190 free for the zero.
  if (int64_t(m.text_length) + int64_t(literal.size()) >= kMessageCapacity - 1 ||
      !message_room(m, message_item_count(literal))) {
    report_error(engine, err::message_full, true);
    return -1;
  }
  // The literal bytes are appended unchanged, control bytes included.
  append_characters(m, literal);
  return 0;
}

void register_text_commands(Engine& engine) {
  register_command(engine, 17, set_text_style);
  register_command(engine, 18, get_text_info);
  register_command(engine, 56, end_message_block);
  register_command(engine, 73, set_message_window);
  register_command(engine, 74, get_message_info);
  register_command(engine, 79, append_message_value);
  register_command(engine, 84, append_message_text);
  // The interpreter calls message_step for each context whose waiting_for_message is set.
  interpreter_state(engine).message_step = message_step;
}

}  // namespace mv
