#pragma once
// Decoded forms of the instructions that dominate tight script loops: integer assignment to a
// plain variable, the commands of conditional blocks (head, else-if, exit, end), break/continue
// with a literal level count and the end of a counted loop. The first time an instruction runs, its records and expressions are checked and
// decoded once; afterwards the interpreter runs the form instead of the command handler, with
// the same effects (context, stacks, variables, argument slots and evaluator state). Anything
// a form does not cover, or finds changed at run time (a variable's type, a re-registered
// handler, the evaluator's mode), goes to the handler itself.
#include <cstdint>
#include <climits>
#include <deque>
#include <vector>

#include "script/expression_cache.h"
#include "script/interpreter.h"
#include "script/script_image.h"

namespace mv {

class Engine;

enum class FormKind : uint8_t { assign_integer, block_begin, else_if, block_exit, block_end, leave_blocks, loop_end };

// A literal or a plain integer script variable (element 0).
struct IntOperand {
  bool is_variable = false;
  uint32_t record_offset = 0;  // of the variable's record in the variable table, in bytes
  int64_t literal = 0;
};

// An integer expression of at most two operators over literals and variables, evaluated
// directly: a, a op b, (a op b) op c or a op (b op c). Other simple lists keep their tokens.
struct IntExpression {
  // 0: the tokens run; 1: a; 2 ... 10: a op b; 11 ... 91: (a op b) op c; 92 ... 172:
  // a op (b op c), the operators counted from '+' in the decoder's order (inner one first).
  uint8_t shape = 0;
  IntOperand a, b, c;
  int32_t last_variable = -1;  // the last variable the tokens read (-1 none)
  std::vector<DecodedToken> list;  // the simple list, for every other case
  int32_t offset = 0;  // of the expression in the expression area
  int32_t length = 0;
};

struct FormFetch;
struct InstructionForm;
// Runs a form as its command would: the command's result, with `next` the position the
// context goes on at. Each form kind and expression shape has its own routine.
using FormRoutine = int (*)(const FormFetch& fetch, const InstructionForm& form, uint32_t& next);

struct InstructionForm {
  FormKind kind = FormKind::assign_integer;
  FormRoutine routine = nullptr;
  uint8_t opcode = 0;
  uint8_t argument_count = 0;
  uint8_t assign_operator = 0;
  bool target_is_reference = false;
  uint16_t variable = 0;     // assignment target
  uint32_t target_offset = 0;  // of its record in the variable table, in bytes
  uint32_t line = 0;
  uint32_t next = 0;         // the position after the records
  uint32_t next_branch = 0;  // block head, else-if: record 1's target (0 none)
  uint32_t block_end = 0;    // block head: record 2's target
  int64_t levels = 0;        // break/continue: argument 0
  CommandHandler handler = nullptr;  // the command the form stands for
  IntExpression value;  // the assigned value, the condition or the level count
  // The forms met after this one, remembered so that the next form is one load away: the one
  // at `next`, and the last one reached by a jump.
  InstructionForm* after = nullptr;
  uint32_t jumped_to = UINT32_MAX;
  InstructionForm* after_jump = nullptr;
};

// The forms of one script image, by half position (instructions start at even positions):
// null not decoded yet, else the form or the image's no-form marker. Valid for one load of
// the image. Forms never move once made (a handler that runs scripts itself may decode more
// while one is in hand).
struct ImageForms {
  uint64_t generation = 0;
  const uint8_t* code = nullptr;
  uint32_t handler_changes = 0;  // the handler table the forms were made for
  std::vector<InstructionForm*> slots;
  std::deque<InstructionForm> forms;
  InstructionForm none;  // the marker of instructions without a form
};

// Readies the table for the image's current load and the current handler table (a new load
// or another handler starts afresh).
void reset_forms(ImageForms& forms, const ScriptImage& image, uint32_t handler_changes);
inline void prepare_forms(ImageForms& forms, const ScriptImage& image, uint32_t handler_changes) {
  if (forms.generation != image.generation || forms.code != image.code || forms.handler_changes != handler_changes)
    reset_forms(forms, image, handler_changes);
}

// What run_forms returns when the instruction at the context's position has no form to run.
inline constexpr int kNoFormHere = 2;

// Runs instructions by their forms from the context's position, as long as each has one:
// returns kNoFormHere at the first that has none (for the fetch to run it), else the result of
// the last command run: non-zero ends the context's turn; 0 comes back after one form when
// `single`, or after a command that ran in a form's place.
int run_forms(Engine& engine, ScriptContext& ctx, ImageForms& forms, const ScriptImage& image, bool single);

}  // namespace mv
