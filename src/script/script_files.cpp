// The script set header (mvbin\mvt.mbn), the script list (mvbin\mvt_list.mbn) and the script
// images (mvbin\mvtNNNNN.mbn), loaded on first use.
#include <cstdio>
#include <new>

#include "common/le_reader.h"
#include "common/script_key.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "resource/file_access.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/variables.h"

namespace mv {

// Creates the ScriptSet with plain new; a set made here must be freed by the matching delete_state
// below.
template <>
ScriptSet* new_state<ScriptSet>() { return new ScriptSet(); }
template <>
void delete_state<ScriptSet>(ScriptSet* state) noexcept { delete state; }
namespace {

constexpr uint32_t kErrorWrongVersion = 105000;
constexpr uint32_t kErrorScriptNumber = 901030;
// Code starts this many bytes into an image file, and only bytes 8 to 15 of this header are read,
// as the code and expression sizes.
constexpr size_t kImageHeaderSize = 32;
// The smallest size of one list entry: the name bytes come on top. The entry count is checked
// against it before anything is allocated.
constexpr size_t kListEntryFixedSize = 24;  // number, name length, 16 bytes not examined

// Sections are stored XORed with the script key, the position counted from each section's start.
void unscramble(uint8_t* p, size_t n, const std::array<uint8_t, 4>& key) {
  // key[i & 3] repeats the 4-byte key along the section. For example, byte 5 uses key[1]. XOR
  // undoes itself, so the same call scrambles and unscrambles.
  for (size_t i = 0; i < n; ++i) p[i] ^= key[i & 3];
}

}  // namespace

// Five digits with zero padding: script 7 gives mvbin\mvt00007.mbn, and numbers above 99999 make a
// longer name.
std::string script_image_file_name(int script) {
  char name[32];
  std::snprintf(name, sizeof name, "mvbin\\mvt%05d.mbn", script);
  return name;
}

// Layout: 4 skipped bytes, version, highest variable number, project value. Returns 0, or -1 or
// the result of report_damaged. The variable table gets highest + 1 default records (999 gives
// 1000, numbers 0 to 999).
int load_script_header(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kScriptHeaderFile, bytes) != 0) return -1;
  LeReader r(bytes.data(), bytes.size());
  r.skip(4);
  uint32_t version = r.u32();
  if (!r.ok()) return report_damaged(engine, kScriptHeaderFile);
  if (version != kScriptSetVersion) {
    report_error_unlocated(engine, kErrorWrongVersion, true);
    return -1;
  }
  int32_t highest = r.i32();
  int32_t project_value = r.i32();
  // V below 999 would leave system values without records; above 65535 no token can name it.
  if (!r.ok() || highest < kLowestHighestVariable || highest > kHighestVariableLimit)
    return report_damaged(engine, kScriptHeaderFile);

  ScriptSet& set = script_set(engine);
  try {
    // assign drops any earlier records. If allocation fails, the set's fields below stay as they
    // were.
    variable_records(engine).assign(size_t(highest) + 1, VariableRecord{});
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(engine);
  }
  set.highest_variable = highest;
  set.project_value = project_value;
  // The script key is fixed before any script image is read.
  auto key = script_key();
  std::copy(key.begin(), key.end(), set.script_key);
  return 0;
}

// Layout: 8 skipped bytes, then a count and that many entries: number, name length, name, 16
// bytes. A name goes to the slot its number gives, not its entry order. A repeated number
// overwrites the earlier name, and slots never named stay empty.
int load_script_list(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kScriptListFile, bytes) != 0) return -1;
  LeReader r(bytes.data(), bytes.size());
  r.skip(8);
  int32_t count = r.i32();
  // With 100 bytes remaining, at most 4 entries can fit, so a larger count is damage.
  if (!r.ok() || count < 0 || size_t(count) > r.remaining() / kListEntryFixedSize)
    return report_damaged(engine, kScriptListFile);

  std::vector<std::string> names;
  std::vector<ScriptImage> images;
  try {
    names.resize(size_t(count));
    images.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      int32_t number = r.i32();
      int32_t length = r.i32();
      // The length is checked against the remaining bytes before bytes() takes the name.
      if (!r.ok() || length < 0 || size_t(length) > r.remaining()) return report_damaged(engine, kScriptListFile);
      const uint8_t* name = r.bytes(size_t(length));
      r.skip(16);
      if (!r.ok()) return report_damaged(engine, kScriptListFile);
      if (number < 0 || number >= count) {
        report_error_unlocated(engine, kErrorScriptNumber, true);
        return -1;
      }
      names[size_t(number)].assign(reinterpret_cast<const char*>(name), size_t(length));
    }
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(engine);
  }
  // Names and images are published only after every entry has passed. A damaged list leaves the
  // previous set unchanged.
  ScriptSet& set = script_set(engine);
  set.script_names = std::move(names);
  set.images = std::move(images);
  set.list_loaded = true;
  return 0;
}

// Returns 1 when the image is loaded or already was, and 0 after a reported failure.
int load_script_image(Engine& engine, int script) {
  ScriptSet& set = script_set(engine);
  std::string name = script_image_file_name(script);
  if (script < 0 || size_t(script) >= set.images.size()) {
    // Not in the script list: there is no such file to read.
    report_error_unlocated(engine, kErrorMissingFile, true, {name});
    return 0;
  }
  ScriptImage& image = set.images[size_t(script)];
  if (image.loaded) return 1;

  FileImage file;
  if (load_file_image(engine, file, name, true, true) != 0) return 0;
  LeReader r(file.data.data(), file.data.size());
  r.skip(8);
  int32_t code_size = r.i32();
  int32_t expression_size = r.i32();
  // Header, code and expressions must fit in the file, and trailing bytes are allowed. For
  // example, code 100 and expressions 20 need at least 152 bytes.
  if (!r.ok() || code_size < 0 || expression_size < 0 ||
      kImageHeaderSize + size_t(code_size) + size_t(expression_size) > file.data.size()) {
    report_damaged(engine, name);
    return 0;
  }

  // The pointers are taken after the move, so they point into image.buffer itself.
  image.buffer = std::move(file.data);
  image.code_size = code_size;
  image.expression_size = expression_size;
  image.code = image.buffer.data() + kImageHeaderSize;
  image.expressions = image.code + code_size;
  std::array<uint8_t, 4> key{set.script_key[0], set.script_key[1], set.script_key[2], set.script_key[3]};
  if (key == std::array<uint8_t, 4>{}) key = script_key();
  // Each section is unscrambled on its own, so the expression area starts again at key[0]. The
  // header stays as stored.
  unscramble(image.buffer.data() + kImageHeaderSize, size_t(code_size), key);
  unscramble(image.buffer.data() + kImageHeaderSize + size_t(code_size), size_t(expression_size), key);
  image.loaded = true;
  // The first load gets 1, because 0 means none.
  image.generation = ++set.image_loads;

  // These run after loaded is set, so a call back into load_script_image for this script returns 1
  // at once.
  pre_resolve_labels(engine, script);
  apply_declarations(engine, script);
  return 1;
}

}  // namespace mv
