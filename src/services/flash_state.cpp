/*
 * The Flash window's state for commands 13 to 15 is kept here, and nothing ever plays. open_flash
 * applies each given rectangle operand to the stored value. A new movie resets the rectangle parts
 * left out to the main window's full area at the origin, is checked to exist, and replaces the
 * stored path. An open value of 1 marks the window shown with no frames. Command 15 reads the
 * state back through flash_value, and close_flash clears it. The one FlashState is reached through
 * flash_state(engine) and made and freed by the specializations below.
 */
#include "services/flash_state.h"

#include <cstdio>

#include "common/error_report.h"
#include "graphics/graphics_commands.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "host/subsystem_state.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "services/game_paths.h"

namespace mv {

// Creation and deletion of the engine's FlashState record.
template <>
FlashState* new_state<FlashState>() { return new FlashState(); }
template <>
void delete_state<FlashState>(FlashState* state) noexcept { delete state; }

namespace {

// Ids shared by commands 13 to 15. In command 15, ids 0 to 7 choose which value is read, and 8 is
// the result variable.
enum Arg { kMovie = 0, kOpen = 1, kX = 2, kY = 3, kWidth = 4, kHeight = 5, kUserValue = 6, kResult = 8 };

// The movie file must exist inside the game folder.
bool movie_exists(Engine& engine, const std::string& path) {
  FileSystem* fs = platform_files(engine);
  if (!fs) return false;
  for (const GamePlace& place : game_places(engine, path, false))
    if (fs->is_file(place.name) && stays_inside(*fs, place)) return true;
  return false;
}

// The movie window goes; what the game set stays.
void close_window(FlashState& f) {
  // The movie path, rectangle and user value are kept.
  f.shown = false;
  f.total_frames = 0;
}

}  // namespace

int open_flash(Engine& engine, const FlashRequest& request) {
  FlashState& f = flash_state(engine);
  // An operand combines with the current value through its operator. With op 1 (add) and 10, an x
  // of 5 becomes 15.
  auto apply = [](int64_t& v, const std::optional<FlashRequest::Operand>& o) {
    if (o) v = apply_operator(v, o->op, o->value);
  };
  apply(f.x, request.x);
  apply(f.y, request.y);
  apply(f.width, request.width);
  apply(f.height, request.height);
  // With a movie, x and y fall back to 0 and the size to the main window's size wherever no
  // operand was given. Rectangle changes stand even when the movie check then fails.
  if (request.movie) {
    const std::string path = normalize_command_path(*request.movie);
    if (!request.x) f.x = 0;
    if (!request.y) f.y = 0;
    const EngineWindow& main = windows_state(engine).windows[0];
    if (!request.width) f.width = main.width;
    if (!request.height) f.height = main.height;
    if (!movie_exists(engine, path)) {
      report_error(engine, flash_error::not_found, false, {ErrorValue(path)});
      return -1;
    }
    // The stored path changes only after the movie is found.
    f.movie = path;
    // A new movie replaces a shown one: its window goes first.
    close_window(f);
  }
  // Only an open value of exactly 1 shows the window; without it, the call stops here with 0.
  if (request.open.value_or(0) != 1) return 0;
  // Opening again resets a window that is already shown.
  close_window(f);
  std::fprintf(stderr, "mvengine: Flash movie %s: no Flash player here, the window stays empty\n",
               cp932_to_utf8(f.movie).c_str());
  f.shown = true;
  f.total_frames = 0;
  // A missing user value gives 0, and the value is cut to 32 bits.
  f.user_value = int32_t(request.user_value.value_or(0));
  return 0;
}

// The rectangle is kept; only the movie, the window and the user value go.
void close_flash(Engine& engine) {
  FlashState& f = flash_state(engine);
  close_window(f);
  f.movie.clear();
  f.user_value = 0;
}

// Id 0 is always 0, and ids 1 to 4 give the rectangle whether shown or not. Ids 5 to 7 are empty
// unless the window is shown, and any other id is empty.
std::optional<int64_t> flash_value(Engine& engine, int which) {
  const FlashState& f = flash_state(engine);
  switch (which) {
    case 0: return 0;  // nothing ever plays
    case 1: return f.x;
    case 2: return f.y;
    case 3: return f.width;
    case 4: return f.height;
    case 5: return f.shown ? std::optional<int64_t>(0) : std::nullopt;
    case 6: return f.shown ? std::optional<int64_t>(f.user_value) : std::nullopt;
    case 7: return f.shown ? std::optional<int64_t>(f.total_frames) : std::nullopt;
    default: return std::nullopt;
  }
}

namespace {

// Each present slot fills its request field; the rectangle fields carry the slot's operator along
// with its value.
int8_t open_flash_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  FlashRequest request;
  if (const ArgumentSlot* s = a.find(kMovie)) request.movie = s->text;
  if (const ArgumentSlot* s = a.find(kOpen)) request.open = s->value;
  if (const ArgumentSlot* s = a.find(kX)) request.x = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kY)) request.y = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kWidth)) request.width = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kHeight)) request.height = {{s->op, s->value}};
  if (const ArgumentSlot* s = a.find(kUserValue)) request.user_value = s->value;
  return int8_t(open_flash(engine, request));
}

int8_t close_flash_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  close_flash(engine);
  return 0;
}

// The lowest id from 0 to 7 that is present decides the answer, and an empty value clears the
// variable. With no id present, nothing is stored.
int8_t flash_info_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* result = a.find(kResult);
  if (!result) return 0;
  for (int id = 0; id < 8; ++id) {
    if (!a.has(id)) continue;
    const std::optional<int64_t> value = flash_value(engine, id);
    if (!value) {
      clear_variable_element(engine, result->variable, result->element);
      return 0;
    }
    store_number_result(engine, result->variable, result->element, *value);
    return 0;
  }
  return 0;
}

}  // namespace

// Binds open to 13, close to 14 and query to 15.
void register_flash_commands(Engine& engine) {
  register_command(engine, 13, open_flash_command);
  register_command(engine, 14, close_flash_command);
  register_command(engine, 15, flash_info_command);
}

}  // namespace mv
