#pragma once
// Writes every file of a compiled script set from in-memory descriptions: the inverse of the
// engine's loaders. Tests build fixtures with it; the assembler writes games with it. The
// writer does not validate: a test may describe a broken file on purpose (a wrong version, a
// script number out of range, a count that disagrees with the records).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mv::mbn {

using Bytes = std::vector<uint8_t>;

// ---- Command table (mvbin\mvc.mbn) ----
struct ArgumentDesc {
  std::string name;
  uint8_t evaluation_class = 0;
  uint8_t range_class = 0;
};
struct CommandDesc {
  std::string name;
  std::vector<ArgumentDesc> arguments;
};
struct CommandTableDesc {
  std::vector<CommandDesc> commands;       // command number = index
  std::vector<std::string> errno_texts;    // written as 37 texts; missing ones are empty
  std::array<uint8_t, 256> key_names{};    // KeyNameTable
};
Bytes write_command_table(const CommandTableDesc& desc);

// ---- Script set header (mvbin\mvt.mbn) ----
struct HeaderDesc {
  uint32_t version = 289;
  int32_t highest_variable = 999;  // V
  int32_t project_value = 0;
};
Bytes write_script_header(const HeaderDesc& desc);

// ---- Script list (mvbin\mvt_list.mbn) ----
struct ScriptListEntry {
  int32_t number = 0;
  std::string file_name;  // CP932, shown in error reports
};
Bytes write_script_list(const std::vector<ScriptListEntry>& scripts);

// ---- Instructions and expressions ----
// One 12-byte argument record.
struct ArgumentRecord {
  uint8_t id = 0;
  uint8_t unused = 0;
  uint8_t expression_type = 1;  // 1 ... 4; for label arguments bytes 2-3 may hold a label index
  uint8_t op = 0;               // assignment operator 0 ... 8
  uint32_t length = 0;          // expression length, or a code position for some flow records
  uint32_t offset = 0;          // offset in the expression area
};

// Postfix expression tokens: operator byte, uint16 operand length, operand.
class ExpressionBuilder {
 public:
  ExpressionBuilder& integer(int64_t v);  // B, W, I or L: the smallest width that holds v
  ExpressionBuilder& real(double v);      // F
  // M: a text literal; the delimiter is chosen so that it does not occur in the text, and
  // backslashes, line feeds and tabs are escaped so the literal reads back as `text`.
  ExpressionBuilder& text(const std::string& text);
  // H: a variable's value; prefix '`' converts text to number, '#' number to text, 0 none.
  ExpressionBuilder& variable(uint16_t number, uint8_t prefix = 0);
  ExpressionBuilder& array_open(uint16_t number, uint8_t prefix = 0);  // V
  ExpressionBuilder& reference(uint16_t number, uint8_t prefix = 0);   // v
  ExpressionBuilder& op(char code);  // any operand-less operator: ) , R + - * / % = ! > < Z S & | A O ^ s i
  ExpressionBuilder& raw(char code, const Bytes& operand);  // any token, for malformed fixtures
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Builds the code section and the expression area of one script.
class CodeBuilder {
 public:
  // Appends an expression to the expression area; returns its offset.
  uint32_t add_expression(const Bytes& expression);
  // An argument record for an expression, appending the expression.
  ArgumentRecord argument(uint8_t id, const Bytes& expression, uint8_t expression_type = 1, uint8_t op = 0);
  // Appends an instruction; returns its code position.
  uint32_t instruction(uint8_t opcode, uint32_t line, const std::vector<ArgumentRecord>& arguments);
  // Opcode 56 carries a 4-byte operand instead of argument records (10 bytes).
  uint32_t message_instruction(uint32_t line, uint32_t operand);
  // Current end of the code section (the position of the next instruction).
  uint32_t position() const { return uint32_t(code_.size()); }
  // Overwrites bytes 4-7 of argument record `index` of the instruction at `position`
  // (flow-control records hold code positions there, known only later).
  void patch_argument_length(uint32_t position, int index, uint32_t value);
  Bytes& code() { return code_; }
  Bytes& expressions() { return expressions_; }
  const Bytes& code() const { return code_; }
  const Bytes& expressions() const { return expressions_; }

 private:
  Bytes code_;
  Bytes expressions_;
};

// ---- Script image (mvbin\mvtNNNNN.mbn) ----
// Sections are given in plain form and scrambled with the script key while writing.
Bytes write_script_image(const Bytes& code, const Bytes& expressions);
Bytes write_script_image(const Bytes& code, const Bytes& expressions, const std::array<uint8_t, 4>& key);

// ---- Label table (mvbin\mvl.mbn) ----
struct LabelDesc {
  std::string name;
  uint32_t code_position = 0;
  uint16_t script = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
  std::optional<uint32_t> crc;  // defaults to the CRC-32 of the name (tests force collisions)
};
// Orders the records by the top byte of their CRC (stable) and fills the bucket table.
Bytes write_label_table(const std::vector<LabelDesc>& labels);
// The order in which write_label_table stores the labels (label indexes refer to it).
std::vector<LabelDesc> label_table_order(const std::vector<LabelDesc>& labels);

// ---- Variable declarations (mvbin\mvv.mbn) ----
struct DeclarationDesc {
  uint8_t kind = 1;  // 1 global, 2 per script
  uint16_t script = 0;
  uint16_t variable = 0;
  uint8_t type = 1;  // 1 integer, 2 real, 3 text
  std::vector<uint32_t> sizes;
  int64_t integer_value = 0;
  double real_value = 0;
  Bytes text_expression;  // type 3: a text expression
};
Bytes write_declarations(const std::vector<DeclarationDesc>& declarations);

// ---- Error texts (mvbin\mve.mbn) ----
struct ErrorTextDesc {
  uint32_t number = 0;
  std::string text;  // CP932
};
Bytes write_error_texts(const std::vector<ErrorTextDesc>& texts);

// ---- Start-up configuration (mvbin\mvcfg.mbn) ----
struct ConfigDesc {
  int32_t width = 640;
  int32_t height = 480;
  std::array<uint8_t, 8> image_search_order{2, 1, 3, 4, 0, 0, 0, 0};
  std::array<uint8_t, 4> sound_search_order{7, 6, 0, 0};
  int32_t frame_thread_mode = 0;
  int32_t debug_mode = 0;
  int32_t sound_enabled = 1;
  int32_t resizable_frame = 0;
  int32_t window_frame = 1;
  std::string title = "game";  // CP932
};
Bytes write_config(const ConfigDesc& desc);

// ---- A whole set ----
struct ScriptSetDesc {
  CommandTableDesc commands;
  HeaderDesc header;
  std::vector<ScriptListEntry> scripts;
  std::map<int, std::pair<Bytes, Bytes>> images;  // script number -> (code, expressions)
  std::vector<LabelDesc> labels;
  std::vector<DeclarationDesc> declarations;
  std::vector<ErrorTextDesc> error_texts;
  ConfigDesc config;
};
// File name ("mvbin\\mvt.mbn", "mvbin\\mvt00003.mbn", ...) -> file bytes.
std::map<std::string, Bytes> write_script_set(const ScriptSetDesc& desc);

// "mvbin\\mvt%05d.mbn"
std::string script_image_name(int script);

}  // namespace mv::mbn
