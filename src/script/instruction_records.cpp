/*
 * Reads the argument records of the current instruction. Each record is 12 bytes: byte 2 holds the
 * expression type, bytes 4-7 a length or a code position, and bytes 8-11 an offset into the
 * expression area. record_expression checks that the offset and length lie inside the current
 * context's image, and that the type is 1 to 4 when a number is wanted. A damaged record is
 * reported before anything is evaluated. Each evaluate_record_* then picks real or integer
 * arithmetic by type and succeeds only if the evaluator neither failed nor stopped the engine.
 */
#include "script/instruction_records.h"

#include "common/le_reader.h"
#include "host/engine.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"

namespace mv {

namespace {

// The record's expression inside the current image's expression area; null after a report.
const uint8_t* record_expression(Engine& engine, const uint8_t* record, size_t& length, bool need_type) {
  const ScriptContext& ctx = *engine.current_context;
  const ScriptImage* image = ctx.script < engine.scripts->images.size() ? &engine.scripts->images[ctx.script] : nullptr;
  uint32_t offset = load_u32(record + 8), n = load_u32(record + 4);
  uint32_t area = image ? uint32_t(image->expression_size) : 0;
  // Comparing n with area - offset avoids the wrap of offset + n: with area 100 and offset 90, n
  // 20 exceeds 10 and is rejected.
  bool inside = image && image->expressions && offset <= area && n <= area - offset;
  // Text evaluation passes need_type false, so any type byte is accepted there.
  if (!inside || (need_type && (record[2] < 1 || record[2] > 4))) {
    report_error(engine, kMalformedInstruction, true, {ErrorValue(int32_t(engine.interpreter.opcode))});
    return nullptr;
  }
  length = n;
  return image->expressions + offset;
}

// Types 2 and 4 use real arithmetic, types 1 and 3 integer arithmetic.
bool real_arithmetic(const uint8_t* record) { return record[2] == 2 || record[2] == 4; }

bool evaluated(const Engine& engine) { return !engine.expression.failed && !engine.stop; }

}  // namespace

const uint8_t* instruction_record(const Engine& engine, int k) {
  if (k < 0 || k >= engine.interpreter.argument_count || !engine.interpreter.instruction) return nullptr;
  // The instruction header takes 6 bytes, so record 2 starts at byte 30.
  return engine.interpreter.instruction + 6 + 12 * k;
}

uint32_t record_target(const Engine& engine, int k) {
  const uint8_t* r = instruction_record(engine, k);
  return r ? load_u32(r + 4) : 0;
}

bool evaluate_record_number(Engine& engine, const uint8_t* record, int64_t& value) {
  size_t n = 0;
  const uint8_t* expr = record_expression(engine, record, n, true);
  if (!expr) return false;
  // A real-typed record yields its real value truncated to an integer.
  value = real_arithmetic(record) ? evaluate_real_truncated(engine, expr, n) : evaluate_integer(engine, expr, n);
  return evaluated(engine);
}

bool evaluate_record_real(Engine& engine, const uint8_t* record, double& value) {
  size_t n = 0;
  const uint8_t* expr = record_expression(engine, record, n, true);
  if (!expr) return false;
  value = real_arithmetic(record) ? evaluate_real(engine, expr, n) : evaluate_integer_as_real(engine, expr, n);
  return evaluated(engine);
}

bool evaluate_record_text(Engine& engine, const uint8_t* record, std::string& text, size_t limit, bool by_type) {
  size_t n = 0;
  const uint8_t* expr = record_expression(engine, record, n, false);
  if (!expr) return false;
  text.clear();
  if (by_type && record[2] == 4)
    evaluate_text_real(engine, text, expr, n);
  else
    evaluate_text(engine, text, expr, n);
  // Cutting on a character boundary keeps a multi-byte character from being split at the limit.
  text.resize(cut_on_char_boundary(text, limit));
  return evaluated(engine);
}

void skip_instruction_records(Engine& engine) {
  // run_context has already moved position past the 6-byte header, so this lands on the next
  // instruction.
  engine.current_context->position += uint32_t(12 * engine.interpreter.argument_count);
}

}  // namespace mv
