// Context snapshot texts: a script position with its block, call and loop stacks, kept in a
// text variable (and with it in save data) and restored later.
#include <cstring>

#include "common/cp932.h"
#include "host/engine.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/thread_commands.h"

namespace mv {
namespace {

constexpr uint32_t kErrorBadSnapshot = 900000;
constexpr uint32_t kErrorUnknownScript = 102130;
// Every snapshot opens with these eight bytes, and the letter reader begins reading after them.
constexpr char kSignature[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
constexpr size_t kSignatureSize = 8;
// Levels 1 ... kDepth - 1 are usable. Writing clamps a larger depth to this value, and reading
// rejects one.
constexpr int kMaxDepth = ScriptContext::kDepth - 1;

// Writes value as `letters` hex digits, most significant first, using 'a' ... 'p' for 0 ... 15.
// For example, 0x2F in two letters gives "cp".
void put(std::string& out, uint32_t value, int letters) {
  for (int i = letters - 1; i >= 0; --i) out += char('a' + ((value >> (4 * i)) & 15));
}

// Clamps the depth, so -1 is written as 0 and 20 as kMaxDepth.
uint32_t depth_of(int8_t depth) { return depth < 0 ? 0u : depth > kMaxDepth ? uint32_t(kMaxDepth) : uint32_t(depth); }

// Reads letters from the text; any shortfall or a character outside 'a' ... 'p' fails.
class LetterReader {
 public:
  explicit LetterReader(std::string_view text) : text_(text) {}
  // The text must be at least kSignatureSize long, or the size subtraction wraps. A bad letter
  // marks failure but reading goes on with the letter masked to 4 bits, so callers only need to
  // check ok() at the end.
  uint32_t get(int letters) {
    uint32_t v = 0;
    if (text_.size() - pos_ < size_t(letters)) {
      ok_ = false;
      return 0;
    }
    for (int i = 0; i < letters; ++i) {
      char c = text_[pos_++];
      if (c < 'a' || c > 'p') ok_ = false;
      v = (v << 4) | uint32_t((c - 'a') & 15);
    }
    return v;
  }
  // A depth: at most 15.
  uint8_t depth() {
    uint32_t v = get(2);
    if (v > uint32_t(kMaxDepth)) ok_ = false;
    return uint8_t(v);
  }
  bool ok() const { return ok_; }
  size_t remaining() const { return text_.size() - pos_; }
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = kSignatureSize;
  bool ok_ = true;
};

// Everything a snapshot sets, read and checked before the context is touched.
struct Snapshot {
  uint8_t block_depth = 0;
  // In every array, entry i holds stack level i + 1.
  uint8_t block_saved_loop_depth[ScriptContext::kDepth] = {};
  uint32_t block_start[ScriptContext::kDepth] = {};
  uint32_t block_end[ScriptContext::kDepth] = {};
  uint8_t snapshot_byte = 0;
  uint8_t call_depth = 0;
  uint8_t call_saved_block_depth[ScriptContext::kDepth] = {};
  uint8_t call_saved_loop_depth[ScriptContext::kDepth] = {};
  uint32_t call_return_position[ScriptContext::kDepth] = {};
  uint32_t call_return_script[ScriptContext::kDepth] = {};
  uint8_t loop_depth = 0;
  uint8_t loop_saved_block_depth[ScriptContext::kDepth] = {};
  uint32_t loop_start[ScriptContext::kDepth] = {};
  uint32_t loop_end[ScriptContext::kDepth] = {};
  uint32_t loop_counter[ScriptContext::kDepth] = {};
  uint32_t loop_limit[ScriptContext::kDepth] = {};
  uint8_t snapshot_byte2 = 0;
  uint32_t current_line = 0;
  uint32_t position = 0;
  // This is a view into the parsed text and is valid only while that text lives.
  std::string_view script_name;
};

// Fields must be read in exactly the order write_context_snapshot puts them. Each stack loop stops
// as soon as the reader fails, and a depth above 15 fails parsing.
bool parse(std::string_view text, Snapshot& s) {
  LetterReader r(text);
  s.block_depth = r.depth();
  for (int i = 0; r.ok() && i < s.block_depth; ++i) {
    s.block_saved_loop_depth[i] = r.depth();
    s.block_start[i] = r.get(8);
    s.block_end[i] = r.get(8);
  }
  s.snapshot_byte = uint8_t(r.get(2));
  s.call_depth = r.depth();
  for (int i = 0; r.ok() && i < s.call_depth; ++i) {
    s.call_saved_block_depth[i] = r.depth();
    s.call_saved_loop_depth[i] = r.depth();
    s.call_return_position[i] = r.get(8);
    s.call_return_script[i] = r.get(8);
  }
  s.loop_depth = r.depth();
  for (int i = 0; r.ok() && i < s.loop_depth; ++i) {
    s.loop_saved_block_depth[i] = r.depth();
    s.loop_start[i] = r.get(8);
    s.loop_end[i] = r.get(8);
    s.loop_counter[i] = r.get(8);
    s.loop_limit[i] = r.get(8);
  }
  s.snapshot_byte2 = uint8_t(r.get(2));
  s.current_line = r.get(8);
  s.position = r.get(8);
  uint32_t name_length = r.get(8);
  // The name must fill the rest of the text exactly.
  if (!r.ok() || name_length != r.remaining()) return false;
  s.script_name = r.rest();
  return true;
}

// Returns the first script whose name matches under names_equal_ci.
int find_script(const Engine& engine, std::string_view name) {
  const auto& names = engine.scripts->script_names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names_equal_ci(names[i], name)) return int(i);
  return -1;
}

// The script the block or loop of entry `entry` (level entry + 1) runs in: the caller's script of
// the outermost call made while it was open, or the snapshot's own script when none was.
uint32_t owner_script(const Snapshot& s, int entry, const uint8_t* call_saved_depth, uint32_t own) {
  // Suppose call 0 saved block depth 2. Block entry 1 (level 2) gives 2 > 1, so it belongs to call
  // 0's return script. Entry 2 (level 3) gives 2 > 2, which is false, so it runs in the snapshot's
  // own script.
  for (int j = 0; j < s.call_depth; ++j)
    if (call_saved_depth[j] > entry) return s.call_return_script[j];
  return own;
}

// A position equal to code_size, the very end of the code, is still accepted.
bool inside(const Engine& engine, uint32_t script, uint32_t position) {
  return position <= uint32_t(engine.scripts->images[script].code_size);
}

int reject(Engine& engine) {
  report_error_unlocated(engine, kErrorBadSnapshot, true);
  return -1;
}

}  // namespace

// With all stacks empty the text is the 8 signature bytes plus 34 letters and then the name. The
// loop counter and limit arrays are indexed by level - 1, while the other stacks are indexed by
// level.
std::string write_context_snapshot(const Engine& engine, const ScriptContext& ctx) {
  std::string out(kSignature, kSignatureSize);
  // Entry k is stack level k + 1: the outermost level comes first.
  uint32_t b = depth_of(ctx.block_depth);
  put(out, b, 2);
  for (uint32_t level = 1; level <= b; ++level) {
    put(out, depth_of(ctx.block_saved_loop_depth[level]), 2);
    put(out, ctx.block_start[level], 8);
    put(out, ctx.block_end[level], 8);
  }
  put(out, ctx.snapshot_byte, 2);
  uint32_t c = depth_of(ctx.call_depth);
  put(out, c, 2);
  for (uint32_t level = 1; level <= c; ++level) {
    put(out, depth_of(ctx.call_saved_block_depth[level]), 2);
    put(out, depth_of(ctx.call_saved_loop_depth[level]), 2);
    put(out, ctx.call_return_position[level], 8);
    put(out, ctx.call_return_script[level], 8);
  }
  uint32_t l = depth_of(ctx.loop_depth);
  put(out, l, 2);
  for (uint32_t level = 1; level <= l; ++level) {
    put(out, depth_of(ctx.loop_saved_block_depth[level]), 2);
    put(out, ctx.loop_start[level], 8);
    put(out, ctx.loop_end[level], 8);
    // Only the low 32 bits of the counter and limit are written. Restoring sign-extends them, so
    // -5 survives but 4294967296 comes back as 0.
    put(out, uint32_t(uint64_t(ctx.loop_counter[level - 1])), 8);
    put(out, uint32_t(uint64_t(ctx.loop_limit[level - 1])), 8);
  }
  put(out, ctx.snapshot_byte2, 2);
  put(out, ctx.current_line, 8);
  put(out, ctx.position, 8);
  const auto& names = engine.scripts->script_names;
  // A script number past the list writes a zero-length name.
  std::string_view name = ctx.script < names.size() ? std::string_view(names[ctx.script]) : std::string_view();
  put(out, uint32_t(name.size()), 8);
  out.append(name);
  return out;
}

// Everything is parsed and checked before ctx is written. Any failure returns -1 and leaves ctx
// unchanged.
int restore_context_snapshot(Engine& engine, ScriptContext& ctx, std::string_view text) {
  if (text.size() < kSignatureSize || std::memcmp(text.data(), kSignature, kSignatureSize) != 0) return reject(engine);
  Snapshot s;
  if (!parse(text, s)) return reject(engine);
  int script = find_script(engine, s.script_name);
  if (script < 0) {
    report_error_unlocated(engine, kErrorUnknownScript, true,
                           {ErrorValue(command_name(engine, kThreadSetCommand)), ErrorValue(s.script_name)});
    return -1;
  }
  // Every script the stacks return into must exist and be loaded, and every position must lie
  // inside the code of the script it belongs to.
  const uint32_t scripts = uint32_t(engine.scripts->script_names.size());
  // Checking against 0xFFFF keeps the uint16_t store below exact.
  for (int i = 0; i < s.call_depth; ++i)
    if (s.call_return_script[i] >= scripts || s.call_return_script[i] > 0xFFFF) return reject(engine);
  // The images must be loaded before inside() reads their code_size.
  if (load_script_image(engine, script) != 1) return -1;
  for (int i = 0; i < s.call_depth; ++i)
    if (load_script_image(engine, int(s.call_return_script[i])) != 1) return -1;
  const uint32_t own = uint32_t(script);
  bool fits = inside(engine, own, s.position);
  for (int i = 0; fits && i < s.call_depth; ++i) fits = inside(engine, s.call_return_script[i], s.call_return_position[i]);
  // Block and loop bounds are checked against the script that owner_script assigns to their level,
  // not always against the snapshot's own script.
  for (int i = 0; fits && i < s.block_depth; ++i) {
    uint32_t owner = owner_script(s, i, s.call_saved_block_depth, own);
    fits = inside(engine, owner, s.block_start[i]) && inside(engine, owner, s.block_end[i]);
  }
  for (int i = 0; fits && i < s.loop_depth; ++i) {
    uint32_t owner = owner_script(s, i, s.call_saved_loop_depth, own);
    fits = inside(engine, owner, s.loop_start[i]) && inside(engine, owner, s.loop_end[i]);
  }
  if (!fits) return reject(engine);

  // Entry i goes back to stack level i + 1.
  ctx.block_depth = int8_t(s.block_depth);
  for (int i = 0; i < s.block_depth; ++i) {
    ctx.block_saved_loop_depth[i + 1] = int8_t(s.block_saved_loop_depth[i]);
    ctx.block_start[i + 1] = s.block_start[i];
    ctx.block_end[i + 1] = s.block_end[i];
  }
  // The two snapshot bytes are restored exactly as written, with no check.
  ctx.snapshot_byte = s.snapshot_byte;
  ctx.call_depth = int8_t(s.call_depth);
  for (int i = 0; i < s.call_depth; ++i) {
    ctx.call_saved_block_depth[i + 1] = int8_t(s.call_saved_block_depth[i]);
    ctx.call_saved_loop_depth[i + 1] = int8_t(s.call_saved_loop_depth[i]);
    ctx.call_return_position[i + 1] = s.call_return_position[i];
    ctx.call_return_script[i + 1] = uint16_t(s.call_return_script[i]);
  }
  ctx.loop_depth = int8_t(s.loop_depth);
  for (int i = 0; i < s.loop_depth; ++i) {
    ctx.loop_saved_block_depth[i + 1] = int8_t(s.loop_saved_block_depth[i]);
    ctx.loop_start[i + 1] = s.loop_start[i];
    ctx.loop_end[i + 1] = s.loop_end[i];
    // Counters and limits travel as their low 32 bits.
    ctx.loop_counter[i] = int64_t(int32_t(s.loop_counter[i]));
    ctx.loop_limit[i] = int64_t(int32_t(s.loop_limit[i]));
  }
  ctx.snapshot_byte2 = s.snapshot_byte2;
  ctx.current_line = s.current_line;
  ctx.position = s.position;
  ctx.script = uint16_t(script);
  const ScriptImage& image = engine.scripts->images[size_t(script)];
  // The code and expression pointers are taken again from the loaded image so that they match the
  // restored script.
  ctx.code = image.code;
  ctx.expressions = image.expressions;
  return 0;
}

}  // namespace mv
