// Reads every file of a set with bounds-checked cursors and prints the listing. Each printed
// expression or instruction is first compiled back and compared with the original bytes; when
// they differ the exact low-level form is printed instead.
#include "disassembler.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "command_table.h"
#include "common/crc32.h"
#include "common/cp932.h"
#include "common/le_reader.h"
#include "common/script_key.h"
#include "expression_compiler.h"
#include "language.h"
#include "lexer.h"
#include "platform/text_codec.h"

namespace mv::asmtool {
namespace {

using mbn::Bytes;

// Thrown by the reading steps with a message; disassemble catches it and returns the message as
// the error in place of a listing.
struct Failure {
  std::string message;
};

// ------------------------------------------------------------------ decompiling expressions

struct Entry {
  std::string text;
  // Precedence of the text's outermost operator: binary operators use the levels 0 to 8 from kOps,
  // and every other form stays at 10, so it never needs parentheses as an operand.
  int prec = 10;  // 10 primary, 0 ... 8 binary levels
  // Set only for the 'V' base of an indexed variable; ')' gathers the entries above it as indexes,
  // and pop refuses to consume it.
  bool marker = false;
  // Nesting count: a literal is 0 and "a + b" is max(0, 0) + 1 = 1; a final depth above 100 makes
  // the whole result empty.
  int depth = 0;  // nesting, so that the printed text stays within what the parser accepts
};

// Quotes UTF-8 text. Backslash, quote, newline, tab and CR get letter escapes, and other control
// bytes and 0x7F become \xNN (byte 0x01 gives \x01). Bytes from 0x80 up pass through, so multibyte
// characters stay intact.
std::string escape_text(const std::string& utf8) {
  std::string s = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\r': s += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          s += buf;
        } else {
          s += char(c);
        }
    }
  }
  return s + "\"";
}

// Writes x"..." with two lowercase hex digits per byte, so bytes 0x41 0x0A give x"410a"; buf holds
// two digits plus the terminator.
std::string hex_literal(const std::string& bytes) {
  std::string s = "x\"";
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    s += buf;
  }
  return s + "\"";
}

// A CP932 text as a source literal: quoted when it converts both ways unchanged.
std::string text_literal(const std::string& cp932) {
  std::string utf8 = cp932_to_utf8(cp932);
  // The quoted form is used only when converting to UTF-8 and back reproduces every CP932 byte;
  // otherwise the exact bytes are printed in hex.
  if (utf8_to_cp932(utf8) == cp932) return escape_text(utf8);
  return hex_literal(cp932);
}

// True when the first character is a letter or underscore and every character is alphanumeric,
// underscore or dot: "scene.start" passes and "1st" does not. Labels that fail are printed as text
// literals.
bool plain_identifier(const std::string& s) {
  if (s.empty() || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.')) return false;
  return true;
}

// The text a literal token stands for, read the way the evaluator reads it.
}  // namespace

// The first byte is the delimiter, and the token is valid only if the matching delimiter is its
// last byte, so fewer than 2 bytes can never hold one. Any other layout gives nullopt.
std::optional<std::string> decode_text_literal(const uint8_t* p, size_t n) {
  if (n < 2) return std::nullopt;
  uint8_t delimiter = p[0];
  std::string out;
  size_t i = 1;
  while (i < n) {
    uint8_t c = p[i];
    // A delimiter before the last byte means bytes trail after the closing quote, which is
    // rejected.
    if (c == delimiter) return i + 1 == n ? std::optional<std::string>(out) : std::nullopt;
    // Only \\, \n and \t produce a special character; a backslash in the last byte falls through
    // and is copied, after which no closing delimiter can follow.
    if (c == '\\' && i + 1 < n) {
      uint8_t e = p[i + 1];
      if (e == '\\') { out += '\\'; i += 2; continue; }
      if (e == 'n') { out += '\n'; i += 2; continue; }
      if (e == 't') { out += '\t'; i += 2; continue; }
      // Any other escape drops the backslash, and the next byte is read as usual in the next pass,
      // so a delimiter after it still closes the text.
      ++i;
      continue;
    }
    // A CP932 lead byte and its trail byte are copied as a pair, so a trail byte equal to a
    // backslash or the delimiter neither escapes nor ends the text.
    if (is_lead_byte(c) && i + 1 < n) {
      out += char(c);
      out += char(p[i + 1]);
      i += 2;
      continue;
    }
    out += char(c);
    ++i;
  }
  // The bytes ran out before the closing delimiter.
  return std::nullopt;
}

namespace {

// Reads a 3-byte operand: a prefix byte (0, '#' or '`') and a little-endian 16-bit number. For
// example '#', 0x2A, 0x01 gives "#$298" (42 + 256). Any other prefix clears ok, but the text is
// still built.
std::string variable_text(const uint8_t* p, bool& ok) {
  std::string s;
  if (p[0] == '#') s = "#";
  else if (p[0] == '`') s = "`";
  else if (p[0] != 0) ok = false;
  return s + "$" + std::to_string(p[1] | p[2] << 8);
}

}  // namespace

// Replays postfix records (code byte, 16-bit little-endian payload length, payload) on a stack to
// rebuild infix text. It returns "" for a truncated or malformed record, leftover or missing
// operands, a stray marker or nesting above 100, and callers treat "" as having no infix form.
std::string decompile_expression(const Bytes& e) {
  std::vector<Entry> stack;
  size_t i = 0;
  bool ok = true;
  // Popping from an empty stack or onto a marker clears ok and yields an empty Entry; the main
  // loop then stops at its next check.
  auto pop = [&]() {
    if (stack.empty() || stack.back().marker) { ok = false; return Entry{}; }
    Entry x = stack.back();
    stack.pop_back();
    return x;
  };
  while (i < e.size() && ok) {
    // A record header or payload that runs past the end yields an empty result at once.
    if (i + 3 > e.size()) return "";
    char code = char(e[i]);
    size_t n = size_t(e[i + 1] | e[i + 2] << 8);
    if (i + 3 + n > e.size()) return "";
    const uint8_t* p = e.data() + i + 3;
    i += 3 + n;
    // Every fixed-size code requires its exact payload length and clears ok otherwise.
    auto sized = [&](size_t want) { if (n != want) ok = false; return ok; };
    switch (code) {
      // Sign-extended, so payload 0xFF prints "-1".
      case 'B': if (sized(1)) stack.push_back({std::to_string(int8_t(p[0]))}); break;
      case 'W': if (sized(2)) stack.push_back({std::to_string(int16_t(load_u16(p)))}); break;
      case 'I': if (sized(4)) stack.push_back({std::to_string(load_i32(p))}); break;
      case 'L': if (sized(8)) stack.push_back({std::to_string(load_i64(p))}); break;
      // Non-finite reals have no literal. %.17g keeps enough digits to read back the same double,
      // and ".0" is added when there is no '.' or 'e', so 3 prints "3.0" and reads back as a real.
      case 'F': {
        if (!sized(8)) break;
        double d = load_f64(p);
        if (!std::isfinite(d)) { ok = false; break; }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        std::string s = buf;
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        stack.push_back({s});
        break;
      }
      // The payload is a whole literal token, delimiter included, and is reprinted in source form.
      case 'M': {
        std::optional<std::string> t = decode_text_literal(p, n);
        if (!t) { ok = false; break; }
        stack.push_back({text_literal(*t)});
        break;
      }
      // 'H' is a plain variable, 'v' a reference, and 'V' the marked base of an indexed element
      // that a later ')' completes.
      case 'H': if (sized(3)) stack.push_back({variable_text(p, ok)}); break;
      case 'v': if (sized(3)) stack.push_back({"ref(" + variable_text(p, ok) + ")"}); break;
      case 'V': if (sized(3)) stack.push_back({variable_text(p, ok), 10, true}); break;
      // Commas separate indexes only in the bytes; nothing is pushed.
      case ',': if (!sized(0)) break; break;
      // Collects every entry above the nearest marker as indexes, in order. For example V $5, I 1,
      // I 2, ')' becomes "$5[1, 2]" at depth 1. At least one index is required.
      case ')': {
        if (!sized(0)) break;
        std::vector<std::string> indexes;
        int depth = 0;
        while (!stack.empty() && !stack.back().marker) {
          indexes.insert(indexes.begin(), stack.back().text);
          depth = std::max(depth, stack.back().depth);
          stack.pop_back();
        }
        if (stack.empty() || indexes.empty()) { ok = false; break; }
        std::string s = stack.back().text + "[";
        for (size_t k = 0; k < indexes.size(); ++k) s += (k ? ", " : "") + indexes[k];
        stack.back() = {s + "]", 10, false, depth + 1};
        break;
      }
      // Negation always parenthesises its operand, so its precedence is never needed.
      case 'R': { if (!sized(0)) break; Entry x = pop(); stack.push_back({"-(" + x.text + ")", 10, false, x.depth + 1}); break; }
      case 's': { if (!sized(0)) break; Entry x = pop(); stack.push_back({"str(" + x.text + ")", 10, false, x.depth + 1}); break; }
      case 'i': { if (!sized(0)) break; Entry x = pop(); stack.push_back({"num(" + x.text + ")", 10, false, x.depth + 1}); break; }
      // Binary operators pop the right operand, then the left. The left operand gets parentheses
      // only if its level is lower and the right one if it is lower or equal. So a b - c - prints
      // "a - b - c", while a b c - - prints "a - (b - c)".
      default: {
        static const struct { char code; const char* text; int level; } kOps[] = {
            {'|', "||", 0}, {'&', "&&", 1}, {'O', "|", 2}, {'^', "^", 3}, {'A', "&", 4}, {'=', "==", 5},
            {'!', "!=", 5}, {'<', "<", 6},  {'>', ">", 6},  {'S', "<=", 6}, {'Z', ">=", 6}, {'+', "+", 7},
            {'-', "-", 7},  {'*', "*", 8},  {'/', "/", 8},  {'%', "%", 8}};
        bool found = false;
        for (const auto& op : kOps) {
          if (op.code != code) continue;
          found = true;
          if (!sized(0)) break;
          Entry b = pop(), a = pop();
          if (!ok) break;
          std::string l = a.prec < op.level ? "(" + a.text + ")" : a.text;
          std::string r = b.prec <= op.level ? "(" + b.text + ")" : b.text;
          stack.push_back({l + " " + op.text + " " + r, op.level, false, std::max(a.depth, b.depth) + 1});
        }
        // A code that is neither a known record nor an operator makes the whole expression
        // unprintable.
        if (!found) ok = false;
      }
    }
  }
  // Exactly one finished, unmarked entry within the depth limit must remain.
  if (!ok || stack.size() != 1 || stack[0].marker || stack[0].depth > 100) return "";
  return stack[0].text;
}

namespace {

// ------------------------------------------------------------------ reading the files

struct Record {
  // One 12-byte operand record. For most arguments offset and length locate bytes in the
  // expression area; for Position arguments length carries a code position.
  uint8_t id, unused, type, op;
  uint32_t length, offset;
};

// An end-of-message-block instruction carries a 4-byte operand (message set) in place of records.
struct Instruction {
  uint32_t position;
  uint8_t opcode;
  uint32_t line;
  bool message = false;
  uint32_t operand = 0;
  std::vector<Record> records;
};

// Files are looked up under backslash-separated names; a missing one aborts the whole listing.
const Bytes& need(const std::map<std::string, Bytes>& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) throw Failure{"missing file " + name};
  return it->second;
}

void check(const LeReader& r, const std::string& what) {
  // Any read past the end leaves the reader not ok, and the file is reported as damaged.
  if (!r.ok()) throw Failure{what + " is damaged (it ends inside a record)"};
}

// read_all fills every descriptor first. print_project then prints the project settings and
// registers declared variables in numbers_ before any script is printed, because symbols() and
// exact_infix depend on that state.
class Disassembler {
 public:
  explicit Disassembler(const std::map<std::string, Bytes>& files) : files_(files) {}

  std::string run() {
    read_all();
    print_project();
    for (size_t s = 0; s < scripts_.size(); ++s) print_script(s);
    return out_;
  }

 private:
  void line(const std::string& s) { out_ += s + "\n"; }

  // Parses the seven fixed files into descriptors; every count and length is checked against the
  // data before it is used.
  void read_all() {
    {  // command table
      const Bytes& b = need(files_, "mvbin\\mvc.mbn");
      LeReader r(b.data(), b.size(), 8);
      int32_t n = r.i32();
      r.skip(4);
      check(r, "mvbin\\mvc.mbn");
      // Only 0 to 256 commands are accepted.
      if (n < 0 || n > 256) throw Failure{"mvbin\\mvc.mbn declares " + std::to_string(n) + " commands"};
      for (int32_t k = 0; k < n; ++k) {
        mbn::CommandDesc c;
        c.name = std::string(r.cstring());
        uint8_t a = r.u8();
        for (uint8_t j = 0; j < a; ++j) {
          mbn::ArgumentDesc d;
          d.name = std::string(r.cstring());
          d.evaluation_class = r.u8();
          d.range_class = r.u8();
          c.arguments.push_back(d);
        }
        check(r, "mvbin\\mvc.mbn");
        commands_.commands.push_back(c);
      }
      // Exactly 37 errno texts and a 256-byte key table follow the commands.
      for (int k = 0; k < 37; ++k) commands_.errno_texts.push_back(std::string(r.cstring()));
      const uint8_t* keys = r.bytes(256);
      check(r, "mvbin\\mvc.mbn");
      // The copy happens only after check passed, so a short file throws before keys is read.
      std::memcpy(commands_.key_names.data(), keys, 256);
    }
    {  // header
      const Bytes& b = need(files_, "mvbin\\mvt.mbn");
      LeReader r(b.data(), b.size(), 4);
      header_.version = r.u32();
      header_.highest_variable = r.i32();
      header_.project_value = r.i32();
      check(r, "mvbin\\mvt.mbn");
    }
    {  // script list
      const Bytes& b = need(files_, "mvbin\\mvt_list.mbn");
      LeReader r(b.data(), b.size(), 8);
      int32_t n = r.i32();
      check(r, "mvbin\\mvt_list.mbn");
      // Only 0 to 65536 scripts are accepted.
      if (n < 0 || n > 65536) throw Failure{"mvbin\\mvt_list.mbn declares " + std::to_string(n) + " scripts"};
      for (int32_t k = 0; k < n; ++k) {
        mbn::ScriptListEntry e;
        e.number = r.i32();
        uint32_t len = r.u32();
        const uint8_t* p = r.bytes(len);
        // Each entry ends with 16 bytes that are skipped.
        r.skip(16);
        check(r, "mvbin\\mvt_list.mbn");
        e.file_name.assign(reinterpret_cast<const char*>(p), len);
        scripts_.push_back(e);
      }
    }
    {  // labels
      const Bytes& b = need(files_, "mvbin\\mvl.mbn");
      LeReader r(b.data(), b.size(), 8);
      int32_t n = r.i32();
      // A 1024-byte block after the count is skipped.
      r.skip(1024);
      check(r, "mvbin\\mvl.mbn");
      if (n < 0) throw Failure{"mvbin\\mvl.mbn declares a negative label count"};
      for (int32_t k = 0; k < n; ++k) {
        mbn::LabelDesc l;
        uint8_t len = r.u8();
        const uint8_t* p = r.bytes(len);
        uint32_t crc = r.u32();
        l.code_position = r.u32();
        l.script = r.u16();
        l.block_depth = r.u8();
        l.loop_depth = r.u8();
        check(r, "mvbin\\mvl.mbn");
        l.name.assign(reinterpret_cast<const char*>(p), len);
        // A CRC is kept only when it differs from the CRC32 of the name, so the listing mentions
        // only the unusual ones.
        if (crc != crc32(l.name)) l.crc = crc;
        labels_.push_back(l);
      }
    }
    {  // declarations
      const Bytes& b = need(files_, "mvbin\\mvv.mbn");
      LeReader r(b.data(), b.size(), 8);
      // The declaration count is 16-bit, so no range check is needed.
      uint16_t n = r.u16();
      check(r, "mvbin\\mvv.mbn");
      for (uint16_t k = 0; k < n; ++k) {
        mbn::DeclarationDesc d;
        d.kind = r.u8();
        d.script = r.u16();
        d.variable = r.u16();
        d.type = r.u8();
        uint8_t dims = r.u8();
        for (uint8_t j = 0; j < dims; ++j) d.sizes.push_back(r.u32());
        // The value depends on the type: 1 is an i64, 2 is an f64, and 3 is a 16-bit length plus
        // expression bytes; other types carry no value.
        if (d.type == 1) d.integer_value = r.i64();
        else if (d.type == 2) d.real_value = r.f64();
        else if (d.type == 3) {
          uint16_t m = r.u16();
          const uint8_t* p = r.bytes(m);
          // bytes may fail on a short file, so the null pointer is not dereferenced; the check
          // just below then throws.
          if (p) d.text_expression.assign(p, p + m);
        }
        check(r, "mvbin\\mvv.mbn");
        declarations_.push_back(d);
      }
    }
    {  // error texts
      const Bytes& b = need(files_, "mvbin\\mve.mbn");
      LeReader r(b.data(), b.size(), 8);
      int32_t n = r.i32();
      r.skip(4);
      check(r, "mvbin\\mve.mbn");
      if (n < 0) throw Failure{"mvbin\\mve.mbn declares a negative count"};
      for (int32_t k = 0; k < n; ++k) {
        mbn::ErrorTextDesc t;
        t.number = r.u32();
        t.text = std::string(r.cstring());
        check(r, "mvbin\\mve.mbn");
        error_texts_.push_back(t);
      }
    }
    {  // configuration
      const Bytes& b = need(files_, "mvbin\\mvcfg.mbn");
      LeReader r(b.data(), b.size(), 20);
      config_.width = r.i32();
      config_.height = r.i32();
      const uint8_t* image = r.bytes(8);
      const uint8_t* sound = r.bytes(4);
      config_.frame_thread_mode = r.i32();
      config_.debug_mode = r.i32();
      config_.sound_enabled = r.i32();
      config_.resizable_frame = r.i32();
      config_.window_frame = r.i32();
      r.skip(4);
      uint16_t t = r.u16();
      const uint8_t* title = r.bytes(t);
      check(r, "mvbin\\mvcfg.mbn");
      // The search orders and title are copied only after the check, so every pointer is valid.
      std::memcpy(config_.image_search_order.data(), image, 8);
      std::memcpy(config_.sound_search_order.data(), sound, 4);
      config_.title.assign(reinterpret_cast<const char*>(title), t);
    }
  }

  // ---------------------------------------------------------------- project section
  static bool same_commands(const mbn::CommandTableDesc& a, const mbn::CommandTableDesc& b) {
    // Commands match by position, name and, for each argument, name and both classes.
    if (a.commands.size() != b.commands.size()) return false;
    for (size_t i = 0; i < a.commands.size(); ++i) {
      const auto &x = a.commands[i], &y = b.commands[i];
      if (x.name != y.name || x.arguments.size() != y.arguments.size()) return false;
      for (size_t j = 0; j < x.arguments.size(); ++j)
        if (x.arguments[j].name != y.arguments[j].name || x.arguments[j].evaluation_class != y.arguments[j].evaluation_class ||
            x.arguments[j].range_class != y.arguments[j].range_class)
          return false;
    }
    return true;
  }

  static bool same_declaration(const mbn::DeclarationDesc& a, const mbn::DeclarationDesc& b) {
    // Only the value field matching the type is compared; reals are compared bitwise, so 0.0 and
    // -0.0 differ and identical NaN bits match.
    return a.kind == b.kind && a.script == b.script && a.variable == b.variable && a.type == b.type &&
           a.sizes == b.sizes && (a.type != 1 || a.integer_value == b.integer_value) &&
           (a.type != 2 || std::memcmp(&a.real_value, &b.real_value, 8) == 0) &&
           (a.type != 3 || a.text_expression == b.text_expression);
  }

  // Prints the project directives. The command table, error texts and system declarations are
  // printed as "standard" when they match the built-in ones, and in full otherwise; errno texts
  // and key names are printed only where they differ.
  void print_project() {
    line("// Listing of a compiled script set: assemble it with mvasm to get the same files.");
    line("title " + text_literal(config_.title));
    line("size " + std::to_string(config_.width) + " " + std::to_string(config_.height));
    std::string s = "image_order";
    for (uint8_t v : config_.image_search_order) s += " " + std::to_string(v);
    line(s);
    s = "sound_order";
    for (uint8_t v : config_.sound_search_order) s += " " + std::to_string(v);
    line(s);
    line("frame_thread " + std::to_string(config_.frame_thread_mode));
    line("debug " + std::to_string(config_.debug_mode));
    line("sound " + std::to_string(config_.sound_enabled));
    line("resizable " + std::to_string(config_.resizable_frame));
    line("window_frame " + std::to_string(config_.window_frame));
    line("version " + std::to_string(header_.version));
    line("project_value " + std::to_string(header_.project_value));
    line("highest_variable " + std::to_string(header_.highest_variable));

    mbn::CommandTableDesc standard = standard_command_table();
    if (same_commands(commands_, standard)) {
      line("commands standard");
    } else {
      line("commands none");
      for (const mbn::CommandDesc& c : commands_.commands) {
        // Each argument is printed as one literal "name:evaluation:range", for example "x:0:0".
        std::string l = "command " + text_literal(c.name);
        for (const mbn::ArgumentDesc& a : c.arguments)
          l += " " + text_literal(a.name + ":" + std::to_string(a.evaluation_class) + ":" + std::to_string(a.range_class));
        line(l);
      }
    }
    for (size_t k = 0; k < 37; ++k)
      if (commands_.errno_texts[k] != standard.errno_texts[k])
        line("errno_text " + std::to_string(k) + " " + text_literal(commands_.errno_texts[k]));
    for (size_t j = 0; j < 256; ++j)
      if (commands_.key_names[j] != standard.key_names[j])
        line("key_name " + std::to_string(j) + " " + std::to_string(commands_.key_names[j]));

    // The error texts match only with the same count and, in order, equal numbers and texts.
    std::vector<mbn::ErrorTextDesc> std_errors = standard_error_texts();
    bool same_errors = std_errors.size() == error_texts_.size();
    for (size_t k = 0; same_errors && k < std_errors.size(); ++k)
      same_errors = std_errors[k].number == error_texts_[k].number && std_errors[k].text == error_texts_[k].text;
    if (same_errors) {
      line("error_texts standard");
    } else {
      line("error_texts none");
      for (const mbn::ErrorTextDesc& t : error_texts_)
        line("error_text " + std::to_string(t.number) + " " + text_literal(t.text));
    }

    std::vector<mbn::DeclarationDesc> system = standard_system_declarations();
    size_t first = 0;
    // The standard system declarations are left out only when they form an exact prefix of the
    // file's list; otherwise every declaration is printed.
    if (declarations_.size() >= system.size()) {
      bool same = true;
      for (size_t k = 0; same && k < system.size(); ++k) same = same_declaration(system[k], declarations_[k]);
      if (same) first = system.size();
    }
    line(first ? "system_values standard" : "system_values none");
    // Every printed declaration is known to the assembler before any code (its first pass).
    for (size_t k = first; k < declarations_.size(); ++k) {
      const mbn::DeclarationDesc& d = declarations_[k];
      if (d.type >= 1 && d.type <= 3) {
        // Registered with known = false, so symbols() resolves their numbers to the declared type
        // and sizes when expressions are compiled back.
        VarInfo v;
        v.number = d.variable;
        v.type = ValueType(d.type);
        v.sizes = d.sizes;
        v.known = false;
        numbers_[d.variable] = v;
      }
    }
    for (size_t k = first; k < declarations_.size(); ++k) print_declaration(declarations_[k]);
  }

  // Only kinds 1 (global) and 2 (local) with types 1 to 3 have a source form; anything else
  // becomes a comment line. Script 0 is left out of the printed line.
  void print_declaration(const mbn::DeclarationDesc& d) {
    if ((d.kind != 1 && d.kind != 2) || d.type < 1 || d.type > 3) {
      line("// declaration of $" + std::to_string(d.variable) + " with kind " + std::to_string(d.kind) + " and type " +
           std::to_string(d.type) + " has no source form");
      return;
    }
    std::string s = d.kind == 1 ? "global" : "local";
    if (d.script) s += " script=" + std::to_string(d.script);
    s += d.type == 1 ? " int" : d.type == 2 ? " real" : " text";
    s += " $" + std::to_string(d.variable);
    if (!d.sizes.empty()) {
      s += "[";
      for (size_t k = 0; k < d.sizes.size(); ++k) s += (k ? ", " : "") + std::to_string(d.sizes[k]);
      s += "]";
    }
    if (d.type == 1) {
      s += " = " + std::to_string(d.integer_value);
    } else if (d.type == 2) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", d.real_value);
      std::string r = buf;
      // A non-finite real cannot be written as a literal, so only a comment is printed and the
      // declaration line is dropped.
      if (!std::isfinite(d.real_value)) {
        line("// $" + std::to_string(d.variable) + " has an initial value without source form");
        return;
      }
      if (r.find_first_of(".e") == std::string::npos) r += ".0";
      s += " = " + r;
    } else {
      // A text initial value is printed as infix only if it compiles back to the same bytes with
      // text type; otherwise the raw tokens go in braces.
      std::optional<std::string> infix = exact_infix(d.text_expression, nullptr);
      // exact_infix has just stored this text's type in expression_types_.
      if (infix && expression_types_[*infix] == ValueType::Text) {
        s += " = " + *infix;
      } else {
        bool ok;
        std::string raw = format_raw_tokens(d.text_expression, ok);
        if (!ok) {
          line("// $" + std::to_string(d.variable) + " has a damaged initial text");
          return;
        }
        s += " = {" + raw + "}";
      }
    }
    line(s);
  }

  // ---------------------------------------------------------------- oracle
  Symbols symbols() {
    // Name lookup always fails, so a printed expression can only refer to variables as $n. Numbers
    // resolve from numbers_ first, then from system values below 1000, and otherwise to a bare
    // variable, always with known = false.
    return Symbols{[](const std::string&) -> std::optional<VarInfo> { return std::nullopt; },
                   [this](uint16_t n) -> VarInfo {
                     auto it = numbers_.find(n);
                     if (it != numbers_.end()) return it->second;
                     if (n < 1000) {
                       VarInfo v = system_var_info(n);
                       v.known = false;
                       return v;
                     }
                     VarInfo v;
                     v.number = n;
                     v.known = false;
                     return v;
                   }};
  }

  // The infix text when compiling it gives exactly `bytes` (and passes `arg`'s type check).
  std::optional<std::string> exact_infix(const Bytes& bytes, const std::pair<const CommandInfo*, const ArgInfo*>* arg,
                                         CompiledExpression* compiled = nullptr) {
    // The candidate text is lexed and compiled with the current symbols, and is accepted only if
    // the result is byte-identical and, when given, passes the argument check. Any AsmError
    // rejects it. The type is recorded in expression_types_ under the text.
    std::string text = decompile_expression(bytes);
    if (text.empty()) return std::nullopt;
    try {
      std::vector<Token> t = lex_line(text);
      Symbols sym = symbols();
      CompiledExpression e = compile_whole_expression(t, 0, sym);
      if (e.bytes != bytes) return std::nullopt;
      if (arg && arg->second) check_argument(*arg->first, *arg->second, e);
      expression_types_[text] = e.type;
      if (compiled) *compiled = e;
      return text;
    } catch (const AsmError&) {
      return std::nullopt;
    }
  }

  // ---------------------------------------------------------------- scripts
  void print_script(size_t index) {
    const mbn::ScriptListEntry& entry = scripts_[index];
    line("");
    line("begin script " + text_literal(entry.file_name));
    // The script's image file name comes from its number; a missing image prints a note and an
    // empty script block.
    std::string name = mbn::script_image_name(entry.number);
    auto it = files_.find(name);
    if (it == files_.end()) {
      line("// " + name + " is missing");
      line("end script");
      return;
    }
    const Bytes& b = it->second;
    LeReader r(b.data(), b.size(), 8);
    int32_t c = r.i32(), e = r.i32();
    check(r, name);
    // A 32-byte head holds the code length c and the expression length e; the sums are taken in 64
    // bits so large values cannot wrap before the size test.
    if (c < 0 || e < 0 || uint64_t(32) + uint64_t(c) + uint64_t(e) > b.size())
      throw Failure{name + " is damaged (its sections do not fit in the file)"};
    std::array<uint8_t, 4> key = script_key();
    Bytes code(b.begin() + 32, b.begin() + 32 + c), exprs(b.begin() + 32 + c, b.begin() + 32 + c + e);
    // Each section is XORed with the 4-byte key, restarting at the section's start: byte i uses
    // key[i % 4].
    for (size_t i = 0; i < code.size(); ++i) code[i] ^= key[i % 4];
    for (size_t i = 0; i < exprs.size(); ++i) exprs[i] ^= key[i % 4];

    // Labels of this script print before the instruction at their position. The final call with
    // rest = true prints those left over and notes any whose position matched no instruction
    // start.
    std::vector<const mbn::LabelDesc*> here;
    for (const mbn::LabelDesc& l : labels_)
      if (l.script == entry.number) here.push_back(&l);
    std::vector<bool> printed(here.size());
    auto print_labels = [&](uint32_t position, bool rest) {
      for (size_t k = 0; k < here.size(); ++k) {
        const mbn::LabelDesc* l = here[k];
        if (printed[k] || (!rest && l->code_position != position)) continue;
        printed[k] = true;
        if (rest && l->code_position != position)
          line("// the next label pointed at code position " + std::to_string(l->code_position));
        std::string n = plain_identifier(l->name) ? l->name : text_literal(l->name);
        std::string s = "label " + n + " block=" + std::to_string(l->block_depth) + " loop=" + std::to_string(l->loop_depth);
        if (l->crc) s += "  // stored with another CRC, " + std::to_string(*l->crc);
        line(s);
      }
    };

    // cursor_ is how far the expression area has been consumed; records are printed as expressions
    // only when they continue exactly where the previous one ended.
    cursor_ = 0;
    exprs_ = &exprs;
    size_t pos = 0;
    while (pos < code.size()) {
      print_labels(uint32_t(pos), false);
      // Each instruction has 6 bytes: opcode, record count and a 32-bit line number.
      // End-of-message-block adds a 4-byte operand; the rest add 12 bytes per record, so a count
      // of 2 takes 6 + 24 = 30 bytes.
      if (pos + 6 > code.size()) {
        line("// the code ends inside an instruction at " + std::to_string(pos));
        break;
      }
      Instruction in;
      in.position = uint32_t(pos);
      in.opcode = code[pos];
      uint8_t count = code[pos + 1];
      in.line = load_u32(&code[pos + 2]);
      if (in.opcode == op::kEndMessageBlock) {
        if (pos + 10 > code.size()) {
          line("// the code ends inside an instruction at " + std::to_string(pos));
          break;
        }
        in.message = true;
        in.operand = load_u32(&code[pos + 6]);
        pos += 10;
      } else {
        if (pos + 6 + 12 * size_t(count) > code.size()) {
          line("// the code ends inside an instruction at " + std::to_string(pos));
          break;
        }
        for (uint8_t k = 0; k < count; ++k) {
          const uint8_t* p = &code[pos + 6 + 12 * size_t(k)];
          in.records.push_back({p[0], p[1], p[2], p[3], load_u32(p + 4), load_u32(p + 8)});
        }
        pos += 6 + 12 * size_t(count);
      }
      print_instruction(in);
    }
    // Labels at the end of the code, or at no instruction start, are printed last.
    print_labels(uint32_t(code.size()), true);
    // Any bytes beyond the cursor were reached by no in-order record.
    if (cursor_ != exprs.size())
      line("// " + std::to_string(exprs.size() - cursor_) + " bytes of the expression area are not used by any instruction");
    line("end script");
  }

  // The id is omitted because the argument name or #id is already printed before it.
  std::string raw_record(const Record& r) {
    return "raw(" + std::to_string(r.unused) + ", " + std::to_string(r.type) + ", " + std::to_string(r.op) + ", " +
           std::to_string(r.length) + ", " + std::to_string(r.offset) + ")";
  }

  // A record reads as an expression only if unused is zero, op is at most 8, it starts exactly at
  // the cursor and it fits in the area; otherwise it prints raw and the cursor stays put.
  bool at_cursor(const Record& r) const {
    return r.unused == 0 && r.op <= 8 && r.offset == cursor_ && uint64_t(r.offset) + r.length <= exprs_->size();
  }

  // Callers check at_cursor first, so the slice is in range.
  Bytes take(const Record& r) {
    Bytes b(exprs_->begin() + r.offset, exprs_->begin() + r.offset + r.length);
    cursor_ += r.length;
    return b;
  }

  // Printed only when the stored type differs from the expected one: actual 1 with assumed 3 gives
  // "/1".
  static std::string type_suffix(uint8_t actual, uint8_t assumed) {
    return actual == assumed ? "" : "/" + std::to_string(actual);
  }

  // Opcodes from 91 up have no command and print as "#n"; record ids outside the command's
  // argument list print as "#id".
  void print_instruction(const Instruction& in) {
    std::string prefix = "@" + std::to_string(in.line) + " ";
    std::string where = "  ; " + std::to_string(in.position);
    const CommandInfo* cmd = in.opcode < 91 ? &standard_commands()[in.opcode] : nullptr;
    std::string name = cmd ? cmd->name : "#" + std::to_string(in.opcode);
    if (in.message) {
      line(prefix + name + " " + std::to_string(in.operand) + where);
      return;
    }
    // Assignments try the compact "$n op value" form first and fall back to the general form.
    if (in.opcode == op::kAssign && try_assignment(in, prefix, where)) return;

    std::string s = prefix + name;
    for (size_t k = 0; k < in.records.size(); ++k) {
      const Record& r = in.records[k];
      const ArgInfo* arg = cmd && r.id < cmd->arguments.size() ? &cmd->arguments[r.id] : nullptr;
      s += k ? ", " : " ";
      s += arg ? arg->name : "#" + std::to_string(r.id);
      if (arg && arg->kind == ArgKind::Position) {
        // The "=> n" form is used only when every field but length is zero; anything else keeps
        // all fields raw.
        if (r.unused == 0 && r.type == 0 && r.op == 0 && r.offset == 0) s += " => " + std::to_string(r.length);
        else s += " = " + raw_record(r);
        continue;
      }
      if (!at_cursor(r)) {
        s += " = " + raw_record(r);
        continue;
      }
      std::string op = std::string(" ") + assignment_operator_text(r.op) + " ";
      Bytes bytes = take(r);
      // RawText bytes are the literal text itself; the expected type is 3.
      if (arg && arg->kind == ArgKind::RawText) {
        s += type_suffix(r.type, 3) + op + text_literal(std::string(bytes.begin(), bytes.end()));
        continue;
      }
      std::pair<const CommandInfo*, const ArgInfo*> check_with{cmd, arg};
      CompiledExpression compiled;
      // Infix is used only when it compiles back identically and passes this argument's type
      // check.
      std::optional<std::string> infix = exact_infix(bytes, &check_with, &compiled);
      if (infix) {
        s += type_suffix(r.type, compiled.expression_type()) + op + *infix;
        // The first argument of a declaring command registers the variable's new type, so later
        // expressions that use it compile back to the same bytes.
        if ((in.opcode == op::kDeclareInteger || in.opcode == op::kDeclareReal || in.opcode == op::kDeclareText) &&
            r.id == 0 && compiled.is_variable) {
          VarInfo v = symbols().by_number(compiled.variable);
          v.type = in.opcode == op::kDeclareInteger ? ValueType::Integer
                   : in.opcode == op::kDeclareReal  ? ValueType::Real
                                                    : ValueType::Text;
          v.known = false;
          numbers_[v.number] = v;
        }
      } else {
        // Anything without a reproducible infix is printed as raw tokens in braces, with expected
        // type 1.
        bool ok;
        std::string raw = format_raw_tokens(bytes, ok);
        if (!ok) {
          // Cannot happen for a well-formed token list; keep the bytes as a text record.
          cursor_ -= r.length;
          s += " = " + raw_record(r);
          continue;
        }
        s += type_suffix(r.type, 1) + op + "{" + raw + "}";
      }
    }
    line(s + where);
  }

  // Accepts exactly two records, ids 0 and 1, with the value's bytes right after the target's and
  // op 0 on the value. Both must round-trip, the target must be a bare $ variable, both types must
  // match the stored ones and check_assignment must accept. Only then are both consumed.
  bool try_assignment(const Instruction& in, const std::string& prefix, const std::string& where) {
    if (in.records.size() != 2) return false;
    const Record &a = in.records[0], &b = in.records[1];
    if (a.id != 0 || b.id != 1 || b.op != 0 || !at_cursor(a)) return false;
    if (uint64_t(a.offset) + a.length != b.offset || b.unused != 0 || uint64_t(b.offset) + b.length > exprs_->size())
      return false;
    Bytes ta(exprs_->begin() + a.offset, exprs_->begin() + a.offset + a.length);
    Bytes tb(exprs_->begin() + b.offset, exprs_->begin() + b.offset + b.length);
    CompiledExpression ca, cb;
    std::optional<std::string> target = exact_infix(ta, nullptr, &ca);
    std::optional<std::string> value = exact_infix(tb, nullptr, &cb);
    if (!target || !value || (*target)[0] != '$' || !ca.is_variable) return false;
    if (ca.expression_type() != a.type || cb.expression_type() != b.type) return false;
    try {
      check_assignment(ca, a.op, cb);
    } catch (const AsmError&) {
      return false;
    }
    cursor_ += a.length + b.length;
    line(prefix + *target + " " + assignment_operator_text(a.op) + " " + *value + where);
    return true;
  }

  const std::map<std::string, Bytes>& files_;
  std::string out_;
  mbn::CommandTableDesc commands_;
  mbn::HeaderDesc header_;
  std::vector<mbn::ScriptListEntry> scripts_;
  std::vector<mbn::LabelDesc> labels_;
  std::vector<mbn::DeclarationDesc> declarations_;
  std::vector<mbn::ErrorTextDesc> error_texts_;
  mbn::ConfigDesc config_;
  // Variable number to type and sizes, from printed declarations and declaring commands, consulted
  // by symbols().
  std::map<uint16_t, VarInfo> numbers_;
  // The type of each infix text from the last exact_infix that accepted it.
  std::map<std::string, ValueType> expression_types_;
  // The cursor and area belong to the script being printed and are reset by print_script.
  size_t cursor_ = 0;
  const Bytes* exprs_ = nullptr;
};

}  // namespace

// A Failure becomes the error text with ok left false; AsmError is caught inside the printing
// steps.
DisassembleResult disassemble(const std::map<std::string, Bytes>& files) {
  DisassembleResult result;
  try {
    result.listing = Disassembler(files).run();
    result.ok = true;
  } catch (const Failure& f) {
    result.error = f.message;
  }
  return result;
}

}  // namespace mv::asmtool
