/*
 * Implements the thread commands. Each handler decodes its arguments and resolves the target
 * thread from a name and an optional number, or takes the executing thread when no name is given.
 * It then creates or changes, ends, or queries that thread. Threads are leaf nodes of the engine's
 * script tree, reached through group nodes by a normalised slash-separated path, and each leaf
 * carries a script context. Handlers return 0 to go on, and -1 after a reported error or when the
 * executing thread must stop its turn.
 */
#include "script/thread_commands.h"

#include "common/cp932.h"
#include "host/engine.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/startup.h"
#include "script/variables.h"

namespace mv {
namespace {

constexpr uint32_t kErrorNamesGroup = 101293;
constexpr uint32_t kErrorNoThread = 101400;
constexpr uint32_t kErrorThreadExists = 101410;
constexpr uint32_t kErrorEndSystem = 101420;
constexpr uint32_t kErrorUnknownLabel = 108180;
// Order key of a new thread, and the base that a key argument adjusts when the thread does not
// exist yet.
constexpr int64_t kNewThreadKey = 1;

enum SetArgument { kName = 0, kNumber = 1, kRunFlagA = 2, kRunFlagB = 3, kKey = 4, kLabel = 5, kSnapshot = 6, kRerun = 8 };
enum QueryArgument { kDestination = 2 };


// Argument 0, then "." and the decimal digits of argument 1 when it is given.
std::string thread_name(const ArgumentSlots& a) {
  const ArgumentSlot* name = a.find(kName);
  std::string out = name ? name->text : std::string();
  // For example, name "main" with number 3 gives "main.3"; without a name argument the result
  // starts empty, so a number alone yields ".3".
  if (const ArgumentSlot* number = a.find(kNumber)) out += "." + std::to_string(number->value);
  return out;
}

// The leaf at a normalised path, or null; a missing group on the way is no thread, not an error.
NamedNode* find_thread(const Engine& engine, std::string_view path) {
  NamedNode* node = engine.trees.script.get();
  size_t i = 0;
  while (node) {
    size_t start = i;
    while (i < path.size() && path[i] != '/') i += char_length_at(path, i);
    std::string_view component = path.substr(start, i - start);
    bool last = i >= path.size();
    // The byte sum filters children cheaply before the full name compare. Components before the
    // last must match a group and the last must match a non-group, so "a/b" needs a group "a"
    // holding a leaf "b".
    int32_t sum = name_byte_sum(component);
    NamedNode* found = nullptr;
    for (NamedNode* c = node->first_child; c && !found; c = c->next_sibling)
      if (c->name_sum == sum && c->is_group() != last && c->name == component) found = c;
    if (last) return found;
    node = found;
    ++i;
  }
  return nullptr;
}

struct ThreadTarget {
  bool named = false;
  std::string path;
  NamedNode* node = nullptr;
  int kind = 0;  // 0 a leaf path, 1 a group path, -1 failed (reported)
};

// Resolves the thread the command names: the executing thread when the name is empty.
ThreadTarget target_thread(Engine& engine) {
  ThreadTarget t;
  std::string name = thread_name(engine.arguments);
  if (name.empty()) {
    // Not named: kind stays 0 and node is the executing thread's node, or null outside any
    // context.
    t.node = engine.current_context ? engine.current_context->node : nullptr;
    return t;
  }
  t.named = true;
  // normalize_node_path fills path and classifies it; only a leaf path is looked up, so a group
  // path keeps a null node.
  t.kind = normalize_node_path(engine, t.path, name, engine.trees.script_base, false);
  if (t.kind == 0) t.node = find_thread(engine, t.path);
  return t;
}

void clear_destination(Engine& engine, int variable, int64_t element) {
  const VariableRecord* v = variable_record(engine, variable);
  if (!v) return;
  switch (v->type) {
    case VariableType::integer: store_integer_element(engine, variable, element, 0); break;
    case VariableType::real: store_real_element(engine, variable, element, 0.0); break;
    case VariableType::text: store_text_element(engine, variable, element, ""); break;
    default: break;
  }
}

}  // namespace

int8_t thread_set(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  ThreadTarget t = target_thread(engine);
  if (t.kind < 0) return -1;
  if (t.kind == 1) {
    report_error(engine, kErrorNamesGroup, true, {current_command_name(engine), t.path});
    return -1;
  }

  // The key argument is applied before the existence checks below, adjusting the thread's current
  // key, or kNewThreadKey, by its operator.
  int64_t key = kNewThreadKey;
  if (const ArgumentSlot* k = a.find(kKey)) {
    key = adjust_order_key(t.node ? t.node->order_key : kNewThreadKey, k->op, k->value);
    set_node_key(t.node, key);
  }
  const ArgumentSlot* label_name = a.find(kLabel);
  // A label argument means create: it may not name an existing thread, and without it the thread
  // must already exist.
  if (t.node && label_name) {
    report_error(engine, kErrorThreadExists, true, {current_command_name(engine), t.path});
    return -1;
  }
  if (!t.node && !label_name) {
    report_error(engine, kErrorNoThread, true, {current_command_name(engine), t.path});
    return -1;
  }

  ScriptContext* ctx = script_context_of(t.node);
  if (!t.node) {
    if (!t.named) return -1;  // no executing thread to name
    int label = find_label(engine, label_name->text);
    if (label < 0) {
      report_error(engine, kErrorUnknownLabel, true, {ErrorValue(label_name->text)});
      return -1;
    }
    // The new leaf goes under the script tree's root at the normalised path with the computed key
    // and gets a fresh context placed at the label; if placing fails, the half-made thread is
    // ended again.
    NamedNode* node = create_node(engine, engine.trees.script.get(), t.path, NodeKind::leaf, key);
    if (!node) return -1;
    ctx = create_script_context(node);
    if (place_context_at_label(engine, *ctx, label, false) != 0) {
      end_script_thread(engine, node);
      return -1;
    }
  }
  if (!ctx) return -1;

  // Only the low byte of a flag value is kept, read as signed: 255 becomes -1 and 256 becomes 0.
  if (const ArgumentSlot* f = a.find(kRunFlagA)) ctx->run_flag_a = int8_t(uint8_t(f->value));
  if (const ArgumentSlot* f = a.find(kRunFlagB)) ctx->run_flag_b = int8_t(uint8_t(f->value));
  if (const ArgumentSlot* s = a.find(kSnapshot))
    if (restore_context_snapshot(engine, *ctx, s->text) != 0) return -1;
  if (a.has(kRerun)) engine.interpreter.rerun = true;
  return 0;
}

int8_t thread_end(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  ThreadTarget t = target_thread(engine);
  if (t.kind < 0) return -1;
  ScriptContext* ctx = script_context_of(t.node);
  if (ctx && ctx->is_system) {
    report_error(engine, kErrorEndSystem, true, {current_command_name(engine)});
    return -1;
  }
  if (!t.node) {
    report_error(engine, kErrorNoThread, true, {current_command_name(engine), t.path});
    return -1;
  }
  // A thread that ends itself, by name or not, ends its turn at once.
  bool self = engine.current_context && engine.current_context->node == t.node;
  end_script_thread(engine, t.node);
  // An unnamed target is the executing thread, so it too ends the turn; ending another thread by
  // name lets the caller go on.
  return self || !t.named ? -1 : 0;
}

int8_t thread_query(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const ArgumentSlot* dest = a.find(kDestination);
  ThreadTarget t = target_thread(engine);
  if (t.kind < 0) return -1;
  if (!dest) return 0;
  const int variable = dest->variable;
  const int64_t element = dest->element;
  // A group path or a missing thread gives no context, and the destination is then cleared
  // according to its own type.
  const ScriptContext* ctx = t.kind == 0 ? script_context_of(t.node) : nullptr;
  if (!ctx) {
    clear_destination(engine, variable, element);
    return 0;
  }
  // The first present query argument, in this order, is answered.
  static constexpr int kQueries[] = {3, 4, 5, 6, 7, 9, 10, 13, 14, 15, 8, 16};
  int query = -1;
  for (int id : kQueries)
    if (a.has(id)) {
      query = id;
      break;
    }
  int64_t value = 0;
  // Query 3 answers 1 for an existing thread. Queries 7 and 16 store text and return at once; the
  // others go through the number store. With no query argument the destination keeps its value.
  switch (query) {
    case 3: value = 1; break;
    case 4: value = ctx->run_flag_a; break;
    case 5: value = ctx->run_flag_b; break;
    case 6: value = t.node->order_key; break;
    case 7: {
      const auto& names = engine.scripts->script_names;
      std::string name = ctx->script < names.size() ? names[ctx->script] : std::string();
      return store_text_element(engine, variable, element, name) == 0 ? 0 : -1;
    }
    case 9: value = ctx->current_line; break;
    case 10: value = ctx->message_operand; break;
    case 13: value = ctx->block_depth; break;
    case 14: value = ctx->call_depth; break;
    case 15: value = ctx->loop_depth; break;
    case 8: value = ctx->script; break;
    case 16: {
      std::string text = write_context_snapshot(engine, *ctx);
      return store_text_element(engine, variable, element, text) == 0 ? 0 : -1;
    }
    default: return 0;
  }
  store_number_result(engine, variable, element, value);
  // store_number_result's return is ignored; the turn ends only when the engine has been told to
  // stop.
  return engine.stop ? -1 : 0;
}

void register_thread_commands(Engine& engine) {
  register_command(engine, kThreadSetCommand, thread_set);
  register_command(engine, kThreadEndCommand, thread_end);
  register_command(engine, kThreadQueryCommand, thread_query);
}

}  // namespace mv
