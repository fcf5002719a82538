/*
 * Maps variable numbers to values kept elsewhere: host state, the clock, the script set's
 * configuration, the running context's loop counter and call values, the message display and the
 * object tree bases. The three read functions switch on the number, then fall back to ranges for
 * key counters, press counts, key names and computed joystick key numbers. Unknown numbers read 0
 * or an empty text. The writable predicates name the numbers assignment may change, and the store
 * functions write the matching fields and ignore every other number.
 */
#include "script/system_values.h"

#include <chrono>
#include <ctime>

#include "host/engine_records.h"
#include "host/host_state.h"
#include "platform/clock.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "text/message_display.h"

namespace mv {

namespace {

constexpr int kKeys = HostState::kVirtualKeys;

int64_t local_time_field(int field) {
  int32_t fields[8];
  read_local_time(fields);
  // field & 7 keeps the index within the eight fields.
  return fields[field & 7];
}

// The virtual key a system value refers to, or -1 when the element lies outside the keys.
int joystick_direction_key(int64_t joystick, int direction) {
  // Each of 16 joysticks owns 36 keys from 256 on: four directions, then 32 buttons. Joystick 2,
  // direction 1 gives 256 + 72 + 1 = 329.
  if (joystick < 0 || joystick >= 16) return -1;
  return int(256 + 36 * joystick + direction);
}
int joystick_button_key(int64_t element) {
  // The element is joystick * 32 + button. Element 70 gives joystick 2, button 6, key 260 + 72 + 6
  // = 338, and elements from 512 on are refused.
  if (element < 0 || element / 32 >= 16) return -1;
  return int(260 + 36 * (element / 32) + element % 32);
}

// Frame counter keys: 78, 81 ... 209, 210 ... 213, 214.
int counter_key(const Engine& engine, int number, int64_t element) {
  // For 78 the element is the key itself, from 1 up to kKeys - 1. 81 to 209 look up key_names at
  // index 0 to 128.
  if (number == 78) return element >= 1 && element < kKeys ? int(element) : -1;
  if (number >= 81 && number <= 209) return script_set(engine).key_names[number - 81];
  if (number >= 210 && number <= 213) return joystick_direction_key(element, number - 210);
  if (number == 214) return joystick_button_key(element);
  return -1;
}

// Press count keys: 215 ... 343 (343 only for writing), 344 ... 347, 348.
int press_key(const Engine& engine, int number, int64_t element) {
  // 215 to 343 use the same key_names indexes 0 to 128.
  if (number >= 215 && number <= 343) return script_set(engine).key_names[number - 215];
  if (number >= 344 && number <= 347) return joystick_direction_key(element, number - 344);
  if (number == 348) return joystick_button_key(element);
  return -1;
}

const ScriptContext* running_context(const Engine& engine) { return current_context(engine); }

// Call parameters and results are numbered 1 ... 8 by the element.
bool value_slot(int64_t element) { return element >= 1 && element <= ScriptContext::kValues; }

}  // namespace

void read_local_time(int32_t fields[8]) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  // The result is copied out of localtime's buffer at once. If localtime fails, the zeroed tm
  // gives year 1900, month 1, day 0.
  if (std::tm* p = std::localtime(&t)) tm = *p;
  fields[0] = tm.tm_year + 1900;
  fields[1] = tm.tm_mon + 1;
  fields[2] = tm.tm_mday;
  fields[3] = tm.tm_wday;
  fields[4] = tm.tm_hour;
  fields[5] = tm.tm_min;
  fields[6] = tm.tm_sec;
  fields[7] = int32_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

int64_t system_integer(Engine& engine, int number, int64_t element) {
  const HostState& h = host_state(engine);
  const ScriptContext* ctx = running_context(engine);
  switch (number) {
    case 0:
      if (element >= 0 && element < 8) return local_time_field(int(element));
      // Elements 8 to 15 read the start time held in the host state.
      if (element >= 8 && element < 16) return h.start_time[element - 8];
      return 0;
    case 1: {
      Clock* clock = platform_clock(engine);
      uint32_t now = clock ? clock->now_ms() : 0;
      if (element == 0) return now;
      // Unsigned subtraction keeps this right across a wrap: now 5 with start 4294967290 gives 11.
      if (element == 1) return uint32_t(now - h.start_ms);
      return 0;
    }
    case 2: return h.os_code;
    case 3: return h.directx_version;
    case 4: return script_set(engine).config.sound_enabled;
    case 5: return int64_t(h.memory_total);
    case 6: return h.memory_load;
    case 7: return int64_t(h.memory_available);
    case 9: return h.folder_read_only;
    case 11: return script_set(engine).config.debug_mode;
    // The first argument is the program, so one argument reads 0.
    case 13: return h.arguments.empty() ? 0 : int64_t(h.arguments.size() - 1);  // after the program
    case 15: return h.dropped_count;
    // The innermost loop's counter is at loop_depth - 1: depth 1 reads loop_counter[0], and depth
    // 0 reads 0.
    case 32: return ctx && ctx->loop_depth > 0 && ctx->loop_depth < ScriptContext::kDepth
                        ? ctx->loop_counter[ctx->loop_depth - 1]
                        : 0;
    case 33: return 999;
    case 34:
      // Parameters and results are read at the context's current call depth.
      return ctx && value_slot(element) && ctx->call_depth >= 0 && ctx->call_depth < ScriptContext::kDepth
                 ? ctx->int_parameters[ctx->call_depth][element - 1]
                 : 0;
    case 38:
      return ctx && value_slot(element) && ctx->call_depth >= 0 && ctx->call_depth < ScriptContext::kDepth
                 ? ctx->int_results[ctx->call_depth][element - 1]
                 : 0;
    case 52: return 289;
    case 53: return h.desktop_depth;
    case 54: return h.desktop_width;
    case 55: return h.desktop_height;
    case 56: return h.maximize_request;
    case 57: return h.close_request;
    case 60: return script_set(engine).project_value;
    case 62: return object_trees(engine).script->child_count;
    case 68: return h.menu_command;
    // Four mouse entries, picked by number - 69 and below by number - 73.
    case 69: case 70: case 71: case 72: return h.mouse_x[number - 69];
    case 73: case 74: case 75: case 76: return h.mouse_y[number - 73];
    case 77: return h.joystick_count;
    case 79: return h.last_key;
    case 80: return h.last_click;
    // Reading 343 gives 0, but a write to it still reaches press_key.
    case 343: return 0;
    default: break;
  }
  if (number == 78 || (number >= 81 && number <= 214)) {
    int key = counter_key(engine, number, element);
    return key >= 0 ? h.key_counter[key] : 0;
  }
  if (number >= 215 && number <= 348) {
    int key = press_key(engine, number, element);
    return key >= 0 ? h.key_press_count[key] : 0;
  }
  // Key names for 349 to 476 are indexes 0 to 127.
  if (number >= 349 && number <= 476) return script_set(engine).key_names[number - 349];
  // Computed with no range check: number 478 with element 1 gives 256 + 36 + 1 = 293.
  if (number >= 477 && number <= 480)
    return int64_t(256 + 36 * uint64_t(element) + uint64_t(number - 477));
  if (number == 481) return int64_t(260 + 36 * uint64_t(element / 32) + uint64_t(element % 32));
  return 0;
}

double system_real(Engine& engine, int number, int64_t element) {
  const ScriptContext* ctx = running_context(engine);
  bool level = ctx && value_slot(element) && ctx->call_depth >= 0 && ctx->call_depth < ScriptContext::kDepth;
  switch (number) {
    case 10: return 3.141592653589793;
    case 35: return level ? ctx->real_parameters[ctx->call_depth][element - 1] : 0.0;
    case 39: return level ? ctx->real_results[ctx->call_depth][element - 1] : 0.0;
    default: return 0.0;
  }
}

std::string system_text(Engine& engine, int number, int64_t element) {
  const HostState& h = host_state(engine);
  const ScriptContext* ctx = running_context(engine);
  bool level = ctx && value_slot(element) && ctx->call_depth >= 0 && ctx->call_depth < ScriptContext::kDepth;
  switch (number) {
    case 12: return element >= 0 && uint64_t(element) < h.arguments.size() ? h.arguments[size_t(element)] : "";
    case 14:
      // Limited by both the stored count and the list's real size.
      return element >= 0 && element < h.dropped_count && uint64_t(element) < h.dropped_files.size()
                 ? h.dropped_files[size_t(element)]
                 : "";
    case 36: return level ? ctx->string_parameters[ctx->call_depth][element - 1] : "";
    case 40: return level ? ctx->string_results[ctx->call_depth][element - 1] : "";
    case 50: return h.project_directory;
    case 51: return h.game_directory;
    case 58: return message_text_value(message_state(engine));
    case 59: return message_codes_value(message_state(engine));
    case 61: return ctx && ctx->node ? ctx->node->name : "";
    case 63: {
      std::string s;
      uint32_t code = uint32_t(element);
      // The element is a one- or two-byte code. 0x8140 gives bytes 0x81, 0x40; 0x41 gives "A"; 0
      // gives an empty text; 0x100 gives 0x01, 0x00.
      if (code > 0xFF) s += char(code >> 8 & 0xFF);
      if (code & 0xFF || code > 0xFF) s += char(code & 0xFF);
      return s;
    }
    case 64: return object_trees(engine).display_base;
    case 65: return object_trees(engine).sound_base;
    case 66: return object_trees(engine).script_base;
    case 67: return object_trees(engine).menu_base;
    default: return "";
  }
}

bool system_integer_writable(int number, int64_t element) {
  switch (number) {
    case 15: case 56: case 57: case 68: case 79: case 80: return true;
    // Element 0 of 78 is not a key.
    case 78: return element >= 1;
    default: return (number >= 81 && number <= 214) || (number >= 215 && number <= 348);
  }
}

bool system_text_writable(int number) { return number == 58 || number == 59 || number == 64 || number == 67; }

void store_system_integer(Engine& engine, int number, int64_t element, int64_t value) {
  HostState& h = host_state(engine);
  switch (number) {
    case 15: h.dropped_count = value; return;
    case 56: h.maximize_request = value; return;
    case 57: h.close_request = value; return;
    case 68: h.menu_command = value; return;
    case 79: h.last_key = value; return;
    case 80: h.last_click = value; return;
    default: break;
  }
  if (number == 78 || (number >= 81 && number <= 214)) {
    int key = counter_key(engine, number, element);
    if (key < 0) return;
    // A counter keeps the sign that matches the key's state: down counts up, up counts down.
    bool down = h.key_state[key] != 0;
    h.key_counter[key] = (down ? value > 0 : value < 0) ? value : 0;
    return;
  }
  if (number >= 215 && number <= 348) {
    int key = press_key(engine, number, element);
    if (key >= 0) h.key_press_count[key] = value;
  }
}

// The element is not used by any text value written here.
void store_system_text(Engine& engine, int number, int64_t, std::string_view text) {
  switch (number) {
    case 58: store_message_text(message_state(engine), text); break;
    case 59: store_message_codes(message_state(engine), text); break;
    case 64: object_trees(engine).display_base.assign(text); break;
    case 67: object_trees(engine).menu_base.assign(text); break;
    default: break;
  }
}

}  // namespace mv
