#include "script/text_command.h"

#include <string>
#include <string_view>

#include "common/cp932.h"
#include "common/cp932_width.h"
#include "host/engine_records.h"
#include "script/arguments.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/math_command.h"
#include "script/variables.h"

namespace mv {
namespace {

enum TextArgument : int {
  kSource = 0,
  kDestination = 1,
  kDelete = 2,
  kExtract = 3,
  kStart = 4,
  kCount = 5,
  kConvert = 6,
  kUpper = 7,
  kLower = 8,
  kFullWidth = 9,
  kHalfWidth = 10,
};

constexpr uint32_t kBothNumbers = 108200;
constexpr uint32_t kNotANumber = 108210;
constexpr uint32_t kNotAText = 108220;

struct Element {
  int number = 0;
  int64_t element = 0;
};

Element element_of(const ArgumentSlot& slot) { return {slot.variable, slot.element}; }

VariableType type_of(Engine& engine, const Element& e) {
  const VariableRecord* v = variable_record(engine, e.number);
  return v ? v->type : VariableType::undeclared;
}

bool is_numeric(VariableType t) { return t != VariableType::text; }

int8_t fail(Engine& engine, uint32_t number) {
  report_error(engine, number, true);
  return -1;
}

// A copy: the source and the destination may be the same element.
std::string text_of(Engine& engine, const Element& e) {
  const std::string* t = read_text_element(engine, e.number, e.element);
  return t ? *t : std::string();
}

int8_t after_store(const Engine& engine) { return stop_requested(engine) ? -1 : 0; }

// Request 6. Without a destination the source converts into itself, which is a conversion
// between two variables of the same type.
int8_t convert_number_and_text(Engine& engine, const Element& source, const Element& destination) {
  VariableType s = type_of(engine, source), d = type_of(engine, destination);
  if ((is_numeric(s) && is_numeric(d)) || s == d) return fail(engine, kBothNumbers);
  switch (s) {
    case VariableType::integer:
      store_text_element(engine, destination.number, destination.element,
                         format_integer(read_integer_element(engine, source.number, source.element)));
      return after_store(engine);
    case VariableType::real:
      store_text_element(engine, destination.number, destination.element,
                         format_fixed6(read_real_element(engine, source.number, source.element)));
      return after_store(engine);
    case VariableType::text: {
      std::string text = text_of(engine, source);
      bool has_point = false;
      for (char c : text) {
        if (c == '.')
          has_point = true;
        else if (c < '0' || c > '9')
          return fail(engine, kNotANumber);  // signs, letters, double-byte characters
      }
      if (has_point)
        store_real_result(engine, destination.number, destination.element, parse_double(text));
      else
        store_number_result(engine, destination.number, destination.element, parse_decimal_integer(text));
      return after_store(engine);
    }
    default:
      return 0;  // an undeclared source has nothing to give
  }
}

// Requests 3 and 2: characters counted with the engine's lead bytes (0x81-0xFE). A lead
// byte at the very end counts as one character and never steps past the text.
int8_t extract_or_delete(Engine& engine, bool extract, const Element& source, const Element& destination) {
  const ArgumentSlots& a = argument_slots(engine);
  const std::string text = text_of(engine, source);
  const size_t n = text.size();
  const int64_t start = a.value_or(kStart, 0);
  const int64_t count = a.value_or(kCount, 0);
  size_t pos = 0;
  for (int64_t k = 1; k < start; ++k) {
    if (pos >= n) return fail(engine, extract ? 120010 : 120110);
    pos += char_length_at(text, pos);
    if (pos >= n) return fail(engine, extract ? 120010 : 120110);
  }
  const size_t first = pos;
  for (int64_t k = 0; k < count; ++k) {
    if (pos >= n) return fail(engine, extract ? 120020 : 120120);
    pos += char_length_at(text, pos);
  }
  std::string result = extract ? text.substr(first, pos - first) : text.substr(0, first) + text.substr(pos);
  store_text_element(engine, destination.number, destination.element, result);
  return after_store(engine);
}

// Letter case of single-byte characters only: the trail byte of a double-byte character
// (which may be 0x41-0x5A or 0x61-0x7A) is never touched.
std::string change_case(std::string_view s, bool upper) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    size_t len = code_page_char_length(out, i);
    char& c = out[i];
    if (len == 1) {
      if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    i += len;
  }
  return out;
}

}  // namespace

int8_t text_function(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* source_slot = a.find(kSource);
  const ArgumentSlot* destination_slot = a.find(kDestination);
  if (!source_slot) return fail(engine, kNotAText);  // nothing to work on
  const Element source = element_of(*source_slot);
  // Without a destination the result goes back into the source element.
  const Element destination = destination_slot ? element_of(*destination_slot) : source;

  if (a.has(kConvert)) return convert_number_and_text(engine, source, destination);

  const bool any_text_request = a.has(kExtract) || a.has(kDelete) || a.has(kFullWidth) || a.has(kHalfWidth) ||
                                a.has(kUpper) || a.has(kLower);
  if (!any_text_request) return 0;
  if (type_of(engine, source) != VariableType::text ||
      (destination_slot && type_of(engine, destination) != VariableType::text))
    return fail(engine, kNotAText);

  if (a.has(kExtract)) return extract_or_delete(engine, true, source, destination);
  if (a.has(kDelete)) return extract_or_delete(engine, false, source, destination);

  // Each request reads the source and writes the destination, in this order.
  struct Request {
    int id;
    std::string (*apply)(std::string_view);
  };
  static constexpr Request kRequests[] = {
      {kFullWidth, [](std::string_view s) { return to_full_width(s); }},
      {kHalfWidth, [](std::string_view s) { return to_half_width(s); }},
      {kUpper, [](std::string_view s) { return change_case(s, true); }},
      {kLower, [](std::string_view s) { return change_case(s, false); }},
  };
  for (const Request& r : kRequests) {
    if (!a.has(r.id)) continue;
    if (store_text_element(engine, destination.number, destination.element, r.apply(text_of(engine, source))) != 0)
      return -1;
  }
  return 0;
}

void register_text_function_command(Engine& engine) { register_command(engine, kTextCommand, text_function); }

}  // namespace mv
