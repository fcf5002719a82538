#pragma once
// Shared by the loaders of the compiled script set.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error_report.h"

namespace mv {

class Engine;

inline constexpr uint32_t kErrorDamagedFile = kErrorCannotRead;
inline constexpr uint32_t kErrorMissingFile = kErrorNotFound;

// Reads a compiled file whole into `bytes`; 0, or -1 after a report.
int read_compiled_file(Engine& engine, std::string_view name, std::vector<uint8_t>& bytes);

// The file is cut short or its counts and offsets do not fit it: 104010 with its name, stops.
int report_damaged(Engine& engine, std::string_view name);
// A table could not be allocated: 100010, stops.
int report_out_of_memory(Engine& engine);

}  // namespace mv
