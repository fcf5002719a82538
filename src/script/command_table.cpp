// The command table (mvbin\mvc.mbn): names and attribute bytes of every command's arguments,
// the C runtime error texts and the key name table.
#include <algorithm>
#include <new>

#include "common/le_reader.h"
#include "host/engine_records.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"

namespace mv {
namespace {

constexpr size_t kErrnoTexts = 37;
constexpr size_t kKeyNames = 256;
// Smallest command record: an empty name (its NUL) and an argument count.
constexpr size_t kMinCommandRecord = 2;
// Smallest argument record: an empty name and the two attribute bytes.
constexpr size_t kMinArgumentRecord = 3;

}  // namespace

int load_command_table(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kCommandTableFile, bytes) != 0) return -1;
  ScriptSet& set = script_set(engine);

  LeReader r(bytes.data(), bytes.size());
  r.skip(8);
  int32_t count = r.i32();
  r.skip(4);
  // The count is not trusted: each record needs at least two bytes, and the tail follows.
  if (!r.ok() || count < 0 || size_t(count) > (r.remaining() - std::min(r.remaining(), kErrnoTexts + kKeyNames)) / kMinCommandRecord)
    return report_damaged(engine, kCommandTableFile);

  std::vector<CommandInfo> commands;
  std::vector<std::string> errno_texts;
  try {
    commands.resize(size_t(count));
    for (CommandInfo& command : commands) {
      command.name = std::string(r.cstring());
      uint8_t arguments = r.u8();
      if (!r.ok() || size_t(arguments) * kMinArgumentRecord > r.remaining()) {
        r.fail();
        break;
      }
      command.argument_names.reserve(arguments);
      for (int a = 0; a < arguments && r.ok(); ++a) {
        command.argument_names.emplace_back(r.cstring());
        command.evaluation_classes.push_back(r.u8());
        command.range_classes.push_back(r.u8());
      }
    }
    for (size_t i = 0; i < kErrnoTexts && r.ok(); ++i) errno_texts.emplace_back(r.cstring());
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(engine);
  }
  const uint8_t* keys = r.bytes(kKeyNames);
  if (!r.ok()) return report_damaged(engine, kCommandTableFile);

  set.commands = std::move(commands);
  set.errno_texts = std::move(errno_texts);
  std::copy(keys, keys + kKeyNames, set.key_names);
  set.commands_loaded = true;
  return 0;
}

std::string_view command_name(const Engine& engine, int command) {
  const auto& commands = script_set(engine).commands;
  return command >= 0 && size_t(command) < commands.size() ? std::string_view(commands[size_t(command)].name) : "";
}

std::string_view current_command_name(const Engine& engine) {
  return command_name(engine, current_opcode(engine));
}

std::string_view argument_name(const Engine& engine, int command, int argument) {
  const auto& commands = script_set(engine).commands;
  if (command < 0 || size_t(command) >= commands.size()) return "";
  const auto& names = commands[size_t(command)].argument_names;
  return argument >= 0 && size_t(argument) < names.size() ? std::string_view(names[size_t(argument)]) : "";
}

}  // namespace mv
