/*
 * Implements the host-switch command and the three window commands on the engine's windows, plus
 * the drag-area click path. Each command decodes its arguments first and then reads numbered
 * argument slots. window_command creates the window when it does not exist yet, then applies each
 * present slot in a fixed order. It stops at the first failing slot, so changes from earlier slots
 * stay applied. drag_area_click only records a pending drag (window index + 1) in the windows
 * state; run_pending_drag consumes and clears it before starting the move.
 */
#include "host/window_commands.h"

#include <string>
#include <vector>

#include "common/error_report.h"
#include "graphics/display_tree.h"
#include "graphics/presentation.h"
#include "graphics/video_window.h"
#include "host/engine.h"
#include "host/engine_window.h"
#include "host/window_shape.h"
#include "platform/text_codec.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "services/menu_commands.h"
#include "sound/sound_system.h"

namespace mv {
namespace {

// Command numbers bound to their handlers in register_window_commands.
constexpr int kHostSwitchesCommand = 69, kWindowCommand = 81, kHideWindowCommand = 82, kWindowInfoCommand = 83;
constexpr uint32_t kErrorOutOfRange = 101310;
constexpr uint32_t kErrorNoTitle = 101320;
constexpr uint32_t kErrorHideMain = 101330;
constexpr uint32_t kErrorNoObject = 101250;

// The report carries the command's name, the argument's name looked up from the current opcode and
// `id`, and the value cut to 32 bits.
void report_range(Engine& engine, int id, int64_t value) {
  report_error(engine, kErrorOutOfRange, true,
               {current_command_name(engine), argument_name(engine, engine.interpreter.opcode, id), int32_t(value)});
}

// The window index of argument 0 (0 when absent); -1 after reporting one outside 0 ... 3.
int window_index(Engine& engine) {
  const int64_t index = engine.arguments.value_or(0, 0);
  // With kEngineWindows windows, an index of -1 or kEngineWindows itself is reported against
  // argument 0 and gives -1.
  if (index < 0 || index >= kEngineWindows) {
    report_range(engine, 0, index);
    return -1;
  }
  return int(index);
}

// The display object named by argument `id`, resolved under the display root; null after a
// report.
DisplayObject* named_object(Engine& engine, int id) {
  std::string path;
  // A negative kind returns null without this function making a report of its own.
  const int kind = normalize_node_path(engine, path, engine.arguments.find(id)->text, "", false);
  if (kind < 0) return nullptr;
  // A name without the group mark finds an image or a container alike.
  DisplayObject* object = display_object_of(find_node(engine, engine.trees.display.get(), path, kind == 1 ? 1 : 2));
  if (!object) report_error(engine, kErrorNoObject, true, {current_command_name(engine), path});
  return object;
}

// Same test as window_open in window_runner.cpp: state 1 and a non-null handle.
bool exists(const EngineWindow& w) { return w.state == 1 && w.handle; }

// Window 0 takes the outline of the image's non-black pixels: 0, or 1 when the image cannot
// give one (no pixels, or too many rectangles after the player was told).
int shape_main_window(Engine& engine, const DisplayObject& image) {
  std::vector<ShapeRect> rects;
  switch (build_window_shape(image, rects)) {
    case ShapeBuild::no_pixels: return 1;
    case ShapeBuild::too_complex:
      if (Dialogs* dialogs = engine.platform.dialogs)
        dialogs->show_message(utf8_to_cp932("リージョン画像自体が大きすぎるか、あるいは形状が複雑すぎます。"), "");
      return 1;
    case ShapeBuild::ok: break;
  }
  // Only window 0 is ever shaped, whatever window the command names; when it does not exist, a
  // valid outline still gives 1.
  const EngineWindow& main = engine.windows->windows[0];
  if (!exists(main)) return 1;
  window_system(engine).set_shape(main.handle, rects);
  return 0;
}

// Argument 1 (the title) is required. Width and height come from arguments 5 and 6 unless full
// screen is on, else 128 each. The position restarts at 0,0, and window_command may move it
// afterwards. When create_engine_window fails, the fields set so far stay in `w`. Only windows 1
// and above are shown here.
int create_window_of_command(Engine& engine, EngineWindow& w) {
  const ArgumentSlots& a = engine.arguments;
  const ArgumentSlot* title = a.find(1);
  if (!title) {
    report_error(engine, kErrorNoTitle, true, {current_command_name(engine)});
    return -1;
  }
  const bool full_screen = engine.windows->full_screen;
  w.x = w.y = 0;
  w.width = !full_screen && a.has(5) ? int32_t(a.find(5)->value) : 128;
  w.height = !full_screen && a.has(6) ? int32_t(a.find(6)->value) : 128;
  w.title = title->text;
  if (!create_engine_window(engine, w.index)) return -1;
  w.close_mode = kCloseAsk;
  w.cancel_hide_on_move = w.cancel_hide_on_click = w.cancel_hide_on_wheel = true;
  w.prepared = true;
  w.state = 1;
  if (w.index > 0) show_engine_window(engine, w.index);
  return 0;
}

// The previous screen object of this index loses its root flag, so one object per index carries
// it. Both the display's table and the window record point at the new object, and its owner is
// marked wholly changed so it is redrawn.
void set_screen_object(Engine& engine, int index, DisplayObject& object) {
  DisplayObject*& screen = engine.display->screens[index];
  if (screen) screen->is_window_root = 0;
  object.is_window_root = 1;
  screen = &object;
  engine.windows->windows[size_t(index)].screen = &object;
  mark_whole_changed(object.owner);
}

// Place 1 is topmost, 0 top, 2 bottom, 3 just behind window 0; any other value, for example 5,
// makes the window not topmost.
void place_in_stack(Engine& engine, int index, int64_t place) {
  WindowsState& s = *engine.windows;
  WindowSystem& ws = window_system(engine);
  const WindowHandle handle = s.windows[size_t(index)].handle;
  switch (place) {
    case 1: ws.set_stack_place(handle, StackPlace::topmost, 0); break;
    case 0: ws.set_stack_place(handle, StackPlace::top, 0); break;
    case 2: ws.set_stack_place(handle, StackPlace::bottom, 0); break;
    case 3: ws.set_stack_place(handle, StackPlace::behind, s.windows[0].handle); break;
    default: ws.set_stack_place(handle, StackPlace::not_topmost, 0); break;
  }
}

int8_t window_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const int index = window_index(engine);
  if (index < 0) return -1;
  WindowsState& s = *engine.windows;
  EngineWindow& w = s.windows[size_t(index)];
  WindowSystem& ws = window_system(engine);

  // Taken before creation, so the resize below applies only to a window that already existed; a
  // new one takes its size in create_window_of_command.
  const bool existed = exists(w);
  if (existed && !s.full_screen && (a.has(5) || a.has(6))) {
    const int32_t width = a.has(5) ? int32_t(a.find(5)->value) : w.width;
    const int32_t height = a.has(6) ? int32_t(a.find(6)->value) : w.height;
    // The window system is told only when the size really changes.
    if (width != w.width || height != w.height) {
      w.width = width;
      w.height = height;
      ws.set_size(w.handle, width, height);
    }
  }
  if (!existed && create_window_of_command(engine, w) != 0) return -1;
  if (const ArgumentSlot* title = a.find(1)) {
    w.title = title->text;
    if (existed) ws.set_title(w.handle, w.title);  // a new window has it already
  }
  // A missing coordinate keeps the stored one, which for a just-created window is 0.
  if (a.has(2) || a.has(3)) {
    if (a.has(2)) w.x = int32_t(a.find(2)->value);
    if (a.has(3)) w.y = int32_t(a.find(3)->value);
    ws.set_position(w.handle, w.x, w.y);
  }
  if (const ArgumentSlot* place = a.find(4)) {
    // Window 0 cannot be placed behind itself, so place 3 is out of range for it.
    if (index == 0 && place->value == 3) {
      report_range(engine, 4, place->value);
      return -1;
    }
    place_in_stack(engine, index, place->value);
  }
  if (const ArgumentSlot* mode = a.find(11)) {
    // The range 0 ... 2 is checked only for window 0.
    if (index == 0 && (mode->value < 0 || mode->value > 2)) {
      report_range(engine, 11, mode->value);
      return -1;
    }
    w.close_mode = uint8_t(mode->value);
  }
  if (a.has(12)) {
    DisplayObject* object = named_object(engine, 12);
    if (!object) return -1;
    set_screen_object(engine, index, *object);
  }
  if (const ArgumentSlot* menu = a.find(13)) {
    w.menu_name = menu->text;
    // menu_name is already stored when building the bar fails.
    if (build_menu_bar(engine, index) != 0) return -1;
  }
  if (a.has(14)) {
    DisplayObject* image = named_object(engine, 14);
    if (!image) return -1;
    // An unusable outline gives 1 rather than -1, and the slots after it (15, 8, 7, 9, 10) are not
    // applied.
    if (shape_main_window(engine, *image) != 0) return 1;
  }
  if (a.has(15)) {
    DisplayObject* area = named_object(engine, 15);
    if (!area) return -1;
    // The drag area is one for the engine, not per window; drag_area_click tests it against
    // whichever window was clicked.
    engine.display->drag_area = area;
  }
  if (const ArgumentSlot* box = a.find(8))
    if (!s.full_screen) ws.set_maximise_box(w.handle, box->value == 1);
  if (const ArgumentSlot* front = a.find(7))
    if (front->value == 1) ws.activate(w.handle);
  // Any nonzero value of argument 9 asks for full screen; for windows 1 and above it is dropped
  // without a report.
  if (const ArgumentSlot* full = a.find(9)) {
    // Full screen is window 0's, and never while a video plays over it.
    if (index == 0 && engine.video_window->mode == 1 && !video_window_playing(engine))
      set_full_screen(engine, full->value != 0);
  }
  if (const ArgumentSlot* minimise = a.find(10)) {
    // 1 minimises, 0 restores, other values do nothing.
    if (minimise->value == 1) ws.minimise(w.handle);
    if (minimise->value == 0) ws.restore(w.handle);
  }
  return 0;
}

int8_t hide_window_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  // Unlike the other commands, an absent argument 0 does nothing instead of meaning window 0.
  if (!engine.arguments.has(0)) return 0;
  const int index = window_index(engine);
  if (index < 0) return -1;
  if (index == 0) {
    report_error(engine, kErrorHideMain, true, {current_command_name(engine)});
    return -1;
  }
  // Only a window of this engine: a stale handle could belong to another window by now.
  EngineWindow& w = engine.windows->windows[size_t(index)];
  if (!exists(w)) return 0;
  window_system(engine).hide(w.handle);
  // Kept in step with the hide so the engine's record matches the window system.
  w.shown = false;
  return 0;
}

int8_t window_info_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const int index = window_index(engine);
  if (index < 0) return -1;
  const ArgumentSlot* target = a.find(1);
  // Argument 1 is the variable element that receives the answer; without it nothing is read.
  if (!target) return 0;
  EngineWindow& w = engine.windows->windows[size_t(index)];
  if (!exists(w)) {
    // A window that does not exist clears the target instead of answering.
    clear_variable_element(engine, target->variable, target->element);
    return 0;
  }
  WindowSystem& ws = window_system(engine);
  // The store's result is the command's return value, cut to int8.
  auto answer = [&](int64_t value) { return int8_t(store_number_result(engine, target->variable, target->element, value)); };
  // Only the first present id in this order is answered; with 4 and 9 both given, the call answers
  // only whether the window is active.
  static constexpr int kIds[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
  for (int id : kIds) {
    if (!a.has(id)) continue;
    switch (id) {
      // Reaching here means the window exists.
      case 2: return answer(1);
      case 3: return answer(w.prepared ? 1 : 0);
      case 4: return answer(w.active ? 1 : 0);
      case 5: {
        const VariableRecord* var = variable_record(engine, target->variable);
        // The title is stored only into a text variable; otherwise nothing is stored and the
        // command still succeeds.
        if (var && var->type == VariableType::text)
          store_text_element(engine, target->variable, target->element, w.title);
        return 0;
      }
      case 6:
      case 7: {
        int32_t x = w.x, y = w.y, width = 0, height = 0;
        // When the window system gives the outer rectangle, the stored position is refreshed from
        // it; otherwise the last known one is answered. Width and height from the query are not
        // used.
        if (ws.outer_rect(w.handle, x, y, width, height)) {
          w.x = x;
          w.y = y;
        }
        return answer(id == 6 ? w.x : w.y);
      }
      // The stored width and height, not ones asked of the window system.
      case 9: return answer(w.width);
      case 10: return answer(w.height);
      case 11: return answer(engine.windows->full_screen ? 1 : 0);
      // Id 12: whether the window is minimised.
      default: return answer(ws.minimised(w.handle) ? 1 : 0);
    }
  }
  return 0;
}

int8_t host_switches_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  if (const ArgumentSlot* block = a.find(0)) {
    // A nonzero value blocks the screen saver: the flag is stored and the window system is told
    // the opposite.
    engine.windows->block_screen_saver = block->value != 0;
    window_system(engine).allow_screen_saver(block->value == 0);
  }
  if (const ArgumentSlot* keep = a.find(1)) {
    // Changed only while the main window is active.
    if (engine.windows->windows[0].active) {
      engine.interpreter.keep_running = keep->value != 0;
      set_sound_run_in_background(engine, keep->value != 0);
    }
  }
  return 0;
}

}  // namespace

void register_window_commands(Engine& engine) {
  register_command(engine, kHostSwitchesCommand, host_switches_command);
  register_command(engine, kWindowCommand, window_command);
  register_command(engine, kHideWindowCommand, hide_window_command);
  register_command(engine, kWindowInfoCommand, window_info_command);
}

void drag_area_click(Engine& engine, int index) {
  DisplayObject* area = engine.display->drag_area;
  if (!area || !area->pixels || index < 0 || index >= kEngineWindows) return;
  EngineWindow& w = engine.windows->windows[size_t(index)];
  if (!exists(w)) return;
  int32_t x = 0, y = 0;
  if (!window_system(engine).pointer_position(w.handle, x, y)) return;
  // The pointer, in window coordinates, is first rejected when it lies outside the area's own
  // width and height.
  if (x < 0 || y < 0 || x >= area->width || y >= area->height) return;
  // The area on the screen: each level adds its offset and is clipped to its parent. The
  // object's own corner (before clipping) is where its pixels start.
  int64_t left = 0, top = 0, right = area->width - 1, bottom = area->height - 1;
  int64_t corner_x = 0, corner_y = 0;
  // Walks from the area's node up to the level just below the root, stopping at a node without a
  // display object. Example: an area 50 wide at x 10 in a container 40 wide at x 20 gives left 10
  // and right 59, clipped to 39. At the container level it becomes left 30, right 59, corner 30.
  for (NamedNode* node = area->owner; node && node->parent; node = node->parent) {
    const DisplayObject* level = display_object_of(node);
    const DisplayObject* parent = display_object_of(node->parent);
    if (!level) break;
    left += level->x, right += level->x, corner_x += level->x;
    top += level->y, bottom += level->y, corner_y += level->y;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (parent && right > parent->width - 1) right = parent->width - 1;
    if (parent && bottom > parent->height - 1) bottom = parent->height - 1;
  }
  if (x < left || x > right || y < top || y > bottom) return;
  // Pixel coordinates count from the unclipped corner; with the corner at 30, a pointer at x 45
  // reads pixel 15.
  const int64_t px = x - corner_x, py = y - corner_y;
  if (px < 0 || py < 0 || px >= area->width || py >= area->height) return;
  const uint8_t* p = area->pixel_at(int32_t(px), int32_t(py));
  // The three colour bytes decide, the fourth does not; index + 1 is stored so 0 can mean that no
  // drag is pending.
  if (p[0] + p[1] * 256 + p[2] * 65536 > 0) engine.windows->pending_drag = index + 1;
}

void run_pending_drag(Engine& engine) {
  WindowsState& s = *engine.windows;
  const int pending = s.pending_drag;
  // Cleared before use, so one click starts at most one move, and a request for a window that has
  // gone is dropped.
  s.pending_drag = 0;
  if (pending < 1 || pending > kEngineWindows) return;
  const EngineWindow& w = s.windows[size_t(pending - 1)];
  if (exists(w)) window_system(engine).begin_move(w.handle);
}

}  // namespace mv
