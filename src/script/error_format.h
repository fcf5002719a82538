#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "script/errors.h"

namespace mv {

// Formats an error text with the values of a report. The text's printf placeholders (%s %d %i
// %u %x %X %c with flags, width and precision, and %%) take the values in order; the values
// themselves are never read as a format. A value of the wrong kind is rendered as what it is
// (a number in decimal, a text as it stands), a missing value as nothing, and a placeholder
// the formatter does not know is copied as it stands without taking a value.
std::string format_error_message(std::string_view format, const ErrorValue* values, size_t count);
inline std::string format_error_message(std::string_view format, ErrorValues values) {
  return format_error_message(format, values.begin(), values.size());
}

// Cuts a CP932 text to at most `limit` bytes without splitting a double-byte character.
void cap_on_char_boundary(std::string& text, size_t limit);

}  // namespace mv
