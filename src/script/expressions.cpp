/*
 * Evaluates compiled expressions on the stack held in the engine's ExpressionState, in integer or
 * real mode. Three routes share the work: run() reads raw tokens and is used when the cache is off
 * or in labels-only or declaration mode; run_decoded walks a cached decoded list; run_simple runs
 * a simple integer list with no checks and hands the first token it cannot take to run_decoded.
 * Each route runs common number tokens inline and sends everything else to token(), which
 * implements texts, arrays, conversions and every operator with full checks. The public functions
 * read the result from stack entry 0 and leave the last variable, element, prefix, index list and
 * reference flag for their callers.
 */
#include "script/expressions.h"

#include <cstring>

#include "common/cp932.h"
#include "common/le_reader.h"
#include "host/engine.h"
#include "script/errors.h"
#include "script/expression_cache.h"
#include "script/variables.h"

namespace mv {

namespace {

// Error numbers reported by this file's checks.
constexpr uint32_t kMalformed = 900030;
constexpr uint32_t kTextWhereNumber = 160010;
constexpr uint32_t kIndexOutside = 107010;
constexpr uint32_t kNoVariable = 108010;

// Every evaluation starts from an empty stack; the last variable and element carry over.
inline void reset_state(ExpressionState& s) {
  // Starts at 1 because a text index of 0 marks a stack entry as a number throughout this file.
  s.next_text = 1;
  s.top = 0;
  s.array_depth = 0;
  s.index_count = 0;
  s.indexes[0] = 0;
  s.prefix = 0;
  s.reference = false;
  // Entry 0 reads as a number until something is pushed, so copy_text_result finds no text after
  // an evaluation that pushed nothing.
  s.text_index[0] = 0;
  s.failed = false;
}

// A simple list on the integer path: every entry is a number and the decoder has proved the
// stack depths, so neither stack bounds nor text marks are checked (the marks above entry 0
// are not written; nothing reads them once the evaluation is over). Returns null at the end, or
// the first variable that is not a plain integer script variable, for the checked loop.
[[gnu::always_inline]] inline const DecodedToken* run_simple(const Engine& e, ExpressionState& s, const DecodedToken* t,
                                                           uint32_t& top_out) {
  // Bounds in bytes: no division by the record size.
  const VariableRecord* vars = e.variables.data();
  // `number * size < vars_bytes` is the same test as `number < size`.
  const size_t vars_bytes = e.variables.size() * sizeof(VariableRecord);
  int64_t* ints = s.ints;
  uint32_t top = 0;
// The fused cases leave `top` unchanged: the literal's push and the operator's pop cancel, and
// `ints[top]` still gets the value the push would have left. `++t` skips the fused token and the
// loop's own increment skips the operator. Example: 5 then less_variable on an integer variable
// holding 7 leaves 1 in entry 0. A variable the fast loop cannot read breaks out and returns this
// token; the checked loop reads only `kind`, so it runs the variable and then its operator as two
// tokens.
#define MV_FUSED(name, expr)                                                             \
case uint8_t(FastKind::name##_literal): {                                               \
  const int64_t a = ints[top - 1], b = t->value;                                        \
  ints[top] = b; /* what the literal alone would have left above the stack */          \
  ints[top - 1] = (expr);                                                               \
  ++t;                                                                                  \
  continue;                                                                             \
}                                                                                       \
case uint8_t(FastKind::name##_variable): {                                              \
  const uint32_t number = uint16_t(t->value);                                           \
  if (number < uint32_t(kFirstScriptVariable) || number * sizeof(VariableRecord) >= vars_bytes) \
    break;                                                                              \
  const VariableRecord* v = vars + number;                                              \
  if (v->type != VariableType::integer) break;                                          \
  s.last_variable = int32_t(number);                                                   \
  s.last_element = 0;                                                                  \
  s.prefix = uint8_t(t->value >> 32);                                                  \
  const int64_t a = ints[top - 1], b = v->integers[0];                                  \
  ints[top] = b;                                                                        \
  ints[top - 1] = (expr);                                                               \
  ++t;                                                                                  \
  continue;                                                                             \
}
  for (;; ++t) {
    switch (uint8_t(t->fast)) {
      // Computed unsigned so overflow wraps instead of being undefined: INT64_MAX plus 1 gives
      // INT64_MIN.
      MV_FUSED(add, int64_t(uint64_t(a) + uint64_t(b)))
      MV_FUSED(sub, int64_t(uint64_t(a) - uint64_t(b)))
      MV_FUSED(mul, int64_t(uint64_t(a) * uint64_t(b)))
      MV_FUSED(less, a < b)
      MV_FUSED(greater, a > b)
      MV_FUSED(equal, a == b)
      MV_FUSED(not_equal, a != b)
      MV_FUSED(greater_equal, a >= b)
      MV_FUSED(less_equal, a <= b)
#undef MV_FUSED
      case uint8_t(TokenKind::push_int): ints[top++] = t->value; continue;
      case uint8_t(TokenKind::variable): {
        const uint32_t number = uint16_t(t->value);
        // System variables below kFirstScriptVariable and out-of-range numbers leave the fast
        // loop.
        if (number < uint32_t(kFirstScriptVariable) || number * sizeof(VariableRecord) >= vars_bytes) break;
        const VariableRecord* v = vars + number;
        if (v->type != VariableType::integer) break;
        s.last_variable = int32_t(number);
        s.last_element = 0;
        s.prefix = uint8_t(t->value >> 32);
        ints[top++] = v->integers[0];
        continue;
      }
      // A reference pushes a 0 placeholder in both number slots; the caller reads the variable
      // from last_variable.
      case uint8_t(TokenKind::reference):
        if (uint16_t(t->value) * sizeof(VariableRecord) >= vars_bytes) break;
        s.last_variable = int32_t(t->value);
        s.last_element = 0;
        s.reference = true;
        ints[top] = 0;
        s.reals[top++] = 0;
        continue;
      case uint8_t(TokenKind::add): --top, ints[top - 1] = int64_t(uint64_t(ints[top - 1]) + uint64_t(ints[top])); continue;
      case uint8_t(TokenKind::sub): --top, ints[top - 1] = int64_t(uint64_t(ints[top - 1]) - uint64_t(ints[top])); continue;
      case uint8_t(TokenKind::mul): --top, ints[top - 1] = int64_t(uint64_t(ints[top - 1]) * uint64_t(ints[top])); continue;
      case uint8_t(TokenKind::less): --top, ints[top - 1] = ints[top - 1] < ints[top]; continue;
      case uint8_t(TokenKind::greater): --top, ints[top - 1] = ints[top - 1] > ints[top]; continue;
      case uint8_t(TokenKind::equal): --top, ints[top - 1] = ints[top - 1] == ints[top]; continue;
      case uint8_t(TokenKind::not_equal): --top, ints[top - 1] = ints[top - 1] != ints[top]; continue;
      case uint8_t(TokenKind::greater_equal): --top, ints[top - 1] = ints[top - 1] >= ints[top]; continue;
      case uint8_t(TokenKind::less_equal): --top, ints[top - 1] = ints[top - 1] <= ints[top]; continue;
      case uint8_t(TokenKind::nop): continue;
      // Simple lists hold no other token kind, so the default case is always `done`.
      default:  // done (simple lists hold nothing else)
        top_out = top;
        return nullptr;
    }
    // Reached only from a `break`: the token at `t` is the first one the fast loop refused.
    top_out = top;
    return t;
  }
}


// One evaluation. The evaluator state lives in the engine so that the declaring commands and
// argument decoding can read the last variable, its element and the index list afterwards.
class Evaluator {
 public:
  // The evaluator owns nothing but the mode; the stack and all results live in the engine.
  Evaluator(Engine& engine, bool real_mode) : e_(engine), s_(engine.expression), real_mode_(real_mode) {}

  // The decoded list from its start, whatever the mode.
  int run_decoded_from_start(const uint8_t* expr, const CachedExpression& c) {
    reset();
    return real_mode_ ? run_decoded<true>(expr, c.tokens.data(), 0) : run_decoded<false>(expr, c.tokens.data(), 0);
  }

  // A variable that is not a plain integer stopped the simple loop: the entries so far are all
  // numbers; their text marks were not written.
  int continue_checked(const uint8_t* expr, const DecodedToken* t, uint32_t top) {
    // The checked loop's operators test these marks, so entries pushed by the fast loop must read
    // as numbers.
    for (uint32_t k = 0; k < top; ++k) s_.text_index[k] = 0;
    // Always integer mode: only integer evaluations take the fast loop.
    return run_decoded<false>(expr, t, top);
  }

  void reset() { reset_state(s_); }

  // The decoded tokens from `t` on, with `top` entries on the stack, outside labels-only and
  // declaration modes. The common tokens on numbers run inline; the rest go through token()
  // exactly as run() sends them.
  template <bool Real>
  int run_decoded(const uint8_t* expr, const DecodedToken* t, uint32_t top) {
    const VariableRecord* vars = e_.variables.data();
    const size_t var_count = e_.variables.size();
    int64_t* ints = s_.ints;
    uint16_t* texts = s_.text_index;
    constexpr uint32_t kStack = ExpressionState::kStack;
    for (;; ++t) {
      // Recomputed for each token because 'V' and ')' in token() change array_depth; indexes
      // inside brackets use the integer stack even in real mode.
      const bool integer = !Real || s_.array_depth > 0;
      int64_t a, b;
      switch (t->kind) {
        case TokenKind::done:
          s_.top = uint16_t(top);
          return 0;
        case TokenKind::push_int:
          // A full stack goes through token(), whose push reports the overflow.
          if (top < kStack) {
            if (integer)
              ints[top] = t->value;
            else
              s_.reals[top] = double(t->value);
            texts[top++] = 0;
            continue;
          }
          break;
        case TokenKind::variable:
          // In real mode, and for other variable types, token() pushes with type and prefix
          // applied.
          if (integer && top < kStack) {
            const uint64_t number = uint16_t(t->value);
            if (number >= uint64_t(kFirstScriptVariable) && number < var_count &&
                vars[number].type == VariableType::integer) {
              s_.last_variable = int32_t(number);
              s_.last_element = 0;
              s_.prefix = uint8_t(t->value >> 32);
              ints[top] = vars[number].integers[0];
              texts[top++] = 0;
              continue;
            }
          }
          break;
        case TokenKind::reference:
          // Only the range is checked here; anything that fails it goes to token(), which reports
          // a missing variable.
          if (top < kStack && uint64_t(t->value) < var_count) {
            s_.last_variable = int32_t(t->value);
            s_.last_element = 0;
            s_.reference = true;
            ints[top] = 0;
            s_.reals[top] = 0;
            texts[top++] = 0;
            continue;
          }
          break;
        case TokenKind::nop: continue;
        case TokenKind::malformed:
          s_.top = uint16_t(top);
          return fail(kMalformed);
        case TokenKind::generic: break;
        default:  // the two-operand operators
          // Text operands go to binary(), which joins or compares texts or reports a text where a
          // number belongs.
          if (!integer || top < 2 || (texts[top - 1] | texts[top - 2]) != 0) break;
          a = ints[top - 2];
          b = ints[top - 1];
          switch (t->kind) {
            case TokenKind::add: a = int64_t(uint64_t(a) + uint64_t(b)); break;
            case TokenKind::sub: a = int64_t(uint64_t(a) - uint64_t(b)); break;
            case TokenKind::mul: a = int64_t(uint64_t(a) * uint64_t(b)); break;
            case TokenKind::less: a = a < b; break;
            case TokenKind::greater: a = a > b; break;
            case TokenKind::equal: a = a == b; break;
            case TokenKind::not_equal: a = a != b; break;
            case TokenKind::greater_equal: a = a >= b; break;
            default: a = a <= b; break;
          }
          ints[top - 2] = a;
          --top;
          continue;
      }
      // token() works on s_.top, so the local top is stored before the call and reloaded after it.
      s_.top = uint16_t(top);
      if (token(t->code, expr + t->operand, t->length) != 0) return -1;
      top = s_.top;
    }
  }

  // 0 when every token ran, -1 when one failed (reported unless in labels-only mode).
  int run(const uint8_t* expr, size_t n) {
    reset();
    // The common integer-path tokens on numbers (literals, integer script variables,
    // references, arithmetic and comparisons) run inline on a local stack top; anything else,
    // and every case that needs a check to fail, goes through token().
    const bool plain = !s_.labels_only && !s_.declaration_mode;
    const VariableRecord* vars = e_.variables.data();
    const size_t var_count = e_.variables.size();
    int64_t* ints = s_.ints;
    uint16_t* texts = s_.text_index;
    constexpr uint32_t kStack = ExpressionState::kStack;
    uint32_t top = 0;
    size_t pos = 0;
    while (pos < n) {
      size_t length = n - pos < 3 ? 0 : load_u16(expr + pos + 1);
      if (n - pos < 3 || length > n - pos - 3) {
        s_.top = uint16_t(top);
        return fail(kMalformed);
      }
      uint8_t code = expr[pos];
      const uint8_t* operand = expr + pos + 3;
      pos += 3 + length;
      // In real mode outside brackets every token goes through token(), which also fills the real
      // slots.
      if (!real_mode_ || s_.array_depth > 0) {
        switch (code) {
          case 'B':
            if (length >= 1 && top < kStack) {
              ints[top] = int8_t(operand[0]);
              texts[top++] = 0;
              continue;
            }
            break;
          case 'W':
            if (length >= 2 && top < kStack) {
              ints[top] = int16_t(load_u16(operand));
              texts[top++] = 0;
              continue;
            }
            break;
          case 'I':
            if (length >= 4 && top < kStack) {
              ints[top] = load_i32(operand);
              texts[top++] = 0;
              continue;
            }
            break;
          case 'H':
            // A '#' prefix needs the text conversion in push_variable, so such variables are left
            // to token().
            if (plain && length >= 3 && top < kStack) {
              uint32_t number = load_u16(operand + 1);
              if (number >= uint32_t(kFirstScriptVariable) && number < var_count &&
                  vars[number].type == VariableType::integer && operand[0] != '#') {
                s_.last_variable = int32_t(number);
                s_.last_element = 0;
                s_.prefix = operand[0];
                ints[top] = vars[number].integers[0];
                texts[top++] = 0;
                continue;
              }
            }
            break;
          case 'v':
            if (plain && length >= 3 && top < kStack) {
              uint32_t number = load_u16(operand + 1);
              if (number < var_count) {
                s_.last_variable = int32_t(number);
                s_.last_element = 0;
                s_.reference = true;
                ints[top] = 0;
                s_.reals[top] = 0;
                texts[top++] = 0;
                continue;
              }
            }
            break;
          case '+': case '-': case '*': case '<': case '>': case '=': case '!': case 'Z': case 'S':
            // Example: stack 2, 3 with '-' leaves -1 in entry 0 and top 1.
            if (top >= 2 && (texts[top - 1] | texts[top - 2]) == 0) {
              int64_t a = ints[top - 2], b = ints[top - 1];
              int64_t r;
              switch (code) {
                case '+': r = int64_t(uint64_t(a) + uint64_t(b)); break;
                case '-': r = int64_t(uint64_t(a) - uint64_t(b)); break;
                case '*': r = int64_t(uint64_t(a) * uint64_t(b)); break;
                case '<': r = a < b; break;
                case '>': r = a > b; break;
                case '=': r = a == b; break;
                case '!': r = a != b; break;
                case 'Z': r = a >= b; break;
                default: r = a <= b; break;
              }
              ints[top - 2] = r;
              --top;
              continue;
            }
            break;
          default: break;
        }
      }
      s_.top = uint16_t(top);
      if (token(code, operand, length) != 0) return -1;
      top = s_.top;
    }
    s_.top = uint16_t(top);
    return 0;
  }

 private:
  // Inside brackets, indexes are computed on the integer stack even in real mode.
  bool integer_path() const { return !real_mode_ || s_.array_depth > 0; }

  // Reports with stop set; failed stays true for the rest of the evaluation.
  int fail(uint32_t number) {
    s_.failed = true;
    report_error(e_, number, true);
    return -1;
  }
  // Labels-only mode: nothing is reported; variable_used tells the caller that the expression
  // names a variable.
  int fail_quietly() {
    s_.failed = true;
    s_.variable_used = true;
    return -1;
  }

  // The real slot is left as it was; only the mode's own stack is ever read.
  int push_int(int64_t v) {
    if (s_.top >= ExpressionState::kStack) return fail(kMalformed);
    s_.ints[s_.top] = v;
    s_.text_index[s_.top] = 0;
    ++s_.top;
    return 0;
  }
  int push_real(double v) {
    if (s_.top >= ExpressionState::kStack) return fail(kMalformed);
    s_.reals[s_.top] = v;
    s_.text_index[s_.top] = 0;
    ++s_.top;
    return 0;
  }
  int push_number(int64_t i, double r) { return integer_path() ? push_int(i) : push_real(r); }

  // Makes stack entry k a text with a fresh buffer.
  int set_text(uint16_t k, std::string_view text) {
    // Buffers are handed out and never reused during one evaluation; once kTexts have been used,
    // any further text operation fails.
    if (s_.next_text > ExpressionState::kTexts) return fail(kMalformed);
    uint16_t index = s_.next_text++;
    // Texts longer than kTextMax are cut without splitting a double-byte character.
    s_.texts[index].assign(text.substr(0, cut_on_char_boundary(text, ExpressionState::kTextMax)));
    // Numeric reads of a text entry give 0, which is how binary() and 'R' see text operands.
    s_.ints[k] = 0;
    s_.reals[k] = 0;
    s_.text_index[k] = index;
    return 0;
  }
  int push_text(std::string_view text) {
    if (s_.top >= ExpressionState::kStack) return fail(kMalformed);
    if (set_text(s_.top, text) != 0) return -1;
    ++s_.top;
    return 0;
  }

  // Pushes an element of a variable with its conversion prefix applied.
  int push_variable(int number, int64_t element, uint8_t prefix) {
    const VariableRecord& v = e_.variables[size_t(number)];
    switch (v.type) {
      case VariableType::integer: {
        // Elements of a script variable in range are read directly; all other cases go through
        // read_integer_element.
        int64_t i = number >= kFirstScriptVariable && element >= 0 && element < v.element_count
                        ? v.integers[size_t(element)]
                        : read_integer_element(e_, number, element);
        // '#' turns a number into text; '`' turns a text into a number.
        if (prefix == '#') return push_text(format_integer(i));
        return push_number(i, double(i));
      }
      case VariableType::real: {
        double r = read_real_element(e_, number, element);
        if (prefix == '#') return push_text(format_fixed6(r));
        // On the integer path a real is converted with double_to_int64.
        return push_number(double_to_int64(r), r);
      }
      case VariableType::text: {
        const std::string* t = read_text_element(e_, number, element);
        // A missing element reads as an empty text.
        std::string_view text = t ? std::string_view(*t) : std::string_view();
        if (prefix == '`') return push_number(parse_decimal_integer(text), parse_double(text));
        return push_text(text);
      }
      default:
        return push_number(0, 0.0);  // never declared: reads as 0
    }
  }

  int check_variable(int number) {
    if (!variable_exists(e_.variables, number)) {
      s_.failed = true;
      // The missing variable's number is the report's only value.
      report_error(e_, kNoVariable, true, {ErrorValue(int32_t(number))});
      return -1;
    }
    return 0;
  }

  int binary(uint8_t code);
  int close_array();
  int text_literal(const uint8_t* operand, size_t length);
  int token(uint8_t code, const uint8_t* operand, size_t length);

  Engine& e_;
  ExpressionState& s_;
  bool real_mode_;
};

int Evaluator::text_literal(const uint8_t* operand, size_t length) {
  if (length < 1) return fail(kMalformed);
  // The first operand byte is the delimiter; the literal ends at its next unescaped occurrence,
  // and any bytes after it are ignored.
  uint8_t delimiter = operand[0];
  // A shared scratch buffer; push_text copies it into a fresh text buffer.
  std::string& out = s_.scratch;
  out.clear();
  size_t i = 1;
  while (true) {
    if (i >= length) return fail(kMalformed);  // the closing delimiter is missing
    uint8_t c = operand[i];
    if (c == '\\' && i + 1 < length) {
      uint8_t next = operand[i + 1];
      if (next == '\\' || next == 'n' || next == 't') {
        out += next == '\\' ? '\\' : next == 'n' ? '\n' : '\t';
        i += 2;
        continue;
      }
      // The character after a dropped backslash then goes through the checks below like any other,
      // so a lead byte still takes its trail byte.
      c = next;  // the backslash is dropped; the character counts as it stands
      ++i;
    }
    if (c == delimiter) break;
    // Double-byte characters are copied whole, so a trail byte equal to the delimiter or a
    // backslash neither ends nor escapes the literal. A lead byte in the last position is
    // malformed.
    if (is_lead_byte(c)) {
      if (i + 1 >= length) return fail(kMalformed);
      out += char(c);
      out += char(operand[i + 1]);
      i += 2;
      continue;
    }
    out += char(c);
    ++i;
  }
  return push_text(out);
}

int Evaluator::close_array() {
  if (s_.array_depth <= 0) return fail(kMalformed);
  --s_.array_depth;
  int depth = s_.array_depth;
  uint16_t base = s_.array_base[depth];
  // The 'V' placeholder sits at `base` and the indexes above it. Example: placeholder at 3 and two
  // indexes give top 6 and count 2.
  int count = s_.top - base - 1;
  if (count > ExpressionState::kIndexes) return fail(kMalformed);
  for (int i = 0; i < count; ++i) {
    // Checked on the text marks, because a text's number slots hold 0 and would pass as an index.
    if (s_.text_index[base + 1 + i] != 0) return fail(kTextWhereNumber);
    s_.indexes[i] = s_.ints[base + 1 + i];
  }
  // The index list stays in the state after the evaluation for the declaring commands.
  s_.index_count = count;
  int number = s_.array_variable[depth];
  s_.last_variable = number;
  s_.prefix = s_.array_prefix[depth];
  // In declaration mode the outermost array stops once its indexes are recorded; the placeholder
  // and indexes stay on the stack and nothing is pushed.
  if (s_.declaration_mode && depth == 0) return 0;

  const VariableRecord& v = e_.variables[size_t(number)];
  int64_t element = 0;
  // An undeclared variable takes element 0 without bounds checks and reads as 0.
  if (v.type != VariableType::undeclared) {
    for (int i = 0; i < count && i < v.dimension_count; ++i)
      if (uint32_t(s_.indexes[i]) > uint32_t(v.dimensions[i] - 1)) return fail(kIndexOutside);
    uint64_t e = 0;
    // Row-major: for dimensions {3, 4} and indexes {2, 1}, the element is 2 * 4 + 1 = 9.
    for (int i = 0; i < v.dimension_count; ++i) e = e * uint64_t(v.dimensions[i]) + uint32_t(s_.indexes[i]);
    element = int64_t(e);
    // Missing indexes take whatever the index list holds; the element must still lie inside.
    if (element < 0 || element >= v.element_count) return fail(kIndexOutside);
  }
  s_.last_element = element;
  // The placeholder and indexes are dropped and the value takes the placeholder's place.
  s_.top = base;
  return push_variable(number, element, s_.prefix);
}

int Evaluator::binary(uint8_t code) {
  if (s_.top < 2) return fail(kMalformed);
  uint16_t l = s_.top - 2, r = s_.top - 1;
  bool ltext = s_.text_index[l] != 0, rtext = s_.text_index[r] != 0;
  // Joins two texts into the left entry's buffer, capped at kTextMax on a character boundary; the
  // result keeps the left entry's text index.
  if (code == '+' && (ltext || rtext)) {
    if (!(ltext && rtext)) return fail(kTextWhereNumber);
    std::string& left = s_.texts[s_.text_index[l]];
    const std::string& right = s_.texts[s_.text_index[r]];
    size_t room = ExpressionState::kTextMax - std::min(left.size(), ExpressionState::kTextMax);
    left.append(right, 0, cut_on_char_boundary(right, room));
    s_.top = r;
    return 0;
  }
  if ((code == '=' || code == '!') && (ltext || rtext)) {
    if (!(ltext && rtext)) return fail(kTextWhereNumber);
    bool equal = s_.texts[s_.text_index[l]] == s_.texts[s_.text_index[r]];
    // Example: '!' on two equal texts gives (false == true), which is 0.
    int64_t result = (code == '=') == equal;
    s_.ints[l] = result;
    s_.reals[l] = double(result);
    s_.text_index[l] = 0;
    s_.top = r;
    return 0;
  }
  // Any other operator treats text operands as numbers; set_text left 0 in their number slots.
  s_.text_index[l] = 0;
  s_.top = r;
  if (integer_path()) {
    // Arithmetic wraps like the machine's registers: computed unsigned.
    uint64_t a = uint64_t(s_.ints[l]), b = uint64_t(s_.ints[r]);
    int64_t sa = s_.ints[l], sb = s_.ints[r];
    int64_t v;
    switch (code) {
      case '+': v = int64_t(a + b); break;
      case '-': v = int64_t(a - b); break;
      case '*': v = int64_t(a * b); break;
      // A zero divisor gives 0; a divisor of -1 negates unsigned, so INT64_MIN / -1 wraps to
      // INT64_MIN instead of trapping.
      case '/': v = sb == 0 ? 0 : sb == -1 ? int64_t(0 - a) : sa / sb; break;
      // Both divisors give 0 for remainder, which avoids the INT64_MIN % -1 trap.
      case '%': v = sb == 0 || sb == -1 ? 0 : sa % sb; break;
      case '=': v = sa == sb; break;
      case '!': v = sa != sb; break;
      case '>': v = sa > sb; break;
      case '<': v = sa < sb; break;
      case 'Z': v = sa >= sb; break;
      case 'S': v = sa <= sb; break;
      // '&' and '|' are logical, giving 0 or 1; 'A', 'O' and '^' are bitwise.
      case '&': v = sa != 0 && sb != 0; break;
      case '|': v = sa != 0 || sb != 0; break;
      case 'A': v = int64_t(a & b); break;
      case 'O': v = int64_t(a | b); break;
      default: v = int64_t(a ^ b); break;  // '^'
    }
    s_.ints[l] = v;
  } else {
    double a = s_.reals[l], b = s_.reals[r];
    double v;
    switch (code) {
      case '+': v = a + b; break;
      case '-': v = a - b; break;
      case '*': v = a * b; break;
      // Real division by zero also gives 0, not an infinity.
      case '/': v = b == 0 ? 0 : a / b; break;
      case '=': v = a == b; break;
      case '!': v = a != b; break;
      case '>': v = a > b; break;
      case '<': v = a < b; break;
      case 'Z': v = a >= b; break;
      case 'S': v = a <= b; break;
      case '&': v = a != 0 && b != 0; break;
      case '|': v = a != 0 || b != 0; break;
      default: v = a; break;  // '%', 'A', 'O', '^' leave the left operand
    }
    s_.reals[l] = v;
  }
  return 0;
}

int Evaluator::token(uint8_t code, const uint8_t* operand, size_t length) {
  switch (code) {
    case 'B':
      if (length < 1) return fail(kMalformed);
      // 'B', 'W' and 'I' are sign-extended literals of 1, 2 and 4 bytes; 'L' holds 8 bytes, whose
      // real form may round.
      return push_number(int8_t(operand[0]), int8_t(operand[0]));
    case 'W': {
      if (length < 2) return fail(kMalformed);
      int16_t v = int16_t(load_u16(operand));
      return push_number(v, v);
    }
    case 'I': {
      if (length < 4) return fail(kMalformed);
      int32_t v = load_i32(operand);
      return push_number(v, v);
    }
    case 'L': {
      if (length < 8) return fail(kMalformed);
      int64_t v = load_i64(operand);
      return push_number(v, double(v));
    }
    case 'F': {
      if (length < 8) return fail(kMalformed);
      double v = load_f64(operand);
      // 'F' is a real literal; the integer path receives double_to_int64 of it.
      return push_number(double_to_int64(v), v);
    }
    case 'M': return text_literal(operand, length);
    case 'H': {
      if (length < 3) return fail(kMalformed);
      uint8_t prefix = operand[0];
      int number = load_u16(operand + 1);
      // The variable is recorded before the mode checks, so even a failed or labels-only
      // evaluation names it.
      s_.last_variable = number;
      s_.last_element = 0;
      s_.prefix = prefix;
      if (s_.labels_only) return fail_quietly();
      if (check_variable(number) != 0) return -1;
      // Outside brackets in declaration mode a variable is only named, not pushed.
      if (s_.declaration_mode && s_.array_depth == 0) return 0;
      return push_variable(number, 0, prefix);
    }
    case 'V': {
      if (length < 3) return fail(kMalformed);
      uint8_t prefix = operand[0];
      int number = load_u16(operand + 1);
      if (s_.labels_only) return fail_quietly();
      if (check_variable(number) != 0) return -1;
      if (s_.array_depth >= ExpressionState::kArrayDepth) return fail(kMalformed);
      // Taken before array_depth rises, since integer_path() would then always be true.
      bool real = !integer_path();
      if (push_int(0) != 0) return -1;
      if (real) s_.reals[s_.top - 1] = 0;
      int depth = s_.array_depth++;
      // The placeholder marks where this array's indexes begin; close_array reads them back from
      // this position.
      s_.array_base[depth] = uint16_t(s_.top - 1);
      s_.array_variable[depth] = uint16_t(number);
      s_.array_prefix[depth] = prefix;
      return 0;
    }
    case ')': return close_array();
    case 'v': {
      if (length < 3) return fail(kMalformed);
      int number = load_u16(operand + 1);
      if (s_.labels_only) return fail_quietly();
      if (check_variable(number) != 0) return -1;
      s_.last_variable = number;
      s_.last_element = 0;
      if (push_int(0) != 0) return -1;
      s_.reals[s_.top - 1] = 0;
      s_.reference = true;
      return 0;
    }
    case ',': return 0;
    case 'R': {
      if (s_.top < 1) return fail(kMalformed);
      uint16_t k = s_.top - 1;
      // Negation leaves a number: a text entry becomes -0, that is 0.
      s_.text_index[k] = 0;
      if (integer_path())
        s_.ints[k] = int64_t(0 - uint64_t(s_.ints[k]));
      else
        s_.reals[k] = -s_.reals[k];
      return 0;
    }
    case 's': {
      if (s_.top < 1) return fail(kMalformed);
      uint16_t k = s_.top - 1;
      // An entry that is already text is left as it is.
      if (s_.text_index[k] != 0) return 0;
      return set_text(k, integer_path() ? format_integer(s_.ints[k]) : format_fixed6(s_.reals[k]));
    }
    case 'i': {
      if (s_.top < 1) return fail(kMalformed);
      uint16_t k = s_.top - 1;
      // Parsing replaces the text with a number; an entry that is already a number is left as it
      // is.
      if (s_.text_index[k] == 0) return 0;
      const std::string& text = s_.texts[s_.text_index[k]];
      if (integer_path())
        s_.ints[k] = parse_decimal_integer(text);
      else
        s_.reals[k] = parse_double(text);
      s_.text_index[k] = 0;
      return 0;
    }
    case '+': case '-': case '*': case '/': case '%': case '=': case '!': case '>': case '<':
    case 'Z': case 'S': case '&': case '|': case 'A': case 'O': case '^':
      return binary(code);
    default: return fail(kMalformed);
  }
}

// Evaluates through the decoded form unless the cache is off or a special mode is on. The
// simple integer case runs inline here, with no evaluator object; the rest goes out of line.
[[gnu::noinline]] int evaluate_tokens(Engine& engine, bool real, const uint8_t* expr, size_t n) {
  return Evaluator(engine, real).run(expr, n);
}
[[gnu::noinline]] int evaluate_list(Engine& engine, bool real, const uint8_t* expr, const CachedExpression& c) {
  return Evaluator(engine, real).run_decoded_from_start(expr, c);
}
[[gnu::noinline]] int continue_list(Engine& engine, const uint8_t* expr, const DecodedToken* t, uint32_t top) {
  return Evaluator(engine, false).continue_checked(expr, t, top);
}

[[gnu::always_inline]] inline int evaluate(Engine& engine, bool real, const uint8_t* expr, size_t n) {
  ExpressionState& s = engine.expression;
  // Bitwise `&` on the flags gives the same result as `&&` without short-circuit branches.
  if (!(s.use_cache & !s.labels_only & !s.declaration_mode)) return evaluate_tokens(engine, real, expr, n);
  const CachedExpression& c = s.cache.lookup(expr, n);
  // Real mode and lists that are not simple run the decoded list through the checked evaluator.
  if (real || !c.simple) return evaluate_list(engine, real, expr, c);
  reset_state(s);
  uint32_t top = 0;
  const DecodedToken* t = run_simple(engine, s, c.tokens.data(), top);
  if (!t) {
    s.top = uint16_t(top);
    return 0;
  }
  // The fast loop stopped at a variable it could not read; the checked loop resumes at that same
  // token.
  return continue_list(engine, expr, t, top);
}

size_t copy_text_result(const ExpressionState& s, std::string& out) {
  // A numeric result leaves `out` untouched; an empty text result also returns 0.
  if (s.text_index[0] == 0) return 0;
  out = s.texts[s.text_index[0]];
  return out.size();
}

}  // namespace

// Expects tokens from a list that decode_expression marked simple, because run_simple checks no
// stack bounds.
int64_t evaluate_decoded_integer(Engine& engine, const uint8_t* expr, const DecodedToken* tokens) {
  ExpressionState& s = engine.expression;
  reset_state(s);
  uint32_t top = 0;
  const DecodedToken* t = run_simple(engine, s, tokens, top);
  if (!t)
    s.top = uint16_t(top);
  else
    continue_list(engine, expr, t, top);
  // Failure is not returned; callers see it through `failed` in the state.
  return s.ints[0];
}

int64_t evaluate_integer(Engine& engine, const uint8_t* expr, size_t n) {
  evaluate(engine, false, expr, n);
  // Returns entry 0 whether or not the evaluation failed.
  return engine.expression.ints[0];
}

int64_t evaluate_real_truncated(Engine& engine, const uint8_t* expr, size_t n) {
  evaluate(engine, true, expr, n);
  // Real mode, then truncated to an integer with double_to_int64.
  return double_to_int64(engine.expression.reals[0]);
}

double evaluate_integer_as_real(Engine& engine, const uint8_t* expr, size_t n) {
  evaluate(engine, false, expr, n);
  return double(engine.expression.ints[0]);
}

double evaluate_real(Engine& engine, const uint8_t* expr, size_t n) {
  evaluate(engine, true, expr, n);
  return engine.expression.reals[0];
}

size_t evaluate_text(Engine& engine, std::string& out, const uint8_t* expr, size_t n) {
  // Integer mode; evaluate_text_real below is the same in real mode.
  evaluate(engine, false, expr, n);
  return copy_text_result(engine.expression, out);
}

size_t evaluate_text_real(Engine& engine, std::string& out, const uint8_t* expr, size_t n) {
  evaluate(engine, true, expr, n);
  return copy_text_result(engine.expression, out);
}

}  // namespace mv
