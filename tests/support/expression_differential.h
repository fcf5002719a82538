#pragma once
// Differential evaluation: the same expression through the decoded (cached) evaluator and the
// token-by-token one must leave identical results, state and error reports. Shared by the
// unit test and the fuzz target; no test framework here.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/engine.h"
#include "host/host_state.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/errors.h"
#include "script/expressions.h"
#include "script/variables.h"

namespace mv::test {

// An engine with variables of every type and shape; the system values used read engine state
// only (no clock, no memory figures), so two worlds evaluate alike.
struct EvaluationWorld {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};

  explicit EvaluationWorld(bool cached) {
    engine.expression.use_cache = cached;
    engine.variables.resize(1100);
    auto declare = [&](int n, VariableType t, std::vector<int64_t> sizes, InitialValue v) {
      declare_variable(engine, n, t, int(sizes.size()), sizes.data(), v);
    };
    InitialValue v;
    v.integer = 7;
    v.real = 2.5;
    v.text = " 12.5e1xyz";
    declare(1000, VariableType::integer, {}, v);
    declare(1001, VariableType::real, {}, v);
    declare(1002, VariableType::text, {}, v);
    declare(1003, VariableType::integer, {3, 4}, v);
    declare(1004, VariableType::text, {2, 2, 2}, v);
    declare(1005, VariableType::real, {5}, v);
    v.integer = INT64_MIN;
    declare(1006, VariableType::integer, {}, v);
    v.integer = -1;
    declare(1007, VariableType::integer, {}, v);
    declare(14, VariableType::text, {4}, v);
    declare(15, VariableType::integer, {}, v);
    declare(63, VariableType::text, {300}, v);
    declare(214, VariableType::integer, {1000}, v);
    engine.host->dropped_files = {"a", "b"};
    engine.host->dropped_count = 5;
  }
};

// System values whose reads depend only on engine state; others (time, memory) may differ
// between two evaluations.
inline bool steady_variable(uint32_t number) {
  return number >= 1000 || number == 14 || number == 15 || number == 63 || number == 214 || number == 33 ||
         number == 52 || number == 10 || number == 8;
}

struct EvaluationRecord {
  int64_t integer = 0;
  uint64_t real_bits = 0;
  int64_t entry0 = 0;        // stack entry 0 as both numbers, whatever the mode: a later
  uint64_t entry0_bits = 0;  // evaluation that fails at once returns them
  size_t text_length = 0;
  std::string text;
  uint16_t top = 0, next_text = 0, text_index0 = 0;
  int16_t array_depth = 0;
  int32_t index_count = 0;
  int64_t indexes[ExpressionState::kIndexes] = {};
  int32_t last_variable = 0;
  int64_t last_element = 0;
  uint8_t prefix = 0;
  bool reference = false, failed = false, stop = false;
  std::vector<uint32_t> errors;

  bool operator==(const EvaluationRecord& o) const {
    return integer == o.integer && real_bits == o.real_bits && entry0 == o.entry0 && entry0_bits == o.entry0_bits && text_length == o.text_length && text == o.text &&
           top == o.top && next_text == o.next_text && text_index0 == o.text_index0 &&
           array_depth == o.array_depth && index_count == o.index_count &&
           std::memcmp(indexes, o.indexes, sizeof indexes) == 0 && last_variable == o.last_variable &&
           last_element == o.last_element && prefix == o.prefix && reference == o.reference &&
           failed == o.failed && stop == o.stop && errors == o.errors;
  }
  bool operator!=(const EvaluationRecord& o) const { return !(*this == o); }
};

// Entry points 0 ... 5: integer, real truncated, integer as real, real, text, text real.
inline EvaluationRecord evaluate_recorded(Engine& engine, int entry, const uint8_t* expr, size_t n) {
  engine.stop = false;
  engine.error_report->numbers.clear();
  EvaluationRecord r;
  std::string out = "unchanged";
  double real = 0;
  switch (entry % 6) {
    case 0: r.integer = evaluate_integer(engine, expr, n); break;
    case 1: r.integer = evaluate_real_truncated(engine, expr, n); break;
    case 2: real = evaluate_integer_as_real(engine, expr, n); break;
    case 3: real = evaluate_real(engine, expr, n); break;
    case 4: r.text_length = evaluate_text(engine, out, expr, n); break;
    default: r.text_length = evaluate_text_real(engine, out, expr, n); break;
  }
  std::memcpy(&r.real_bits, &real, sizeof real);
  r.text = out;
  const ExpressionState& s = engine.expression;
  r.entry0 = s.ints[0];
  std::memcpy(&r.entry0_bits, &s.reals[0], sizeof real);
  r.top = s.top;
  r.next_text = s.next_text;
  r.text_index0 = s.text_index[0];
  r.array_depth = s.array_depth;
  r.index_count = s.index_count;
  for (int i = 0; i < ExpressionState::kIndexes; ++i) r.indexes[i] = s.indexes[i];
  r.last_variable = s.last_variable;
  r.last_element = s.last_element;
  r.prefix = s.prefix;
  r.reference = s.reference;
  r.failed = s.failed;
  r.stop = engine.stop;
  r.errors = engine.error_report->numbers;
  return r;
}

// A small deterministic generator of token streams: mostly well-formed tokens over the
// variables of EvaluationWorld, with operators, array accesses, texts and now and then a
// malformed token.
class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(uint64_t seed) : state_(seed * 2654435761u + 1) {}

  std::vector<uint8_t> next() {
    std::vector<uint8_t> e;
    int tokens = int(below(12)) + 1;
    for (int k = 0; k < tokens; ++k) token(e);
    if (below(10) == 0) e.resize(e.size() - std::min<size_t>(e.size(), 1 + below(4)));  // cut short
    return e;
  }

 private:
  uint64_t below(uint64_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return n ? state_ % n : 0;
  }
  static void header(std::vector<uint8_t>& e, uint8_t code, uint16_t length) {
    e.push_back(code);
    e.push_back(uint8_t(length));
    e.push_back(uint8_t(length >> 8));
  }
  void literal(std::vector<uint8_t>& e, uint8_t code, int width) {
    header(e, code, uint16_t(width));
    static const int64_t kValues[] = {0, 1, -1, 2, 7, -7, 3, 100000, INT64_MIN, INT64_MAX, 255, -128};
    int64_t v = below(3) == 0 ? int64_t(below(1u << 20)) - (1 << 19) : kValues[below(std::size(kValues))];
    if (code == 'F') {
      double d = below(4) == 0 ? double(v) * 0.37 : double(v);
      std::memcpy(&v, &d, 8);
    }
    for (int i = 0; i < width; ++i) e.push_back(uint8_t(uint64_t(v) >> (8 * i)));
  }
  void token(std::vector<uint8_t>& e) {
    static const uint16_t kVariables[] = {1000, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
                                          1050, 1200, 14, 15, 63, 214, 8};
    static const uint8_t kPrefixes[] = {0, 0, 0, '#', '`'};
    static const char kOperators[] = "+-*/%=!><ZS&|AO^Rsi,))+<*";
    switch (below(10)) {
      case 0: literal(e, "BWIL"[below(4)], 1 << below(4)); break;
      case 1: literal(e, below(2) ? 'I' : 'F', below(2) ? 4 : 8); break;
      case 2: case 3: {
        uint8_t code = "HHHVv"[below(5)];
        header(e, code, 3);
        e.push_back(kPrefixes[below(std::size(kPrefixes))]);
        uint16_t number = kVariables[below(std::size(kVariables))];
        e.push_back(uint8_t(number));
        e.push_back(uint8_t(number >> 8));
        break;
      }
      case 4: {
        static const char* kTexts[] = {"ab", "12", " -5x", "a\\tb", "\x82\xa0", "", "3.5"};
        std::string t = kTexts[below(std::size(kTexts))];
        header(e, 'M', uint16_t(t.size() + 2));
        e.push_back('"');
        e.insert(e.end(), t.begin(), t.end());
        e.push_back('"');
        break;
      }
      case 5:
        if (below(4) == 0) {  // an unknown operator or an operand of the wrong size
          uint8_t code = below(2) ? uint8_t('?') : uint8_t("BWILFHVvM"[below(9)]);
          uint16_t length = uint16_t(below(3));
          header(e, code, length);
          for (int i = 0; i < length; ++i) e.push_back(uint8_t(below(256)));
          break;
        }
        [[fallthrough]];
      default: header(e, uint8_t(kOperators[below(sizeof kOperators - 1)]), 0); break;
    }
  }

  uint64_t state_;
};

}  // namespace mv::test
