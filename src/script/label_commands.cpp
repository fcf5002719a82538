// Jumps and subroutine calls to labels, returns, and the label test.
#include <string>

#include "common/le_reader.h"
#include "host/engine.h"
#include "script/arguments.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/flow_commands.h"
#include "script/instruction_records.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {

namespace {

enum : uint8_t {
  kJumpLabel = 24,
  kCallLabel = 25,
  kBlockBegin = 26,
  kLabelExists = 34,
  kLoopBegin = 37,
  kReturnCall = 54,
};

constexpr uint32_t kResolvedMark = 0xF0000000;  // any of the top four bits: a label index
constexpr uint32_t kIndexBits = 0x0FFFFFFF;
constexpr size_t kLabelNameLimit = 1023;  // label names evaluate into a 1024-byte buffer
constexpr uint32_t kDamagedFile = kErrorDamagedFile;
constexpr int kLimit = ScriptContext::kDepth;

ScriptContext& context(Engine& engine) { return *engine.current_context; }

int8_t report_full(Engine& engine, int command) {
  std::string_view name = command_name(engine, command);
  report_error(engine, kStackFull, true, {name, name, ErrorValue(int32_t(kLimit))});
  return -1;
}

// A label index that the label table does not have: the script image is damaged.
int checked_index(Engine& engine, int64_t index) {
  if (index >= 0 && uint64_t(index) < engine.scripts->labels.size()) return int(index);
  report_error(engine, kDamagedFile, true, {script_image_file_name(context(engine).script)});
  return -1;
}

int label_by_name(Engine& engine, const std::string& name) {
  int index = find_label(engine, name);
  if (index < 0) report_error(engine, kLabelNotFound, true, {name});
  return index;
}

// Loads the image of `script` for a transfer of control; false after the loader's report.
const ScriptImage* target_image(Engine& engine, int script) {
  if (load_script_image(engine, script) == 1) return &engine.scripts->images[size_t(script)];
  if (!engine.stop) report_error(engine, kErrorMissingFile, true, {script_image_file_name(script)});
  return nullptr;
}

// Makes `script` current at `position`; the image has been loaded by target_image.
void enter(ScriptContext& ctx, const ScriptImage& image, int script, uint32_t position) {
  ctx.script = uint16_t(script);
  ctx.code = image.code;
  ctx.expressions = image.expressions;
  ctx.position = position;
}

// The label's script image, loaded; null after a report. A label whose position lies outside
// its script's code comes from a damaged label table.
const ScriptImage* label_image(Engine& engine, const LabelEntry& label) {
  const ScriptImage* image = target_image(engine, label.script);
  if (image && label.code_position >= uint32_t(image->code_size)) {
    report_error(engine, kDamagedFile, true, {kLabelTableFile});
    return nullptr;
  }
  return image;
}

int8_t jump_label(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  ScriptContext& ctx = context(engine);
  const uint8_t* record = instruction_record(engine, 0);
  if (!record) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(kJumpLabel))});
    return -1;
  }
  uint32_t target = load_u32(record + 4);
  int index;
  if (target & kResolvedMark) {
    index = checked_index(engine, target & kIndexBits);
  } else {
    std::string name;
    if (!evaluate_record_text(engine, record, name, kLabelNameLimit)) return -1;
    index = label_by_name(engine, name);
  }
  if (index < 0) return -1;
  const LabelEntry& label = engine.scripts->labels[size_t(index)];
  const ScriptImage* image = label_image(engine, label);
  if (!image) return -1;

  // Depths at a label count from the subroutine's entry.
  int blocks = label.block_depth, loops = label.loop_depth;
  if (ctx.call_depth > 0) {
    blocks += ctx.call_saved_block_depth[ctx.call_depth];
    loops += ctx.call_saved_loop_depth[ctx.call_depth];
  }
  if (blocks >= kLimit) return report_full(engine, kBlockBegin);
  if (loops >= kLimit) return report_full(engine, kLoopBegin);
  ctx.block_depth = int8_t(blocks);
  ctx.loop_depth = int8_t(loops);
  enter(ctx, *image, label.script, label.code_position);
  return 0;
}

// Parameters and results: value k comes from an integer, a real or a text argument, the
// first of the three present; later values up to 8 are cleared.
void clear_value(int64_t& i, double& r, std::string& t) {
  i = 0;
  r = 0;
  t.clear();
}

bool fill_values(Engine& engine, int count, int first_int, int64_t* ints, double* reals, std::string* texts) {
  const ArgumentSlots& a = engine.arguments;
  for (int k = 1; k <= ScriptContext::kValues; ++k) {
    int64_t& i = ints[k - 1];
    double& r = reals[k - 1];
    std::string& t = texts[k - 1];
    clear_value(i, r, t);
    if (k > count) continue;
    int id = first_int + k;
    if (const ArgumentSlot* s = a.find(id)) {
      i = s->value;
    } else if (const ArgumentSlot* s = a.find(id + 8)) {
      r = evaluate_slot_real(engine, *s);
      if (engine.expression.failed || engine.stop) return false;
    } else if (const ArgumentSlot* s = a.find(id + 16)) {
      t = s->text;
    }
  }
  return true;
}

int8_t call_label(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  if (decode_call_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  int level = ctx.call_depth + 1;
  if (level >= kLimit) return report_full(engine, kCallLabel);

  // The loader leaves the label index in bytes 2-3 of the label record when it could
  // resolve it; 0 means "look it up by name".
  const ArgumentSlot* label_slot = engine.arguments.find(0);
  uint16_t cached = label_slot ? uint16_t(uint8_t(label_slot->expression_type) | uint8_t(label_slot->op) << 8) : 0;
  int index = cached != 0 ? checked_index(engine, cached)
                          : label_by_name(engine, label_slot ? label_slot->text : std::string());
  if (index < 0) return -1;
  const LabelEntry& label = engine.scripts->labels[size_t(index)];
  const ScriptImage* image = label_image(engine, label);
  if (!image) return -1;

  int count = engine.interpreter.argument_count - 1;
  if (!fill_values(engine, count, 0, ctx.int_parameters[level], ctx.real_parameters[level],
                   ctx.string_parameters[level]))
    return -1;
  ctx.call_return_position[level] = ctx.position;
  ctx.call_return_script[level] = ctx.script;
  ctx.call_saved_block_depth[level] = ctx.block_depth;
  ctx.call_saved_loop_depth[level] = ctx.loop_depth;
  ctx.call_depth = int8_t(level);
  enter(ctx, *image, label.script, label.code_position);
  return 0;
}

int8_t return_call(Engine& engine) {
  if (!stack_depths_sound(engine)) return -1;
  if (decode_arguments(engine) != 0) return -1;
  ScriptContext& ctx = context(engine);
  if (ctx.call_depth <= 0) {
    if (ctx.is_system) {
      std::string_view name = command_name(engine, kReturnCall);
      report_error(engine, kNotOpen, true, {name, name, command_name(engine, kCallLabel)});
      return -1;
    }
    // A return at the top level of a thread ends the thread.
    NamedNode* node = ctx.node;
    engine.current_context = nullptr;
    if (engine.interpreter.current_node == node) engine.interpreter.current_node = nullptr;
    if (node && node->parent) end_script_thread(engine, node);
    return -1;
  }
  int level = ctx.call_depth;
  const ScriptImage* image = target_image(engine, ctx.call_return_script[level]);
  if (!image) return -1;
  // The caller reads the results at its own level once the call is popped. Block and loop
  // depths stay as the subroutine left them.
  int caller = level - 1;
  if (!fill_values(engine, engine.interpreter.argument_count, -1, ctx.int_results[caller], ctx.real_results[caller],
                   ctx.string_results[caller]))
    return -1;
  ctx.call_depth = int8_t(caller);
  enter(ctx, *image, ctx.call_return_script[level], ctx.call_return_position[level]);
  return 0;
}

int8_t label_exists(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const ArgumentSlot* name = a.find(0);
  const ArgumentSlot* destination = a.find(1);
  if (!a.has(2) || !destination) return 0;
  int64_t exists = name && find_label(engine, name->text) >= 0 ? 1 : 0;
  VariableRecord* v = variable_record(engine, destination->variable);
  if (!v || (v->type != VariableType::integer && v->type != VariableType::real)) {
    report_error(engine, 101140, true);
    return -1;
  }
  store_number_result(engine, destination->variable, destination->element, exists);
  return 0;
}

}  // namespace

void register_label_commands(Engine& engine) {
  register_command(engine, kJumpLabel, jump_label);
  register_command(engine, kCallLabel, call_label);
  register_command(engine, kReturnCall, return_call);
  register_command(engine, kLabelExists, label_exists);
}

}  // namespace mv
