#pragma once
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

// Located report: the current script's file and line go in front of the text when a script
// is running. `stop` sets (or clears) the engine's stop flag.
void report_error(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});
// The same without a script location: used while loading files and by the host.
void report_error_unlocated(Engine& engine, uint32_t number, bool stop, ErrorValues values = {});
// The text for an error number: built-in texts win over the error text file.
std::string_view error_text(const Engine& engine, uint32_t number);

}  // namespace mv
