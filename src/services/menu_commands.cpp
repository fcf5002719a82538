/*
 * Provides the commands registered as 43 to 46 and 75, which create, change, query and delete menu
 * objects in the engine's named menu tree and show popup and tray menus. Each command decodes its
 * arguments, resolves a text path against the menu base into a group or item path, and looks the
 * node up under the menu root. MenuObject payloads carry a caption, present, enabled and marked
 * flags, and a command id. build_menu_bar and build_holder_menu turn a found node into a MenuModel
 * kept in MenuState.
 */
#include "services/menu_commands.h"

#include <memory>
#include <string>

#include "common/error_report.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/subsystem_state.h"
#include "platform/window_system.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/named_tree.h"
#include "script/variables.h"
#include "services/menu_state.h"

namespace mv {

template <>
MenuState* new_state<MenuState>() { return new MenuState(); }
template <>
void delete_state<MenuState>(MenuState* state) noexcept { delete state; }

TrayIcon& tray_icon(Engine& engine) {
  TrayIcon* platform = platform_tray(engine);
  // Returns the platform's tray when there is one, and otherwise the fallback tray kept in
  // MenuState.
  return platform ? *platform : *menu_state(engine).fallback_tray;
}

namespace {

namespace err {
constexpr uint32_t no_order = 100240;
constexpr uint32_t no_caption = 100260;
constexpr uint32_t menu_missing = 101250;
}  // namespace err

// Passed to find_node as the kind to accept either a group or an item. It sits alongside the 1 and
// 0 that resolve_menu_path returns.
constexpr int kEitherKind = 2;

NamedNode* menu_root(Engine& engine) { return object_trees(engine).menu.get(); }

// The menu path of a text argument against the menu base: 1 a group, 0 an item, -1 reported.
int resolve_menu_path(Engine& engine, std::string_view name, std::string& path) {
  return normalize_node_path(engine, path, name, object_trees(engine).menu_base, false);
}

std::string text_argument(const ArgumentSlots& a, int id) {
  const ArgumentSlot* s = a.find(id);
  return s ? s->text : std::string();
}

// The object an argument names, of either kind; null when it is missing (or the path was bad,
// reported, with `bad_path` set).
NamedNode* find_named_menu(Engine& engine, std::string_view name, bool& bad_path) {
  std::string path;
  bad_path = resolve_menu_path(engine, name, path) < 0;
  // A bad path has already been reported while resolving it, so callers return -1 without a second
  // report.
  return bad_path ? nullptr : find_node(engine, menu_root(engine), path, kEitherKind);
}

// Builds a popup or tray menu: the object's children under the table's holder menu.
void build_holder_menu(const NamedNode& object, MenuModel& model) {
  // A failed build leaves no partly built menus, only an empty model. popup_menu checks for this
  // and then shows nothing.
  if (!build_menu_model(object, 1, model)) model.menus.clear();
}

}  // namespace

void create_menu_root(Engine& engine) {
  // Does nothing when M0 already exists as either kind, so calling it again neither duplicates nor
  // resets the root menu.
  if (find_node(engine, menu_root(engine), "M0", kEitherKind)) return;
  NamedNode* node = create_node(engine, menu_root(engine), "M0", NodeKind::group, 1);
  if (node) node->set_payload(std::make_unique<MenuObject>());
}

int build_menu_bar(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return -1;
  MenuModel& bar = menu_state(engine).bars[size_t(index)];
  bar.menus.clear();
  menu_state(engine).strip_rows[size_t(index)] = -1;  // the next frame gives the window its strip again
  const std::string& name = windows_state(engine).windows[size_t(index)].menu_name;
  // A window with no menu name ends up with an empty bar, and this counts as success.
  if (name.empty()) return 0;
  bool bad_path = false;
  NamedNode* object = find_named_menu(engine, name, bad_path);
  if (bad_path) return -1;
  if (!object) {
    // The report names the current command and the menu name that was not found.
    report_error(engine, err::menu_missing, true, {ErrorValue(current_command_name(engine)), ErrorValue(name)});
    return -1;
  }
  return build_menu_model(*object, 0, bar) ? 0 : -1;
}

void remove_tray_icon(Engine& engine) { tray_icon(engine).remove(); }

// ---- command 43 ---------------------------------------------------------------------------

int8_t menu_item(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  std::string path;
  const int kind = resolve_menu_path(engine, text_argument(a, 0), path);
  if (kind < 0) return -1;
  NamedNode* node = find_node(engine, menu_root(engine), path, kind);
  const ArgumentSlot* order = a.find(2);
  if (!node) {
    // A new node needs a caption (argument 1) and an order (argument 2). The caption is checked
    // first, so when both are missing only the caption error is reported.
    if (!a.has(1)) {
      report_error(engine, err::no_caption, true, {ErrorValue(current_command_name(engine)), ErrorValue(path)});
      return -1;
    }
    if (!order) {
      report_error(engine, err::no_order, true);
      return -1;
    }
    node = create_node(engine, menu_root(engine), path, kind == 1 ? NodeKind::group : NodeKind::leaf,
                       adjust_order_key(1, order->op, order->value));
    if (!node) return -1;
    node->set_payload(std::make_unique<MenuObject>());
  } else if (order) {
    // An existing node is re-keyed relative to its current order key.
    set_node_key(node, adjust_order_key(node->order_key, order->op, order->value));
  }
  MenuObject* m = menu_object_of(node);
  // A found node without a MenuObject payload gets one here, so the fields below can still be set.
  if (!m) {
    node->set_payload(std::make_unique<MenuObject>());
    m = menu_object_of(node);
  }
  // Only the arguments given are stored; every other field keeps its earlier or default value.
  if (const ArgumentSlot* s = a.find(1)) m->caption = s->text;
  if (const ArgumentSlot* s = a.find(3)) m->present = int16_t(s->value);
  if (const ArgumentSlot* s = a.find(4)) m->enabled = int16_t(s->value);
  if (const ArgumentSlot* s = a.find(5)) m->marked = int16_t(s->value);
  if (const ArgumentSlot* s = a.find(6)) m->command_id = s->value;
  return 0;
}

// ---- command 44 ---------------------------------------------------------------------------

int8_t popup_menu(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  bool bad_path = false;
  NamedNode* object = find_named_menu(engine, text_argument(a, 0), bad_path);
  if (bad_path) return -1;
  // The popup is built only when argument 1 equals 1. A missing menu, or any other value, does
  // nothing and succeeds.
  if (!object || a.value_or(1, 0) != 1) return 0;
  MenuState& s = menu_state(engine);
  build_holder_menu(*object, s.popup);
  if (s.popup.empty()) return 0;
  s.pending = PendingMenu::popup;
  // The popup is only recorded as pending, at the pointer's position. The position stays at 0, 0
  // when window 0 has no handle.
  s.pending_x = s.pending_y = 0;
  const EngineWindow& main = windows_state(engine).windows[0];
  if (main.handle) window_system(engine).pointer_position(main.handle, s.pending_x, s.pending_y);
  return 0;
}

// ---- command 45 ---------------------------------------------------------------------------

int8_t delete_menu(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  std::string path;
  const int kind = resolve_menu_path(engine, text_argument(argument_slots(engine), 0), path);
  if (kind < 0) return -1;
  // Deleting a node that does not exist is not an error.
  if (NamedNode* node = find_node(engine, menu_root(engine), path, kind)) remove_node(node);
  return 0;
}

// ---- command 46 ---------------------------------------------------------------------------

int8_t menu_info(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* result = a.find(0);
  std::string path;
  const int kind = resolve_menu_path(engine, text_argument(a, 1), path);
  if (kind < 0) return -1;
  // Without a result variable the path is still checked, so a bad path still fails, but nothing is
  // stored.
  if (!result) return 0;
  const NamedNode* node = find_node(engine, menu_root(engine), path, kind);
  const MenuObject* m = menu_object_of(node);
  const int number = result->variable;
  const int64_t element = result->element;
  if (!m) {
    // A missing node, or one without a payload, clears the target element rather than leaving an
    // old value there.
    clear_variable_element(engine, number, element);
    return 0;
  }
  // The first argument id found in this table's order picks the answer: 3 gives a constant 1, 5
  // present, 6 enabled, 4 the order key, 7 marked and 8 the command id. When 3 and 5 are both
  // given, the answer is 1.
  const struct {
    int id;
    int64_t value;
  } first_of[] = {{3, 1},         {5, m->present}, {6, m->enabled},   {4, node->order_key},
                  {7, m->marked}, {8, m->command_id}};
  for (const auto& q : first_of)
    if (a.has(q.id)) return store_number_result(engine, number, element, q.value) == 0 ? 0 : -1;
  if (a.has(2)) {
    const VariableRecord* v = variable_record(engine, number);
    // The caption (argument 2) is stored only into a text variable. Any other variable type leaves
    // the result untouched and succeeds.
    if (v && v->type == VariableType::text) return int8_t(store_text_element(engine, number, element, m->caption));
  }
  return 0;
}

// ---- command 75 ---------------------------------------------------------------------------

int8_t tray_icon_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  MenuState& s = menu_state(engine);
  const std::string tip = text_argument(a, 1);
  // The tip is cut to kTrayTipBytes on a character boundary. It is stored in the state before
  // anything else, even when argument 0 is absent.
  s.tray_tip = tip.substr(0, cut_on_char_boundary(tip, kTrayTipBytes));
  TrayIcon& tray = tray_icon(engine);
  if (const ArgumentSlot* show = a.find(0)) {
    // A value of 1 shows the icon with the stored tip; any other value removes it.
    if (show->value == 1) tray.show(s.tray_tip);
    else tray.remove();
  }
  if (const ArgumentSlot* menu = a.find(2)) {
    bool bad_path = false;
    NamedNode* object = find_named_menu(engine, menu->text, bad_path);
    if (bad_path) return -1;
    // A missing menu keeps the earlier tray menu and succeeds.
    if (!object) return 0;
    build_holder_menu(*object, s.tray_menu);
  }
  return 0;
}

// The numbers are the command ids that the interpreter dispatches to these handlers.
void register_menu_commands(Engine& engine) {
  register_command(engine, 43, menu_item);
  register_command(engine, 44, popup_menu);
  register_command(engine, 45, delete_menu);
  register_command(engine, 46, menu_info);
  register_command(engine, 75, tray_icon_command);
}

}  // namespace mv
