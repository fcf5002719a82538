#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

enum class VariableType : int8_t { undeclared = 0, integer = 1, real = 2, text = 3 };

// One numbered variable: 0 ... 999 are system values, 1000 up script variables. A plain
// variable is an array with no dimension and one element; elements are row-major.
struct VariableRecord {
  VariableType type = VariableType::undeclared;
  int8_t dimension_count = 0;
  int32_t dimensions[8] = {};
  int64_t element_count = 0;
  std::vector<int64_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
};

inline constexpr int64_t kMaxElements = 4000000;
inline constexpr size_t kMaxTextElement = 65534;
inline constexpr int kFirstScriptVariable = 1000;

// The initial value of a declaration; the field matching the type is used.
struct InitialValue {
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Applies the declarations of the declaration file: the global ones (script == -1) or those
// of one script. Returns 0 or -1 (reported).
int apply_declarations(Engine& engine, int script);

// Declares (or re-declares) a variable: 0, or -1 reported (108010 unknown number, 101110 a
// size below 1 or more than 8 dimensions, 101100 more than 4,000,000 elements).
int declare_variable(Engine& engine, int number, VariableType type, int dimension_count, const int64_t* sizes,
                     const InitialValue& value);

// True when the number has a record (0 ... V).
bool variable_exists(const Engine& engine, int64_t number);
inline bool variable_exists(const std::vector<VariableRecord>& table, int64_t number) {
  return number >= 0 && uint64_t(number) < table.size();
}
VariableRecord* variable_record(Engine& engine, int64_t number);

// Reads of one element; system values are computed. Outside the variable: 0, 0.0, null.
int64_t read_integer_element(Engine& engine, int number, int64_t element);
double read_real_element(Engine& engine, int number, int64_t element);
const std::string* read_text_element(Engine& engine, int number, int64_t element);

// Stores; an element outside the variable is ignored. A text store into a variable that is
// not a text reports 101140 and returns -1.
void store_integer_element(Engine& engine, int number, int64_t element, int64_t value);
void store_real_element(Engine& engine, int number, int64_t element, double value);
int store_text_element(Engine& engine, int number, int64_t element, std::string_view text);
// Clears an element by the variable's type: 0, 0.0 or the empty text (outside: nothing).
void clear_variable_element(Engine& engine, int number, int64_t element);
// A number result of a command: 0, -1 outside the variable (ignored), -1 reported (101140)
// for a text or undeclared variable.
int store_number_result(Engine& engine, int number, int64_t element, int64_t value);

}  // namespace mv
