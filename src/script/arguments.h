#pragma once
// Decoded command arguments: each 12-byte argument record of the current instruction is
// evaluated as the command table prescribes and range-checked into a slot; handlers look
// their arguments up by id.
#include <cstdint>
#include <string>

namespace mv {

class Engine;

inline constexpr int kArgumentIds = 96;  // ids 0 ... 95, slots 1 ... 95

struct ArgumentSlot {
  int32_t id = 0;
  int32_t expression_type = 0;
  int32_t op = 0;
  int32_t length = 0;  // expression length, or the record's bytes 4-7
  int32_t offset = 0;
  int64_t value = 0;
  std::string text;
  const uint8_t* expression = nullptr;
  int32_t variable = 0;
  int32_t element = 0;
  int8_t is_reference = 0;
};

struct ArgumentSlots {
  uint8_t presence[kArgumentIds] = {};  // 0 absent, else the slot number
  bool none_present = true;             // every presence entry is 0 (saves clearing them again)
  ArgumentSlot slots[kArgumentIds];

  // The slot of argument `id`, or null when the instruction does not give it.
  const ArgumentSlot* find(int id) const {
    return id >= 0 && id < kArgumentIds && presence[id] ? &slots[presence[id]] : nullptr;
  }
  bool has(int id) const { return find(id) != nullptr; }
  int64_t value_or(int id, int64_t fallback) const {
    const ArgumentSlot* s = find(id);
    return s ? s->value : fallback;
  }
};

// Evaluation classes of the command table.
enum EvaluationClass : uint8_t { kEvalNumber = 0, kEvalText = 1, kEvalDeferred = 2 };

// Decodes the current instruction's records: 0 success (the context's position is past the
// records), -1 failure (reported; the position is left at the first record).
int decode_arguments(Engine& engine);
// The same, but texts always evaluate with integer arithmetic whatever their expression type
// says (the call command's label argument may carry a label index in bytes 2-3).
int decode_call_arguments(Engine& engine);
// Moves the position past the records without evaluating them.
void skip_arguments(Engine& engine);

// The evaluation and range classes the command table gives argument `id` of a command; an id
// the table does not declare has neither (raw, any value).
void argument_classes(const Engine& engine, int opcode, int id, uint8_t& eval, uint8_t& range);

// The range check of a class on a value: 0 accepted, else the error number it reports.
uint32_t check_range_class(const Engine& engine, int range_class, int64_t v, int64_t* min, int64_t* max);

// An object's name from its arguments: the text of `text_id`, then "." and the number of
// `number_id` when that argument is present (the name-number form of the object commands).
std::string object_name(const ArgumentSlots& a, int text_id, int number_id);

// Evaluates a deferred argument as a double with the arithmetic its expression type selects.
double evaluate_slot_real(Engine& engine, const ArgumentSlot& slot);

}  // namespace mv
