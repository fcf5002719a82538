#pragma once
// The disassembler: any compiled set back to a listing that the assembler accepts. For a set
// the assembler wrote, assembling the listing gives the same bytes.
#include <map>
#include <optional>
#include <string>

#include "mbnwriter/mbn_writer.h"

namespace mv::asmtool {

struct DisassembleResult {
  bool ok = false;
  std::string listing;  // UTF-8
  std::string error;
};

// `files` maps "mvbin\\mvc.mbn" ... to their bytes. Damaged files give an error, never a crash.
DisassembleResult disassemble(const std::map<std::string, mbn::Bytes>& files);

// The text of a literal token's operand (delimiter, characters, delimiter), read the way the
// engine reads it; nullopt when the operand is not one whole literal.
std::optional<std::string> decode_text_literal(const uint8_t* operand, size_t size);

// Infix text for a postfix expression, or "" when it has no infix form.
std::string decompile_expression(const mbn::Bytes& expression);

}  // namespace mv::asmtool
