#pragma once
// Helpers for the assembler tests: assemble in memory and read the code back as records.
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "mbnwriter/mbn_writer.h"

namespace mv::asmtool::test {

struct Rec {
  int id, type, op;
  uint32_t length;  // expression length, or the code position of a flow record
  std::string tokens;  // the expression as raw tokens ("" for flow records)
};
struct Ins {
  int opcode;
  uint32_t position;
  uint32_t line;
  std::vector<Rec> records;
};

// Assembles `script` as script 0 of a one-script project (more scripts: `extra`).
AssembleResult assemble_script(const std::string& script, const std::vector<std::string>& extra = {});
// The instructions of script `number` of an assembled set.
std::vector<Ins> decode_script(const std::map<std::string, mbn::Bytes>& files, int number);
// Tokens as format_raw_tokens writes them, but text literals as M'text' whatever their delimiter.
std::string token_text(const mbn::Bytes& expression);
// Compact form "op(id:type:op:len:tokens ...)" per instruction, for table comparisons.
std::string describe(const std::vector<Ins>& code);

}  // namespace mv::asmtool::test
