#pragma once
#include <cstdint>
#include <string>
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

// Applies the declarations of the declaration file: the global ones (script == -1) or those
// of one script. Returns 0 or -1 (reported).
int apply_declarations(Engine& engine, int script);

}  // namespace mv
