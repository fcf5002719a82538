#pragma once
// How any subsystem reports an error: an error number and the values its text takes. The
// reporter itself (texts, formatting, the dialog and what it remembers) belongs to the script
// engine, behind script/errors.h; a subsystem that only reports needs this header alone.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

// Error numbers that more than one subsystem reports.
inline constexpr uint32_t kErrorOutOfMemory = 100010;
inline constexpr uint32_t kErrorCannotRead = 104010;          // [name] could not be read
inline constexpr uint32_t kErrorOutOfMemoryReading = 104030;  // no memory for [name]'s bytes
inline constexpr uint32_t kErrorNotFound = 104060;            // [name] does not exist
inline constexpr uint32_t kErrorPackOpen = 901040;            // pack archive [path] cannot be opened
inline constexpr uint32_t kErrorNoVariable = 108010;          // variable [number] is not declared
inline constexpr uint32_t kErrorNotAssignable = 101140;       // the variable has the wrong type

// Located report: the current script's file and line go in front of the text when the script
// list is loaded and a context is current. `stop` sets (or clears) the engine's stop flag.
void report_error(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});
// The same without a script location: used while loading files and by the host.
void report_error_unlocated(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});

}  // namespace mv
