/*
 * Runs script contexts: run_script_tree visits the tree's nodes once per pass, and run_context
 * executes each eligible context's instructions. Decoded forms run first when enabled, then it
 * falls back to fetching a header, checking the instruction fits in its code section and calling
 * the opcode's handler until one returns non-zero. Handlers are bound through register_command,
 * which bumps handler_changes so forms are rebuilt. Ended threads are unlinked at once but freed
 * only when the outermost walk finishes. In debug mode the mouse is sampled every 1000 checks, and
 * the engine stops if all four screen corners were visited and the user agrees.
 */
#include "script/interpreter.h"

#include "common/le_reader.h"
#include "host/engine.h"
#include "host/host_state.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/instruction_forms.h"

namespace mv {

namespace {

constexpr uint32_t kUnknownCommand = 900050;
constexpr uint32_t kCornerSampleEvery = 1000;

// The corner-exit question of debug mode (CP932 bytes).
constexpr char kCornerQuestion[] =
    "\x83\x7d\x83\x45\x83\x58\x82\xc9\x82\xe6\x82\xe9\x89\xe6\x96\xca\x8e\x6c\x8b\xf7\x82\xd6\x82\xcc"
    "\x88\xda\x93\xae\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n\n\x8f\x49"
    "\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9"
    "\x81\x48";
constexpr char kCornerCaption[] = "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d";

// The code section a context runs in: its script's image, when the context points into it.
const ScriptImage* image_of(const Engine& engine, const ScriptContext& ctx) {
  if (ctx.script >= engine.scripts->images.size()) return nullptr;
  const ScriptImage& image = engine.scripts->images[ctx.script];
  // A stale context whose code pointer no longer matches its script's image gets no image, which
  // makes the fetch fail.
  return image.code == ctx.code && ctx.code ? &image : nullptr;
}

void check_corners(Engine& engine) {
  InterpreterState& in = engine.interpreter;
  if (++in.instruction_counter % kCornerSampleEvery != 0) return;
  const HostState& h = *engine.host;
  int x = h.mouse_screen_x, y = h.mouse_screen_y;
  // The corners are 9-pixel squares: with a desktop width of 1920, right is 1911 and any x from
  // 1911 on counts.
  int right = h.desktop_width - 9, bottom = h.desktop_height - 9;
  // The else-if chain records at most one corner per sample.
  if (x <= 8 && y <= 8)
    in.corner_mask |= 1;
  else if (x <= 8 && y >= bottom)
    in.corner_mask |= 2;
  else if (x >= right && y <= 8)
    in.corner_mask |= 4;
  else if (x >= right && y >= bottom)
    in.corner_mask |= 8;
  // 15 means all four corners were seen, in any order; the mask is cleared before asking, so a
  // "no" starts the gesture over.
  if (in.corner_mask != 15) return;
  in.corner_mask = 0;
  if (engine.platform.dialogs &&
      engine.platform.dialogs->ask_yes_no(kCornerQuestion, kCornerCaption, false) == Dialogs::Answer::yes)
    engine.stop = true;
}

}  // namespace

InterpreterState::InterpreterState() {
  for (CommandHandler& h : handlers) h = unknown_command;
}

bool register_command(Engine& engine, int opcode, CommandHandler handler) {
  if (opcode < 0 || opcode >= kCommandCount) return false;
  // A null handler restores unknown_command; the counter change makes prepare_forms discard forms
  // built for the old table.
  engine.interpreter.handlers[opcode] = handler ? handler : unknown_command;
  ++engine.interpreter.handler_changes;
  return true;
}

int8_t unknown_command(Engine& engine) {
  report_error(engine, kUnknownCommand, true, {ErrorValue(int32_t(engine.interpreter.opcode))});
  return -1;
}

int8_t waiting_wrapper(Engine& engine) {
  HostState& h = *engine.host;
  while (!h.window_active) {
    // A failed event pump marks the program as no longer running, which ends the wait below.
    if (engine.platform.events && !engine.platform.events->pump()) h.running = false;
    if (!h.running || engine.stop) {
      // Not executed: the context resumes at this instruction if it ever runs again.
      if (engine.current_context) engine.current_context->position = engine.interpreter.instruction_position;
      return 1;
    }
    if (!h.window_active && engine.platform.clock) engine.platform.clock->sleep_ms(10);
  }
  // Once the window is active, the instruction runs with the handler for its fetched opcode.
  return engine.interpreter.handlers[engine.interpreter.opcode](engine);
}

ScriptContext* create_script_context(NamedNode* node) {
  auto payload = std::make_unique<ScriptPayload>();
  ScriptContext* ctx = &payload->context;
  ctx->node = node;
  // walk_script_tree runs a context only while both flags are set.
  ctx->run_flag_a = 1;
  ctx->run_flag_b = 1;
  node->set_payload(std::move(payload));
  return ctx;
}

ScriptContext* script_context_of(const NamedNode* node) {
  ScriptPayload* p = node ? node->payload_as<ScriptPayload>(PayloadKind::script) : nullptr;
  return p ? &p->context : nullptr;
}

void run_context(Engine& engine, ScriptContext& ctx) {
  InterpreterState& in = engine.interpreter;
  const bool debug = engine.scripts->config.debug_mode != 0;
  // The image is looked up again only when a handler moved the context to other code.
  const uint8_t* cached_code = nullptr;
  uint16_t cached_script = 0;
  // With a code size of 100, limit is 94: a header at 94 occupies bytes 94 to 99.
  int64_t limit = -1;  // the last position at which a 6-byte header fits
  const ScriptImage* image = nullptr;
  ImageForms* forms = nullptr;
  while (!engine.stop) {
    if (ctx.code != cached_code || ctx.script != cached_script || !cached_code) {
      image = image_of(engine, ctx);
      cached_code = image ? image->code : nullptr;
      cached_script = ctx.script;
      limit = image ? int64_t(image->code_size) - kInstructionHeader : -1;
      forms = nullptr;
      // Images with generation 0 never get forms.
      if (image && image->generation != 0 && in.use_forms) {
        if (engine.instruction_forms.size() <= ctx.script) engine.instruction_forms.resize(size_t(ctx.script) + 1);
        forms = &engine.instruction_forms[ctx.script];
      }
    }
    engine.current_context = &ctx;
    // Decoded forms run in place of their commands; debug mode samples the corners after each.
    if (forms) {
      prepare_forms(*forms, *image, in.handler_changes);
      int result = run_forms(engine, ctx, *forms, *image, debug);
      // kNoFormHere falls through to the fetch; in debug mode run_forms returns after each form,
      // so corners are sampled per instruction.
      if (result != kNoFormHere) {
        if (debug) check_corners(engine);
        if (result != 0) return;
        continue;
      }
      if (engine.stop) return;
    }
    const uint32_t pos = ctx.position;
    const bool running = engine.host->window_active || in.keep_running;
    // The fetch checks the instruction against its code section; the handlers may then read
    // the header and every argument record without further checks.
    const uint8_t* p = cached_code && int64_t(pos) <= limit ? cached_code + pos : nullptr;
    if (!p) {
      in.opcode = 0;
      unknown_command(engine);
      return;
    }
    const uint8_t op = p[0];
    // Example: 3 records give a body of 36 bytes, while the message opcode always has 4.
    const uint32_t body = op == kMessageOpcode ? 4u : uint32_t(kArgumentRecord) * p[1];
    in.opcode = op;
    // The body must end within the code: with code size 100 and pos 50, limit - pos is 44, so 36
    // fits and 48 does not.
    if (op >= kCommandCount || int64_t(body) > limit - int64_t(pos)) {
      unknown_command(engine);
      return;
    }
    in.argument_count = p[1];
    in.instruction = p;
    in.instruction_position = pos;
    ctx.current_line = load_u32(p + 2);
    // Handlers start past the header; they move past their records themselves or jump elsewhere.
    ctx.position = pos + kInstructionHeader;
    // With the window inactive and keep_running off, waiting_wrapper holds the instruction
    // instead.
    CommandHandler handler = running ? in.handlers[op] : waiting_wrapper;
    int8_t result = handler(engine);
    if (debug) check_corners(engine);
    if (result != 0) return;
  }
}

void end_script_thread(Engine& engine, NamedNode* node) {
  if (!node || !node->parent) return;
  InterpreterState& in = engine.interpreter;
  std::unique_ptr<NamedNode> owned = unlink_node(node);
  owned->parent = nullptr;
  // Even outside a walk the ending handler may still be running on the context.
  in.ended_threads.push_back(std::move(owned));
}

namespace {

void walk_script_tree(Engine& engine, NamedNode* group);

}  // namespace

int run_script_tree(Engine& engine, NamedNode* group) {
  InterpreterState& in = engine.interpreter;
  // A handler may start a nested walk; only the outermost one frees ended threads.
  ++in.walk_depth;
  walk_script_tree(engine, group);
  if (--in.walk_depth == 0) {
    // No context of an ended thread is in use any more.
    if (engine.current_context && engine.current_context->node && !engine.current_context->node->parent)
      engine.current_context = nullptr;
    in.current_node = nullptr;
    in.ended_threads.clear();
  }
  return 0;
}

namespace {

void walk_script_tree(Engine& engine, NamedNode* group) {
  InterpreterState& in = engine.interpreter;
  // Children are visited from the highest index down to 1.
  for (int64_t k = group->child_count; k >= 1; --k) {
    if (engine.stop) return;
    NamedNode* node = nth_child(group, k);
    if (!node) continue;
    ScriptContext* ctx = script_context_of(node);
    // A cleared run flag skips the node and, for a group, its whole subtree.
    if (ctx && !(ctx->run_flag_a && ctx->run_flag_b)) continue;
    if (node->is_group()) {
      walk_script_tree(engine, node);
      continue;
    }
    // last_frame lets a context run at most once per frame number, even when a pass repeats.
    if (!ctx || ctx->last_frame == in.frame_number) continue;
    engine.current_context = ctx;
    in.current_node = node;
    ctx->last_frame = in.frame_number;
    if (ctx->waiting_for_message) {
      if (in.message_step) in.message_step(engine, *ctx);
      // A context still waiting after its message step is skipped for this pass.
      if (ctx->waiting_for_message) continue;
    }
    // The count drops on each visit, and the context runs on the visit that reaches 0: wait_frames
    // 2 skips one visit.
    if (ctx->wait_frames != 0) --ctx->wait_frames;
    if (ctx->wait_until != 0 && engine.platform.clock &&
        int32_t(engine.platform.clock->now_ms() - ctx->wait_until) >= 0)
      ctx->wait_until = 0;
    if (ctx->wait_frames != 0 || ctx->wait_until != 0) continue;
    run_context(engine, *ctx);
    engine.current_context = nullptr;
  }
}

}  // namespace

}  // namespace mv
