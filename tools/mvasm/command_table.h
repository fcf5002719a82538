#pragma once
// The standard command table of this engine, its default error texts, C runtime texts, key
// name table and system value declarations: everything a compiled set carries besides the
// game's own scripts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mbnwriter/mbn_writer.h"

namespace mv::asmtool {

// How the assembler encodes an argument; the evaluation class written to the table follows.
enum class ArgKind : uint8_t {
  Number,       // class 0: integer value
  Text,         // class 1: text value
  Expression,   // class 2: deferred, evaluated by the handler (reals, any number)
  Destination,  // class 0: a variable element that receives a result
  Declared,     // class 2: a variable the handler declares or assigns itself
  Label,        // class 2: a label name as a text expression
  CallLabel,    // class 1: the label of a call (the engine reads the evaluated text)
  Position,     // class 3: a code position written into the record's length field
  RawText,      // class 3: the record's bytes are the literal text itself
};

struct ArgInfo {
  std::string name;
  ArgKind kind = ArgKind::Number;
  uint8_t range_class = 0;
  uint8_t evaluation_class() const;
};

struct CommandInfo {
  int number = 0;
  std::string name;
  std::vector<ArgInfo> arguments;  // index = argument id
  bool placeholder = false;        // an opcode without a command
  int find_argument(const std::string& name) const;  // id or -1
};

// All 91 commands, index = command number.
const std::vector<CommandInfo>& standard_commands();
const CommandInfo* find_command(const std::string& name);

// Command numbers the lowering of structured statements uses.
namespace op {
inline constexpr uint8_t kBlockElseIf = 7, kEndEngine = 8, kDeclareReal = 16, kJumpLabel = 24, kCallLabel = 25,
                         kBlockBegin = 26, kBlockExit = 27, kBlockBreak = 28, kBlockContinue = 29,
                         kBlockEnd = 30, kDeclareInteger = 32, kAssign = 35, kLoopBegin = 37, kLoopBreak = 38,
                         kLoopContinue = 39, kLoopEnd = 40, kReturnCall = 54, kEndMessageBlock = 56,
                         kDeclareText = 68, kAppendMessageText = 84;
}

mbn::CommandTableDesc standard_command_table();
std::vector<std::string> standard_errno_texts();
std::array<uint8_t, 256> standard_key_names();
// Key names of the KeyNameTable entries (index j), for the KEY_ system value names.
const std::vector<std::string>& standard_key_name_list();
std::vector<mbn::ErrorTextDesc> standard_error_texts();  // CP932

// Type of system value n (1 integer, 2 real, 3 text) and its dimensions.
struct SystemValue {
  uint8_t type = 1;
  std::vector<uint32_t> sizes;
};
SystemValue system_value(int number);
std::vector<mbn::DeclarationDesc> standard_system_declarations();

}  // namespace mv::asmtool
