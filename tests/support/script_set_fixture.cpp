/*
 * Builds a small compiled script set description with two scripts, three commands, two labels, two
 * declarations and two error texts, and copies written files into a memory file system.
 */
#include "support/script_set_fixture.h"

namespace mv::test {

mbn::ScriptSetDesc small_script_set() {
  mbn::ScriptSetDesc d;
  d.commands.commands = {
      {"draw", {{"name", 1, 0}, {"x", 0, 0}, {"y", 0, 0}}},
      {"wait", {{"frames", 0, 1}}},
      {"jump", {{"label", 1, 0}}},
  };
  d.commands.errno_texts = {"No error", "Operation not permitted"};
  // The key name table is filled in reverse, so index i holds 255 - i and every entry is distinct.
  for (int i = 0; i < 256; ++i) d.commands.key_names[size_t(i)] = uint8_t(255 - i);
  d.header.highest_variable = 1010;
  d.header.project_value = 77;
  d.scripts = {{0, "main.txt"}, {1, "sub.txt"}};

  mbn::CodeBuilder main;
  // The main script passes literal 5 to one instruction and the text SUB to a later one, matching
  // the SUB label.
  main.instruction(1, 3, {main.argument(0, mbn::ExpressionBuilder().integer(5).bytes())});
  main.message_instruction(4, 0x1234);
  main.instruction(2, 5, {main.argument(0, mbn::ExpressionBuilder().text("SUB").bytes())});
  d.images[0] = {main.code(), main.expressions()};
  mbn::CodeBuilder sub;
  sub.instruction(1, 1, {sub.argument(0, mbn::ExpressionBuilder().integer(1).bytes())});
  d.images[1] = {sub.code(), sub.expressions()};

  d.labels = {{"SYSTEM_START", 0, 0, 0, 0, {}}, {"SUB", 0, 1, 1, 2, {}}};
  d.declarations = {
      {1, 0, 1000, 1, {}, 42, 0, {}},
      {2, 1, 1001, 3, {4}, 0, 0, mbn::ExpressionBuilder().text("x").bytes()},
  };
  d.error_texts = {{500000, "first %d"}, {500001, "second %s"}};
  d.config.title = "test game";
  return d;
}

void install(MemoryFileSystem& fs, const std::map<std::string, mbn::Bytes>& files) {
  // Each map entry becomes one file under its own name.
  for (const auto& [name, bytes] : files) fs.add_file(name, bytes);
}

}  // namespace mv::test
