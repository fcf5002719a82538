#pragma once
// The script engine's side of error reporting: the reporter's memory, the report limit and
// the texts. Subsystems report through common/error_report.h, which this includes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_report.h"

namespace mv {

class Engine;

// Reports are capped at this many bytes (on a character boundary), the licence notice excepted.
inline constexpr size_t kErrorReportLimit = 1024;

// What the reporter remembers between reports.
struct ErrorReportState {
  // Script file and line of the last located report; the error dialog's edit button opens
  // them. `has_file` is false (and `line` 1) after an unlocated report.
  bool has_file = false;
  std::string file;
  int32_t line = 1;
  // One dialog per run: later reports still stop and set the file and line, but show nothing.
  bool dialog_shown = false;
  // Numbers of the reports made so far (the first kReportHistory), shown or not: headless
  // runs and tests tell from them what went wrong after the one dialog.
  static constexpr size_t kReportHistory = 64;
  std::vector<uint32_t> numbers;
};

// The text for an error number: built-in texts win over the error text file.
std::string_view error_text(const Engine& engine, uint32_t number);

}  // namespace mv
