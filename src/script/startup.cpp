#include "script/startup.h"

#include <memory>

#include "host/engine.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {
namespace {

constexpr uint32_t kErrorUnknownLabel = 108180;
constexpr int kMaxDepth = ScriptContext::kDepth - 1;

NamedNode* add_node(NamedNode* parent, const char* name, NodeKind kind, int64_t key) {
  auto node = std::make_unique<NamedNode>();
  node->set_name(name);
  node->kind = kind;
  NamedNode* raw = node.release();
  insert_child(parent, raw, key);
  return raw;
}

}  // namespace

void create_script_tree(Engine& engine) {
  ObjectTrees& trees = engine.trees;
  NamedNode* root = trees.script.get();
  create_script_context(root);
  trees.script_base.clear();
  // The default group first: SYSTEM goes in front of it (equal keys), so the group's threads run
  // before SYSTEM in every pass (children run from last to first).
  NamedNode* group = add_node(root, "", NodeKind::group, kDefaultThreadKey);
  create_script_context(group);
  NamedNode* system = add_node(root, kSystemContextName, NodeKind::leaf, kDefaultThreadKey);
  create_script_context(system)->is_system = 1;
}

int place_context_at_label(Engine& engine, ScriptContext& ctx, int label, bool take_depths) {
  const LabelEntry& entry = engine.scripts->labels[size_t(label)];
  if (load_script_image(engine, entry.script) != 1) return -1;
  const ScriptImage& image = engine.scripts->images[entry.script];
  // The flow commands index their stacks by these depths: a label that does not fit its script
  // is a damaged label table, not a place to start.
  bool depths_fit = entry.block_depth <= kMaxDepth && entry.loop_depth <= kMaxDepth;
  if ((take_depths && !depths_fit) || entry.code_position > uint32_t(image.code_size)) {
    report_damaged(engine, kLabelTableFile);
    return -1;
  }
  ctx.script = entry.script;
  ctx.code = image.code;
  ctx.expressions = image.expressions;
  ctx.position = entry.code_position;
  ctx.block_depth = take_depths ? int8_t(entry.block_depth) : 0;
  ctx.loop_depth = take_depths ? int8_t(entry.loop_depth) : 0;
  ctx.call_depth = 0;
  return 0;
}

int start_scripts(Engine& engine) {
  if (load_error_texts(engine) != 0 || load_command_table(engine) != 0 || load_script_header(engine) != 0 ||
      load_script_list(engine) != 0 || load_declarations(engine) != 0 || apply_declarations(engine, -1) != 0 ||
      load_label_table(engine) != 0)
    return 1;
  int label = find_label(engine, kEntryLabel);
  if (label < 0) {
    // Nothing to start: a game without its entry label ends here with the label's name.
    report_error_unlocated(engine, kErrorUnknownLabel, true, {ErrorValue(kEntryLabel)});
    return 1;
  }
  NamedNode* system = find_node(engine, engine.trees.script.get(), kSystemContextName, 0);
  ScriptContext* ctx = script_context_of(system);
  if (!ctx) return -1;
  return place_context_at_label(engine, *ctx, label, true) == 0 ? 0 : 1;
}

}  // namespace mv
