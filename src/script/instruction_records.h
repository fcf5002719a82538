#pragma once
// Access to the argument records of the current instruction for the commands that read them
// directly (flow control, declarations, assignment) instead of decoding them into slots.
// Record k is the k-th record of the instruction in code order; the fetch has already made
// sure that every record of the instruction lies inside the code section.
#include <cstddef>
#include <cstdint>
#include <string>

namespace mv {

class Engine;

// Reported when a record points outside the expression area or carries an unknown
// expression type: the script image is damaged.
inline constexpr uint32_t kMalformedInstruction = 900050;

// Record k of the current instruction; null when the instruction has fewer records.
const uint8_t* instruction_record(const Engine& engine, int k);
// Bytes 4-7 of record k read as a code position; 0 when the record is missing.
uint32_t record_target(const Engine& engine, int k);

// Evaluations of a record's expression by its expression type. Each returns false after a
// reported failure (a damaged record or an evaluator error); the value is then not to be used.
bool evaluate_record_number(Engine& engine, const uint8_t* record, int64_t& value);
bool evaluate_record_real(Engine& engine, const uint8_t* record, double& value);
// Text cut to `limit` bytes on a character boundary (the commands evaluate into fixed work
// buffers). Integer arithmetic inside unless `by_type` is set and the type asks for reals.
bool evaluate_record_text(Engine& engine, const uint8_t* record, std::string& text, size_t limit,
                          bool by_type = false);

// Moves the current context past every record of the instruction.
void skip_instruction_records(Engine& engine);

}  // namespace mv
