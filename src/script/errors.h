#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

// One value passed to a report: a text (CP932 bytes) or a 32-bit integer, matched in order
// against the placeholders of the error text.
class ErrorValue {
 public:
  ErrorValue(int32_t n) : is_text_(false), number_(n) {}
  ErrorValue(std::string_view text) : is_text_(true), text_(text) {}
  ErrorValue(const char* text) : is_text_(true), text_(text ? text : "") {}
  ErrorValue(const std::string& text) : is_text_(true), text_(text) {}
  bool is_text() const { return is_text_; }
  int32_t number() const { return number_; }
  std::string_view text() const { return text_; }

 private:
  bool is_text_;
  int32_t number_ = 0;
  std::string_view text_;
};

using ErrorValues = std::initializer_list<ErrorValue>;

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

// Located report: the current script's file and line go in front of the text when the script
// list is loaded and a context is current. `stop` sets (or clears) the engine's stop flag.
void report_error(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});
// The same without a script location: used while loading files and by the host.
void report_error_unlocated(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});
// The text for an error number: built-in texts win over the error text file.
std::string_view error_text(const Engine& engine, uint32_t number);

}  // namespace mv
