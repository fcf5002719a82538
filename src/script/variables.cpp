/*
 * Keeps the engine's numbered variables as typed, row-major element arrays and provides the paths
 * that read, store, clear and declare their elements. Numbers below kFirstScriptVariable are
 * system values: reads and integer or text stores go to the system-value functions, while real
 * stores to them are dropped. Every stored text is cut to kMaxTextElement bytes on a character
 * boundary. apply_declarations feeds the declaration file's records through declare_variable, once
 * for globals and once per script.
 */
#include "script/variables.h"

#include <new>
#include <vector>

#include "common/le_reader.h"
#include "host/engine.h"
#include "platform/page_memory.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/system_values.h"

namespace mv {

bool variable_exists(const Engine& engine, int64_t number) {
  return number >= 0 && uint64_t(number) < engine.variables.size();
}

VariableRecord* variable_record(Engine& engine, int64_t number) {
  return variable_exists(engine, number) ? &engine.variables[size_t(number)] : nullptr;
}

namespace {

// Valid elements are 0 to element_count - 1; an undeclared record has none.
bool inside(const VariableRecord& v, int64_t element) { return element >= 0 && element < v.element_count; }

// Cuts to at most kMaxTextElement bytes without splitting a two-byte character.
std::string_view cut_text(std::string_view s) { return s.substr(0, cut_on_char_boundary(s, kMaxTextElement)); }

// Element count of a declaration; -1 after a report.
int64_t element_count(Engine& engine, int dimension_count, const int64_t* sizes) {
  if (dimension_count < 0 || dimension_count > 8) {
    report_error(engine, 101110, true);
    return -1;
  }
  for (int i = 0; i < dimension_count; ++i)
    if (sizes[i] < 1) {
      report_error(engine, 101110, true);
      return -1;
    }
  // No dimensions multiply to 1, a plain variable.
  int64_t count = 1;
  for (int i = 0; i < dimension_count; ++i) {
    // Dividing before multiplying keeps count within kMaxElements without overflow: sizes 2000 and
    // 2000 give 4,000,000, but 2000 and 2001 fail because 2001 > 4000000 / 2000.
    if (sizes[i] > kMaxElements / count) {
      report_error(engine, 101100, true, {ErrorValue(int32_t(kMaxElements))});
      return -1;
    }
    count *= sizes[i];
  }
  return count;
}

// Storage for `count` elements, about to be written whole: a large array gets its pages in one
// call instead of a fault per page (a 65,536-element text array is 2 MB).
template <typename T>
void reserve_whole(std::vector<T>& v, size_t count) {
  v.reserve(count);
  populate_pages(v.data(), count * sizeof(T));
}

}  // namespace

int declare_variable(Engine& engine, int number, VariableType type, int dimension_count, const int64_t* sizes,
                     const InitialValue& value) {
  VariableRecord* v = variable_record(engine, number);
  if (!v) {
    report_error(engine, 108010, true, {ErrorValue(int32_t(number))});
    return -1;
  }
  int64_t count = element_count(engine, dimension_count, sizes);
  if (count < 0) return -1;
  try {
    // A declaration replaces the variable completely; the old storage goes first.
    VariableRecord fresh;
    // The new record is built completely before it is stored, and on allocation failure the
    // variable is left undeclared.
    fresh.type = type;
    fresh.dimension_count = int8_t(dimension_count);
    for (int i = 0; i < dimension_count; ++i) fresh.dimensions[i] = int32_t(sizes[i]);
    fresh.element_count = count;
    *v = VariableRecord();
    switch (type) {
      case VariableType::integer:
        reserve_whole(fresh.integers, size_t(count));
        fresh.integers.assign(size_t(count), value.integer);
        break;
      case VariableType::real:
        reserve_whole(fresh.reals, size_t(count));
        fresh.reals.assign(size_t(count), value.real);
        break;
      case VariableType::text:
        reserve_whole(fresh.texts, size_t(count));
        fresh.texts.assign(size_t(count), std::string(cut_text(value.text)));
        break;
      // An unknown type number ends as an undeclared variable that still carries its sizes and
      // element count.
      default: fresh.type = VariableType::undeclared; break;
    }
    *v = std::move(fresh);
  } catch (const std::bad_alloc&) {
    *v = VariableRecord();
    report_error(engine, 100010, true);
    return -1;
  }
  return 0;
}

int64_t read_integer_element(Engine& engine, int number, int64_t element) {
  // System numbers never touch the record. A real element is converted with double_to_int64; a
  // text or undeclared one reads 0.
  if (number < kFirstScriptVariable) return system_integer(engine, number, element);
  VariableRecord* v = variable_record(engine, number);
  if (!v || !inside(*v, element)) return 0;
  switch (v->type) {
    case VariableType::integer: return v->integers[size_t(element)];
    case VariableType::real: return double_to_int64(v->reals[size_t(element)]);
    default: return 0;
  }
}

double read_real_element(Engine& engine, int number, int64_t element) {
  if (number < kFirstScriptVariable) return system_real(engine, number, element);
  VariableRecord* v = variable_record(engine, number);
  if (!v || !inside(*v, element)) return 0;
  switch (v->type) {
    case VariableType::integer: return double(v->integers[size_t(element)]);
    case VariableType::real: return v->reals[size_t(element)];
    default: return 0;
  }
}

const std::string* read_text_element(Engine& engine, int number, int64_t element) {
  VariableRecord* v = variable_record(engine, number);
  if (!v || v->type != VariableType::text || !inside(*v, element)) return nullptr;
  std::string& slot = v->texts[size_t(element)];
  // System texts are computed into the record's element at each read.
  if (number < kFirstScriptVariable) slot.assign(cut_text(system_text(engine, number, element)));
  // The pointer refers into the record, so a later declaration of the same variable invalidates
  // it.
  return &slot;
}

void clear_variable_element(Engine& engine, int number, int64_t element) {
  VariableRecord* v = variable_record(engine, number);
  if (!v) return;
  if (v->type == VariableType::text)
    store_text_element(engine, number, element, "");
  else if (v->type == VariableType::real)
    store_real_element(engine, number, element, 0.0);
  else
    store_integer_element(engine, number, element, 0);
}

void store_integer_element(Engine& engine, int number, int64_t element, int64_t value) {
  // The common case first: an integer script variable and an element inside it.
  if (number >= kFirstScriptVariable && size_t(number) < engine.variables.size()) {
    VariableRecord& v = engine.variables[size_t(number)];
    // The unsigned compare also rejects a negative element: -1 becomes a huge value, falls through
    // to the slow path and is ignored there.
    if (v.type == VariableType::integer && uint64_t(element) < uint64_t(v.element_count)) {
      v.integers[size_t(element)] = value;
      return;
    }
  }
  if (number < kFirstScriptVariable) {
    // A system integer store passes the element on without a range check here.
    if (variable_exists(engine, number)) store_system_integer(engine, number, element, value);
    return;
  }
  VariableRecord* v = variable_record(engine, number);
  if (!v || !inside(*v, element)) return;
  // An integer stored into a real variable is converted to double; other types are ignored.
  if (v->type == VariableType::integer) v->integers[size_t(element)] = value;
  else if (v->type == VariableType::real) v->reals[size_t(element)] = double(value);
}

void store_real_element(Engine& engine, int number, int64_t element, double value) {
  if (number < kFirstScriptVariable) return;  // no real system value is writable
  VariableRecord* v = variable_record(engine, number);
  if (!v || !inside(*v, element)) return;
  // A real stored into an integer variable is converted with double_to_int64.
  if (v->type == VariableType::real) v->reals[size_t(element)] = value;
  else if (v->type == VariableType::integer) v->integers[size_t(element)] = double_to_int64(value);
}

int store_text_element(Engine& engine, int number, int64_t element, std::string_view text) {
  VariableRecord* v = variable_record(engine, number);
  if (!v) {
    report_error(engine, 108010, true, {ErrorValue(int32_t(number))});
    return -1;
  }
  if (v->type != VariableType::text) {
    report_error(engine, 101140, true);
    return -1;
  }
  // Type is checked before range: an element outside a text variable is ignored and still returns
  // 0.
  if (!inside(*v, element)) return 0;
  // System texts go to store_system_text rather than the record's element, which is refilled at
  // each read.
  if (number < kFirstScriptVariable) {
    store_system_text(engine, number, element, cut_text(text));
    return 0;
  }
  v->texts[size_t(element)].assign(cut_text(text));
  return 0;
}

int store_number_result(Engine& engine, int number, int64_t element, int64_t value) {
  VariableRecord* v = variable_record(engine, number);
  if (!v) {
    report_error(engine, 108010, true, {ErrorValue(int32_t(number))});
    return -1;
  }
  if (v->type != VariableType::integer && v->type != VariableType::real) {
    report_error(engine, 101140, true);
    return -1;
  }
  if (!inside(*v, element)) return -1;
  if (v->type == VariableType::integer)
    store_integer_element(engine, number, element, value);
  else
    store_real_element(engine, number, element, double(value));
  return 0;
}

int apply_declarations(Engine& engine, int script) {
  const std::vector<uint8_t>& file = engine.scripts->declarations;
  if (file.empty()) return 0;
  LeReader r(file.data(), file.size(), 8);
  uint16_t count = r.u16();
  std::string text;
  // Each record holds a kind byte, then owner and number as 16-bit values, then type and dimension
  // count bytes and one 32-bit size per dimension. By type it ends with an 8-byte integer, an
  // 8-byte real, or a 16-bit length followed by that many bytes of text expression.
  for (uint32_t d = 0; d < count && r.ok(); ++d) {
    uint8_t kind = r.u8();
    uint16_t owner = r.u16();
    uint16_t number = r.u16();
    uint8_t type = r.u8();
    uint8_t dims = r.u8();
    int64_t sizes[256];
    for (int i = 0; i < dims; ++i) sizes[i] = r.u32();
    InitialValue value;
    const uint8_t* expr = nullptr;
    uint16_t expr_length = 0;
    if (type == 1) value.integer = r.i64();
    else if (type == 2) value.real = r.f64();
    else if (type == 3) {
      expr_length = r.u16();
      expr = r.bytes(expr_length);
    }
    if (!r.ok()) break;
    // Every record's number is checked, even in a pass the record does not apply to, so an unknown
    // number fails each pass.
    if (!variable_exists(engine, number)) {
      report_error_unlocated(engine, 900070, true, {ErrorValue(int32_t(number))});
      return -1;
    }
    // The global pass (script -1) takes kind 1 records; a script's pass takes kind 2 records whose
    // owner is that script.
    bool applies = (script == -1 && kind == 1) || (kind == 2 && owner == script);
    if (!applies) continue;
    if (type == 3) {
      text.clear();
      // A text initial value is evaluated at each application, so it reflects the engine's state
      // at that moment.
      evaluate_text(engine, text, expr, expr_length);
      if (engine.expression.failed) return -1;
      value.text = text;
    }
    if (declare_variable(engine, number, VariableType(type), dims, sizes, value) != 0) return -1;
  }
  if (!r.ok()) {
    // A record runs past the end of the file.
    report_error_unlocated(engine, 900070, true, {ErrorValue(int32_t(-1))});
    return -1;
  }
  return 0;
}

}  // namespace mv
