// Feeds arbitrary bytes to the compiled script set loaders: first as each file in turn (the
// other files valid), then split at "MVFZ" markers into all the files at once. Every loaded
// error text is also formatted by the reporter.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/engine.h"
#include "mbnwriter/mbn_writer.h"
#include "script/compiled_set.h"
#include "script/errors.h"

namespace {

using mv::mbn::Bytes;

// The order of the names sets which marker-separated piece of the input replaces which file in the
// split pass.
const char* const kFiles[] = {
    "mvbin\\mve.mbn", "mvbin\\mvc.mbn", "mvbin\\mvt.mbn",   "mvbin\\mvt_list.mbn",
    "mvbin\\mvv.mbn", "mvbin\\mvl.mbn", "mvbin\\mvcfg.mbn", "mvbin\\mvt00000.mbn",
};

// Builds a small consistent script set once: two commands, two scripts sharing one code image, two
// labels, two declarations and one error text. Each test case copies it and swaps out one or more
// files.
const std::map<std::string, Bytes>& valid_files() {
  static const std::map<std::string, Bytes> files = [] {
    using namespace mv::mbn;
    ScriptSetDesc d;
    d.commands.commands = {{"draw", {{"name", 1, 0}, {"x", 0, 3}}}, {"wait", {}}};
    d.scripts = {{0, "main.txt"}, {1, "sub.txt"}};
    CodeBuilder code;
    code.instruction(24, 1, {code.argument(0, ExpressionBuilder().text("START").bytes())});
    code.message_instruction(2, 7);
    d.images[0] = {code.code(), code.expressions()};
    d.images[1] = {code.code(), code.expressions()};
    d.labels = {{"START", 0, 0, 0, 0, {}}, {"SUB", 6, 1, 0, 0, {}}};
    d.declarations = {{1, 0, 1000, 1, {2, 3}, 5, 0, {}}, {2, 1, 999, 3, {}, 0, 0, ExpressionBuilder().text("a").bytes()}};
    d.header.highest_variable = 1010;
    d.error_texts = {{500000, "value %d text %s"}};
    return write_script_set(d);
  }();
  return files;
}

// Each call builds a fresh engine over an in-memory file system holding the given files. It then
// calls every loader and lookup, ignoring their results.
void run(const std::map<std::string, Bytes>& files) {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs(false);
  mv::MemoryFileSystem fs;
  mv::HeadlessDisplay display;
  mv::Engine engine({&clock, &dialogs, &fs, &display});
  for (const auto& [name, bytes] : files) fs.add_file(name, bytes);

  mv::load_error_texts(engine);
  mv::load_command_table(engine);
  mv::load_script_header(engine);
  mv::load_script_list(engine);
  mv::load_declarations(engine);
  mv::load_label_table(engine);
  mv::load_startup_config(engine);
  // Script numbers -1 and 2 lie outside the two images the valid set defines, so the range checks
  // are exercised too.
  for (int s = -1; s < 3; ++s) mv::load_script_image(engine, s);
  mv::find_label(engine, "START");
  mv::find_label(engine, "SUB");
  mv::command_name(engine, 1);
  mv::argument_name(engine, 0, 1);
  for (uint32_t number : engine.scripts->error_numbers) {
    // The flag is cleared before each report so that every loaded error number is formatted from
    // the same starting state.
    engine.error_report->dialog_shown = false;
    mv::report_error_unlocated(engine, number, true, {"file%s.txt", 42, "x", -1});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& valid = valid_files();
  // The input as each file in turn.
  for (const char* name : kFiles) {
    std::map<std::string, Bytes> files = valid;
    files[name] = Bytes(data, data + size);
    run(files);
  }
  // The input cut into all the files at once.
  std::map<std::string, Bytes> files = valid;
  size_t start = 0, file = 0;
  // Each "MVFZ" marker ends one file; the next file starts after the marker's four bytes, and i +=
  // 3 plus the loop's ++i skips the marker. For example, "abMVFZcd" gives the first file "ab" and
  // the second "cd", and the remaining files stay valid. Once all eight files are assigned, any
  // remaining bytes are ignored.
  for (size_t i = 0; file < sizeof kFiles / sizeof kFiles[0]; ++i) {
    bool end = i >= size;
    if (end || (i + 4 <= size && std::memcmp(data + i, "MVFZ", 4) == 0)) {
      files[kFiles[file++]] = Bytes(data + start, data + i);
      if (end) break;
      start = i + 4;
      i += 3;
    }
  }
  run(files);
  return 0;
}
