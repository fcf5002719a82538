#pragma once
// Rules of the script language shared by the assembler and the disassembler, so that what the
// disassembler prints is exactly what the assembler accepts.
#include <string>

#include "command_table.h"
#include "expression_compiler.h"

namespace mv::asmtool {

bool is_reserved_word(const std::string& word);

// "=" 0, "+=" 1, "-=" 2, "*=" 3, "/=" 4, "%=" 5, "&=" 6, "|=" 7, "^=" 8; -1 for anything else.
int assignment_operator(const std::string& text);
const char* assignment_operator_text(int op);  // nullptr above 8

// System values with names (pi, loop_count, arg_int, key.A, press.A ...); -1 when unknown.
int named_system_value(const std::string& name);
VarInfo system_var_info(int number);

// Throw AsmError when the types do not fit.
void check_assignment(const CompiledExpression& target, int op, const CompiledExpression& value);
void check_argument(const CommandInfo& command, const ArgInfo& arg, const CompiledExpression& value);

}  // namespace mv::asmtool
