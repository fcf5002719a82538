// The assembler proper: project directives, declarations, labels, commands and the lowering
// of structured statements onto the block, loop and call commands.
#include "assembler.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

#include "command_table.h"
#include "expression_compiler.h"
#include "lexer.h"
#include "platform/text_codec.h"
#include "language.h"

namespace mv::asmtool {
namespace {

using mbn::ArgumentRecord;
using mbn::Bytes;

// One line of source text with its 1-based line number, kept so messages point at the right line
// after a file is split.
struct SourceLine {
  int line = 0;
  std::string text;
};

// One script to compile. Its index in units_ becomes the script number passed to compile_unit and
// recorded in labels and declarations.
struct Unit {
  std::string file;        // where the lines come from (for messages)
  std::string list_name;   // the name the script list records
  std::vector<SourceLine> lines;
};

// An open if, while or loop. begin is the position emit returned for the opening instruction, and
// end_statement patches its target arguments. line is the opening line, used when a block is left
// unclosed.
struct Nest {
  enum Kind { If, While, Loop } kind = If;
  uint32_t begin = 0;
  int line = 0;
  bool has_next = false;  // a block_begin / block_else_if whose "next" target is still open
  uint32_t next_at = 0;
  std::vector<uint32_t> else_ifs;  // else-if instructions whose "end" target is patched at the end
  bool has_else = false;
};

// A goto or call target with the place it was written. All of them are checked once every unit is
// compiled, so labels later in a file or in another script resolve.
struct LabelRef {
  std::string name;
  std::string file;
  int line;
};

// The word shown in the unbalanced-block message.
const char* nest_name(Nest::Kind k) { return k == Nest::If ? "if" : k == Nest::While ? "while" : "loop"; }

// Drives the whole assembly from run: split the project, collect every declaration (pass 1), apply
// project directives, compile each unit (pass 2), check label references, then pack everything in
// finish. Every error goes through fail, which carries the current file_ and line_.
class Assembler {
 public:
  // read returns a file's contents, or nullopt when the file does not exist.
  explicit Assembler(std::function<std::optional<std::string>(const std::string&)> read) : read_(std::move(read)) {}

  // The order is needed. Declarations are numbered before the directives run, so a global or local
  // in the project finds its number in declared(). Directives run before any unit is compiled, so
  // command tables and settings apply to all scripts.
  std::map<std::string, Bytes> run(const std::string& project_file) {
    file_ = project_file;
    std::optional<std::string> text = read_(project_file);
    // fail throws, so *text below is only reached with a value.
    if (!text) fail("project file not found");
    split_project(project_file, *text);
    collect_declarations();
    file_ = project_file;  // the declarations' pass left the last script's name here
    for (const SourceLine& l : project_lines_) {
      line_ = l.line;
      try {
        // Lexer errors carry no location, so they are rethrown through fail with the current file
        // and line.
        project_directive(lex_line(l.text));
      } catch (const AsmError& e) {
        fail(e.message);
      }
    }
    if (units_.empty()) {
      line_ = 1;
      fail("the project lists no scripts");
    }
    for (size_t s = 0; s < units_.size(); ++s) compile_unit(int(s));
    // A reference reports the file and line where it was written, not where assembly stopped.
    for (const LabelRef& r : label_refs_) {
      if (!label_defs_.count(r.name)) {
        file_ = r.file;
        line_ = r.line;
        fail("unknown label '" + cp932_to_utf8(r.name) + "'");
      }
    }
    return finish();
  }

  // Every error ends here. [[noreturn]] lets callers such as label_name end on a fail without a
  // return value.
  [[noreturn]] void fail(const std::string& message) { throw Located{file_, line_, message}; }

  // The only error type run lets out. assemble turns it into "file:line: message".
  struct Located {
    std::string file;
    int line;
    std::string message;
  };

 private:
  // ---------------------------------------------------------------- project file
  void split_project(const std::string& project_file, const std::string& text) {
    // Each inline "begin script" block becomes a unit whose lines keep their line numbers in the
    // project file. Each "script" line reads a separate file into a unit. Every other line with
    // tokens stays as a project directive line, so blank lines and lines without tokens are
    // dropped here.
    std::vector<SourceLine> lines = split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      line_ = lines[i].line;
      std::vector<Token> t;
      try {
        t = lex_line(lines[i].text);
      } catch (const AsmError& e) {
        fail(e.message);
      }
      // Only the exact form begin script "name" opens an inline unit. Other two-token starts are
      // ordinary lines.
      if (t.size() >= 2 && t[0].kind == Tok::Ident && t[0].text == "begin" && t[1].kind == Tok::Ident &&
          t[1].text == "script") {
        if (t.size() != 3 || t[2].kind != Tok::String) fail("expected: begin script \"name\"");
        Unit u;
        u.file = project_file;
        u.list_name = t[2].text;
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
          std::vector<Token> e;
          // Lexer errors are ignored while looking for the closing line. Such a line stays in the
          // unit and is reported when the unit is compiled.
          try {
            e = lex_line(lines[j].text);
          } catch (const AsmError&) {
          }
          // Only a line of exactly the two tokens end script closes the block. The token kinds are
          // not checked.
          if (e.size() == 2 && e[0].text == "end" && e[1].text == "script") break;
          u.lines.push_back(lines[j]);
        }
        // j reached the end without a break, so no closing line was found.
        if (j == lines.size()) fail("'begin script' is not closed by 'end script'");
        units_.push_back(u);
        // The loop's ++i then resumes after the end script line.
        i = j;
      } else if (!t.empty() && t[0].kind == Tok::Ident && t[0].text == "script") {
        if (t.size() != 2 || t[1].kind != Tok::String) fail("expected: script \"file\"");
        std::string name = t[1].text;
        // The file name is resolved against the project file's directory, both for reading and for
        // later messages.
        std::optional<std::string> body = read_(relative_to(project_file, name));
        if (!body) fail("script file '" + name + "' not found");
        Unit u;
        u.file = relative_to(project_file, name);
        u.list_name = name;
        u.lines = split_lines(*body);
        units_.push_back(u);
      } else if (!t.empty()) {
        project_lines_.push_back(lines[i]);
      }
    }
  }

  // Joins a script name to the project file's directory. For example, "games/a/main.prj" with
  // "s1.txt" gives "games/a/s1.txt". A project path without '/', or a name starting with '/',
  // returns the name unchanged.
  static std::string relative_to(const std::string& project, const std::string& name) {
    size_t slash = project.find_last_of('/');
    if (slash == std::string::npos || (!name.empty() && name[0] == '/')) return name;
    return project.substr(0, slash + 1) + name;
  }

  // Splits at '\n' and strips one trailing '\r' from each line. Numbering starts at 1. Empty text
  // yields one empty line, and text ending in '\n' yields a final empty line.
  static std::vector<SourceLine> split_lines(const std::string& text) {
    std::vector<SourceLine> out;
    size_t start = 0;
    int n = 1;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string l = text.substr(start, end - start);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      // Only the first line can carry the UTF-8 byte order mark.
      if (n == 1 && l.compare(0, 3, "\xEF\xBB\xBF") == 0) l.erase(0, 3);
      out.push_back({n++, l});
      if (end == text.size()) break;
      start = end + 1;
    }
    return out;
  }

  // Reads the number at token i, allowing one '-' token before it. The error names the directive
  // in t[0]. For example, '-' followed by 5 gives -5.
  int64_t int_arg(const std::vector<Token>& t, size_t i) {
    bool neg = false;
    if (i < t.size() && t[i].kind == Tok::Punct && t[i].text == "-") { neg = true; ++i; }
    if (i >= t.size() || t[i].kind != Tok::Int) fail("number expected after '" + t[0].text + "'");
    return neg ? -int64_t(t[i].integer) : int64_t(t[i].integer);
  }

  void project_directive(const std::vector<Token>& t) {
    // t has at least one token, because split_project keeps only lines that lex to something.
    if (t[0].kind != Tok::Ident) fail("unknown project directive '" + t[0].text + "'");
    const std::string& d = t[0].text;
    mbn::ConfigDesc& c = config_;
    // Checks the token count only: want numbers means want + 1 tokens including the directive.
    auto count_numbers = [&](size_t want) {
      if (t.size() != want + 1) fail("'" + d + "' takes " + std::to_string(want) + " number(s)");
    };
    if (d == "title") {
      if (t.size() != 2 || (t[1].kind != Tok::String && t[1].kind != Tok::Hex)) fail("expected: title \"text\"");
      // String tokens are converted from UTF-8 to cp932. Hex tokens are taken as their bytes.
      // Every text directive below follows this pattern.
      c.title = t[1].kind == Tok::String ? utf8_to_cp932(t[1].text) : t[1].text;
      // The limit applies to the converted bytes, not to the characters written.
      if (c.title.size() > 128) fail("title is longer than 128 bytes");
    } else if (d == "size") {
      count_numbers(2);
      c.width = int32_t(int_arg(t, 1));
      c.height = int32_t(int_arg(t, 2));
      // The engine accepts 0 0 (the desktop's size) or 128 ... 8192 by 16 ... 8192.
      if (!(c.width == 0 && c.height == 0) && (c.width < 128 || c.width > 8192 || c.height < 16 || c.height > 8192))
        fail("size must be 0 0 or 128 ... 8192 by 16 ... 8192");
    } else if (d == "image_order" || d == "sound_order") {
      // Image order has 8 slots and sound order 4. Slots not given are set to 0, so sound_order 2
      // 1 gives 2, 1, 0, 0.
      size_t n = d == "image_order" ? 8 : 4;
      if (t.size() < 2 || t.size() > n + 1) fail("'" + d + "' takes up to " + std::to_string(n) + " format codes");
      for (size_t i = 0; i < n; ++i) {
        uint8_t v = i + 1 < t.size() ? uint8_t(int_arg(t, i + 1)) : 0;
        if (n == 8) c.image_search_order[i] = v;
        else c.sound_search_order[i] = v;
      }
    } else if (d == "frame_thread") {
      count_numbers(1);
      c.frame_thread_mode = int32_t(int_arg(t, 1));
      if (c.frame_thread_mode != 0 && c.frame_thread_mode != 1) fail("frame_thread is 0 or 1");
    } else if (d == "debug") { count_numbers(1); c.debug_mode = int32_t(int_arg(t, 1));
    } else if (d == "sound") { count_numbers(1); c.sound_enabled = int32_t(int_arg(t, 1));
    } else if (d == "resizable") { count_numbers(1); c.resizable_frame = int32_t(int_arg(t, 1));
    } else if (d == "window_frame") { count_numbers(1); c.window_frame = int32_t(int_arg(t, 1));
    } else if (d == "version") { count_numbers(1); header_.version = uint32_t(int_arg(t, 1));
    } else if (d == "project_value") { count_numbers(1); header_.project_value = int32_t(int_arg(t, 1));
    } else if (d == "highest_variable") { count_numbers(1); highest_override_ = int32_t(int_arg(t, 1));
    } else if (d == "system_values") {
      if (t.size() != 2 || (t[1].text != "standard" && t[1].text != "none")) fail("expected: system_values standard|none");
      // Decides whether finish puts the standard system declarations before the user's.
      system_values_ = t[1].text == "standard";
    } else if (d == "error_texts") {
      if (t.size() != 2 || (t[1].text != "standard" && t[1].text != "none")) fail("expected: error_texts standard|none");
      // The list is reset, and later error_text lines append to it. An error_text written before
      // an error_texts line is discarded.
      error_texts_.clear();
      if (t[1].text == "standard") error_texts_ = standard_error_texts();
    } else if (d == "error_text") {
      if (t.size() != 3 || (t[2].kind != Tok::String && t[2].kind != Tok::Hex)) fail("expected: error_text NUMBER \"text\"");
      error_texts_.push_back({uint32_t(int_arg(t, 1)), t[2].kind == Tok::String ? utf8_to_cp932(t[2].text) : t[2].text});
    } else if (d == "errno_text") {
      if (t.size() != 3 || (t[2].kind != Tok::String && t[2].kind != Tok::Hex)) fail("expected: errno_text NUMBER \"text\"");
      int64_t n = int_arg(t, 1);
      if (n < 0 || n > 36) fail("errno_text numbers are 0 ... 36");
      // Only indices 0 through 36 are accepted, as checked above.
      commands_.errno_texts[size_t(n)] = t[2].kind == Tok::String ? utf8_to_cp932(t[2].text) : t[2].text;
    } else if (d == "key_name") {
      count_numbers(2);
      int64_t j = int_arg(t, 1);
      if (j < 0 || j > 255) fail("key_name entries are 0 ... 255");
      commands_.key_names[size_t(j)] = uint8_t(int_arg(t, 2));
    } else if (d == "commands") {
      if (t.size() != 2 || (t[1].text != "standard" && t[1].text != "none")) fail("expected: commands standard|none");
      // Resets the table. Later command lines append after whatever this leaves.
      commands_.commands.clear();
      if (t[1].text == "standard") commands_.commands = standard_command_table().commands;
    } else if (d == "command") {
      // command NAME arg:class:range ...   (appends the next command number)
      if (t.size() < 2 || (t[1].kind != Tok::String && t[1].kind != Tok::Ident)) fail("expected: command \"name\" \"arg:class:range\"...");
      mbn::CommandDesc cd;
      cd.name = t[1].text;
      for (size_t i = 2; i < t.size(); ++i) {
        if (t[i].kind != Tok::String) fail("command arguments are written \"name:class:range\"");
        const std::string& a = t[i].text;
        // Splits at the last two colons, so the name may itself contain colons. For example,
        // "x:1:3" gives c1 = 3 and c0 = 1: name "x", class 1, range 3. atoi stops at the next ':'.
        size_t c1 = a.rfind(':'), c0 = c1 == std::string::npos ? c1 : a.rfind(':', c1 - 1);
        if (c0 == std::string::npos) fail("command arguments are written \"name:class:range\"");
        cd.arguments.push_back({a.substr(0, c0), uint8_t(std::atoi(a.c_str() + c0 + 1)), uint8_t(std::atoi(a.c_str() + c1 + 1))});
      }
      commands_.commands.push_back(cd);
    } else if (d == "global" || d == "local") {
      // unit_script -1 makes a project-level declaration belong to script 0 unless script = N is
      // written.
      declaration(t, -1);
    } else {
      fail("unknown project directive '" + d + "'");
    }
  }

  // ---------------------------------------------------------------- declarations
  struct DeclHead {
    // 2 for local; 1 for global and for var.
    uint8_t kind = 1;
    int script = -1;
    ValueType type = ValueType::Integer;
    std::string name;  // identifier or "$N"
    // Set only for $N names, which keep their own number. Named variables are numbered in
    // collect_declarations.
    std::optional<uint16_t> number;
    std::vector<uint32_t> sizes;
    // 0 can mean "no value", because the value can never be the first token.
    size_t value_at = 0;  // index of the first token after '=' (0: no value)
  };

  static std::optional<ValueType> type_word(const std::string& s) {
    if (s == "int" || s == "integer") return ValueType::Integer;
    if (s == "real") return ValueType::Real;
    if (s == "text" || s == "string") return ValueType::Text;
    return std::nullopt;
  }

  // Parses "global|local|var [script = N] TYPE NAME [size, ...] [= value]" and fails on anything
  // else. The same parse runs in both passes, so both agree on every head.
  DeclHead parse_decl_head(const std::vector<Token>& t) {
    DeclHead h;
    h.kind = t[0].text == "local" ? 2 : 1;
    size_t i = 1;
    // The script = N prefix is recognised only when at least three tokens follow the keyword.
    if (i + 2 < t.size() && t[i].text == "script" && t[i + 1].text == "=") {
      h.script = int(int_arg(t, i + 2));
      i += 3;
    }
    if (i >= t.size() || t[i].kind != Tok::Ident || !type_word(t[i].text))
      fail("'" + t[0].text + "' needs a type: int, real or text");
    h.type = *type_word(t[i++].text);
    if (i >= t.size()) fail("variable name expected");
    if (t[i].kind == Tok::Var) {
      h.number = uint16_t(t[i].integer);
      h.name = t[i].text;
    } else if (t[i].kind == Tok::Ident) {
      if (is_reserved_word(t[i].text)) fail("'" + t[i].text + "' is a reserved word");
      h.name = t[i].text;
    } else {
      fail("variable name expected");
    }
    ++i;
    if (i < t.size() && t[i].text == "[") {
      ++i;
      for (;;) {
        // Each size must be 1 through 4000000. The count of at most 8 is checked after the closing
        // ']'.
        if (i >= t.size() || t[i].kind != Tok::Int || t[i].integer == 0 || t[i].integer > 4000000)
          fail("array sizes are numbers 1 ... 4000000");
        h.sizes.push_back(uint32_t(t[i++].integer));
        if (i < t.size() && t[i].text == ",") { ++i; continue; }
        if (i < t.size() && t[i].text == "]") { ++i; break; }
        fail("expected ']' after the array sizes");
      }
      if (h.sizes.size() > 8) fail("a variable has at most 8 dimensions");
    }
    // Anything after the head must be '=' followed by at least one token.
    if (i < t.size()) {
      if (t[i].text != "=" || i + 1 >= t.size()) fail("expected '= value' after the declaration");
      h.value_at = i + 1;
    }
    return h;
  }

  // Pass 1: every declaration in every file, so names can be used before their line.
  void collect_declarations() {
    // Each head is paired with its file and line, for messages raised while numbering.
    std::vector<std::pair<DeclHead, std::pair<std::string, int>>> heads;
    auto scan = [&](const std::string& file, const std::vector<SourceLine>& lines) {
      for (const SourceLine& l : lines) {
        std::vector<Token> t;
        try {
          t = lex_line(l.text);
        } catch (const AsmError&) {
          // Lines that fail to lex here are skipped and reported in pass 2.
          continue;  // reported in pass 2
        }
        // Drops an "@ N" prefix, the same two tokens statement removes, so a declaration after it
        // is still found.
        if (!t.empty() && t[0].kind == Tok::Punct && t[0].text == "@" && t.size() > 1) t.erase(t.begin(), t.begin() + 2);
        // var lines are included, so a var and a global with the same name collide.
        if (t.empty() || t[0].kind != Tok::Ident || (t[0].text != "global" && t[0].text != "local" && t[0].text != "var"))
          continue;
        file_ = file;
        line_ = l.line;
        heads.push_back({parse_decl_head(t), {file, l.line}});
      }
    };
    // Project lines are scanned first, so their named variables get the lowest automatic numbers.
    scan(file_, project_lines_);
    for (const Unit& u : units_) scan(u.file, u.lines);
    // Automatic numbers start at 1000 and above the highest explicit $N anywhere. For example,
    // declaring $1200 makes named variables start at 1201. Numbers below 1000 are looked up as
    // system values by symbols_.
    int next = 1000;
    for (auto& [h, where] : heads)
      if (h.number) next = std::max(next, int(*h.number) + 1);
    for (auto& [h, where] : heads) {
      file_ = where.first;
      line_ = where.second;
      VarInfo v;
      v.type = h.type;
      v.sizes = h.sizes;
      if (h.number) {
        v.number = *h.number;
        v.known = false;  // low-level declarations keep their own numbers and skip index checks
        // A repeated $N declaration overwrites the earlier entry without an error.
        numbers_[v.number] = v;
        note_variable(v.number);
        continue;
      }
      auto it = names_.find(h.name);
      // Names are unique across all files and across global, local and var.
      if (it != names_.end()) fail("variable '" + h.name + "' declared twice (first at line " + std::to_string(name_lines_[h.name]) + ")");
      if (next > 65535) fail("too many variables");
      // The automatic numbers stop at 65535.
      v.number = uint16_t(next++);
      names_[h.name] = v;
      name_lines_[h.name] = line_;
      numbers_[v.number] = v;
      note_variable(v.number);
    }
  }

  // highest_used_ starts at 999, so the reported value is never below 999 unless overridden.
  void note_variable(int n) { highest_used_ = std::max(highest_used_, n); }

  // Pass 2 lookup. Every head reaching here was parsed the same way in pass 1, which registered
  // its name or number.
  VarInfo declared(const DeclHead& h) {
    if (h.number) return numbers_[*h.number];
    return names_.at(h.name);
  }

  CompiledExpression value_expression(const std::vector<Token>& t, size_t at) {
    return compile_whole_expression(t, at, symbols_);
  }

  // Produces a declaration record for the output's declaration list, not an instruction. An
  // explicit script = N wins. Otherwise the unit's index is used, with 0 for the project's -1.
  void declaration(const std::vector<Token>& t, int unit_script) {
    DeclHead h = parse_decl_head(t);
    VarInfo v = declared(h);
    mbn::DeclarationDesc d;
    d.kind = h.kind;
    d.script = uint16_t(h.script >= 0 ? h.script : std::max(unit_script, 0));
    d.variable = v.number;
    d.type = uint8_t(h.type);
    d.sizes = h.sizes;
    if (h.type == ValueType::Text) {
      if (h.value_at) {
        CompiledExpression e = value_expression(t, h.value_at);
        // Any text-valued expression may initialise a text variable. A Raw token at the value
        // position skips the type check.
        if (e.type != ValueType::Text && t[h.value_at].kind != Tok::Raw) fail("type mismatch: a text variable needs a text value");
        d.text_expression = e.bytes;
      } else {
        // With no initialiser, a text variable gets an empty text expression.
        d.text_expression = mbn::ExpressionBuilder().text("").bytes();
      }
    } else if (h.value_at) {
      // A number may only start from a single literal with an optional leading '-'. For example,
      // global real r = -2 stores -2.0, because an integer literal is accepted for a real.
      size_t i = h.value_at;
      bool neg = false;
      if (t[i].kind == Tok::Punct && t[i].text == "-") { neg = true; ++i; }
      if (i + 1 != t.size() || (t[i].kind != Tok::Int && t[i].kind != Tok::Real))
        fail("the initial value of a global or local number must be a constant");
      if (h.type == ValueType::Integer) {
        if (t[i].kind != Tok::Int) fail("type mismatch: an integer variable needs an integer constant");
        d.integer_value = neg ? -int64_t(t[i].integer) : int64_t(t[i].integer);
      } else {
        double r = t[i].kind == Tok::Int ? double(t[i].integer) : t[i].real;
        d.real_value = neg ? -r : r;
      }
    }
    // Kept in source order. finish appends these after the optional standard system declarations.
    declarations_.push_back(d);
  }

  // ---------------------------------------------------------------- scripts
  void compile_unit(int script) {
    // Each unit gets a fresh CodeBuilder, so code positions restart for every script. Nesting and
    // the return and message counters restart too.
    const Unit& u = units_[size_t(script)];
    file_ = u.file;
    script_ = script;
    cb_ = mbn::CodeBuilder();
    nest_.clear();
    return_count_ = 0;
    message_count_ = 0;
    for (const SourceLine& l : u.lines) {
      line_ = l.line;
      try {
        statement(lex_line(l.text));
      } catch (const AsmError& e) {
        fail(e.message);
      }
    }
    if (!nest_.empty()) {
      // The innermost unclosed block's opening line is blamed.
      line_ = nest_.back().line;
      fail(std::string("unbalanced blocks: '") + nest_name(nest_.back().kind) + "' is not closed by 'end'");
    }
    // Code and expression bytes are stored under the script index. The list entry carries the name
    // in cp932.
    images_[script] = {cb_.code(), cb_.expressions()};
    scripts_.push_back({script, utf8_to_cp932(u.list_name)});
  }

  // ifs and whiles count as blocks and loops are counted apart. These are the depths labels record
  // and push_nest limits.
  uint8_t block_depth() const {
    return uint8_t(std::count_if(nest_.begin(), nest_.end(), [](const Nest& n) { return n.kind != Nest::Loop; }));
  }
  uint8_t loop_depth() const {
    return uint8_t(std::count_if(nest_.begin(), nest_.end(), [](const Nest& n) { return n.kind == Nest::Loop; }));
  }

  // A code position argument: the position sits in the length field with no expression bytes.
  // Opening instructions write 0 here and end_statement patches it later.
  static ArgumentRecord position_record(uint8_t id, uint32_t position) {
    ArgumentRecord r;
    r.id = id;
    r.expression_type = 0;
    r.length = position;
    r.offset = 0;
    return r;
  }

  // op is the assignment operator. It is set only for targets and command arguments.
  ArgumentRecord expression_record(uint8_t id, const CompiledExpression& e, uint8_t op = 0) {
    return cb_.argument(id, e.bytes, e.expression_type(), op);
  }

  // Wraps the name in a text expression with expression type 3. goto and call use this for their
  // label argument.
  ArgumentRecord text_literal_record(uint8_t id, const std::string& cp932) {
    check_text_literal(cp932);
    return cb_.argument(id, mbn::ExpressionBuilder().text(cp932).bytes(), 3);
  }

  // Returns the instruction's code position, which serves as a nest begin or a patch target. The
  // line written is instruction_line_, which an "@ N" prefix overrides.
  uint32_t emit(uint8_t opcode, const std::vector<ArgumentRecord>& records) {
    return cb_.instruction(opcode, uint32_t(instruction_line_), records);
  }

  CompiledExpression condition(const std::vector<Token>& t, size_t at) {
    if (at >= t.size()) fail("'" + t[0].text + "' needs a condition");
    CompiledExpression e = compile_whole_expression(t, at, symbols_);
    if (e.type == ValueType::Text) fail("type mismatch: a condition must be a number, not a text");
    return e;
  }

  // Label names share one map across all scripts, so a name may be defined only once in the whole
  // project. The position is that of the next instruction emitted.
  void define_label(const std::string& cp932, int block, int loop) {
    if (cp932.size() > 255) fail("label name is longer than 255 bytes");
    if (cp932.empty()) fail("empty label name");
    auto it = label_defs_.find(cp932);
    if (it != label_defs_.end())
      fail("label '" + cp932_to_utf8(cp932) + "' defined twice (first at " + it->second.first + ":" +
           std::to_string(it->second.second) + ")");
    label_defs_[cp932] = {file_, line_};
    mbn::LabelDesc l;
    l.name = cp932;
    l.code_position = cb_.position();
    l.script = uint16_t(script_);
    l.block_depth = uint8_t(block);
    l.loop_depth = uint8_t(loop);
    labels_.push_back(l);
  }

  // Identifiers and strings are converted to cp932, and Hex tokens are used as given. fail never
  // returns, so no final return is needed.
  std::string label_name(const Token& t) {
    if (t.kind == Tok::Ident || t.kind == Tok::String) return utf8_to_cp932(t.text);
    if (t.kind == Tok::Hex) return t.text;
    fail("label name expected");
  }

  void statement(std::vector<Token> t) {
    // Reset on every line, so an "@ N" prefix only affects its own line.
    instruction_line_ = line_;
    if (t.empty()) return;
    if (t[0].kind == Tok::Punct && t[0].text == "@") {
      if (t.size() < 2 || t[1].kind != Tok::Int) fail("expected a line number after '@'");
      instruction_line_ = int(t[1].integer);
      t.erase(t.begin(), t.begin() + 2);
      if (t.empty()) return;
    }
    // A label line is a name followed by ':', and it emits nothing.
    if (t.size() == 2 && (t[0].kind == Tok::Ident || t[0].kind == Tok::String) && t[1].kind == Tok::Punct && t[1].text == ":") {
      if (t[0].kind == Tok::Ident && is_reserved_word(t[0].text)) fail("'" + t[0].text + "' is a reserved word");
      define_label(label_name(t[0]), block_depth(), loop_depth());
      return;
    }
    if (t[0].kind == Tok::Ident) {
      const std::string& k = t[0].text;
      if (k == "label") return label_directive(t);
      if (k == "global" || k == "local") return declaration(t, script_);
      if (k == "var") return var_statement(t);
      if (k == "if") return if_statement(t);
      if (k == "elif") return elif_statement(t, 1);
      if (k == "else") {
        if (t.size() > 1 && t[1].kind == Tok::Ident && t[1].text == "if") return elif_statement(t, 2);
        if (t.size() > 1) fail("unexpected '" + t[1].text + "' after 'else'");
        return else_statement();
      }
      if (k == "end") {
        if (t.size() > 1) fail("unexpected '" + t[1].text + "' after 'end'");
        return end_statement();
      }
      if (k == "while") return while_statement(t);
      if (k == "loop") return loop_statement(t);
      if (k == "break" || k == "continue") return break_statement(t, k == "break");
      if (k == "goto") return goto_statement(t);
      if (k == "call") return call_statement(t);
      if (k == "return") return return_statement(t);
      if (k == "say") return say_statement(t);
    }
    // Anything starting with a $N variable, or an identifier followed by '[' or an assignment
    // operator, is taken as an assignment before command names are tried.
    bool assignment = t[0].kind == Tok::Var ||
                      (t[0].kind == Tok::Ident && t.size() > 1 && t[1].kind == Tok::Punct &&
                       (t[1].text == "[" || assignment_operator(t[1].text) >= 0));
    if (assignment) return assign_statement(t);
    if (t[0].kind == Tok::Ident && find_command(t[0].text)) return command_statement(t, *find_command(t[0].text), 1);
    if (t[0].kind == Tok::Punct && t[0].text == "#" && t.size() > 1 && t[1].kind == Tok::Int) {
      if (t[1].integer > 255) fail("opcode above 255");
      int n = int(t[1].integer);
      static const CommandInfo kNone;
      // Opcodes below 91 borrow the argument names of the standard_commands() entry. From 91 up an
      // empty CommandInfo is used, so arguments can only be given as #id.
      const CommandInfo& cmd = n < 91 ? standard_commands()[size_t(n)] : kNone;
      return command_statement(t, cmd, 2, n);
    }
    fail("unknown command '" + t[0].text + "'");
  }

  // Depths default to the current nesting and can be overridden, each written as three tokens,
  // e.g. block = 2. For example, label L block=2 records block depth 2 and the current loop depth.
  void label_directive(const std::vector<Token>& t) {
    if (t.size() < 2) fail("expected: label NAME [block=N] [loop=N]");
    std::string name = label_name(t[1]);
    int block = block_depth(), loop = loop_depth();
    for (size_t i = 2; i < t.size(); i += 3) {
      if (i + 2 >= t.size() || t[i + 1].text != "=" || t[i + 2].kind != Tok::Int) fail("expected block=N or loop=N");
      if (t[i].text == "block") block = int(t[i + 2].integer);
      else if (t[i].text == "loop") loop = int(t[i + 2].integer);
      else fail("unknown label property '" + t[i].text + "'");
    }
    if (block > 255 || loop > 255) fail("label depths are 0 ... 255");
    define_label(name, block, loop);
  }

  // Unlike declaration, this emits a declare instruction that runs where it stands. For example,
  // var int a[3,4] targets array_open(n) 3 , 4 ). A scalar targets the variable itself.
  void var_statement(const std::vector<Token>& t) {
    DeclHead h = parse_decl_head(t);
    VarInfo v = declared(h);
    mbn::ExpressionBuilder target;
    if (h.sizes.empty()) {
      target.variable(v.number);
    } else {
      target.array_open(v.number);
      for (size_t i = 0; i < h.sizes.size(); ++i) {
        if (i) target.op(',');
        target.integer(h.sizes[i]);
      }
      target.op(')');
    }
    CompiledExpression value;
    if (h.value_at) {
      value = compile_whole_expression(t, h.value_at, symbols_);
      // Integer and real values are interchangeable here. Only text against number is checked.
      if ((value.type == ValueType::Text) != (h.type == ValueType::Text))
        fail(std::string("type mismatch: a ") + (h.type == ValueType::Text ? "text" : "number") + " variable needs a " +
             (h.type == ValueType::Text ? "text" : "number") + " value");
    } else {
      // Without an initialiser, one literal token of the variable's kind is compiled as the value.
      std::vector<Token> zero(1);
      zero[0].kind = h.type == ValueType::Text ? Tok::String : Tok::Int;
      size_t p = 0;
      value = compile_expression(zero, p, symbols_);
    }
    uint8_t opcode = h.type == ValueType::Integer ? op::kDeclareInteger : h.type == ValueType::Real ? op::kDeclareReal : op::kDeclareText;
    ArgumentRecord r0 = cb_.argument(0, target.bytes(), 1);
    ArgumentRecord r1 = expression_record(1, value);
    emit(opcode, {r0, r1});
  }

  void if_statement(const std::vector<Token>& t) {
    CompiledExpression c = condition(t, 1);
    ArgumentRecord r0 = expression_record(0, c);
    Nest n;
    n.kind = Nest::If;
    n.line = line_;
    // Argument 1 ("next", where a false condition goes) and argument 2 ("end") are written as 0.
    // elif, else and end patch them.
    n.begin = emit(op::kBlockBegin, {r0, position_record(1, 0), position_record(2, 0)});
    n.has_next = true;
    n.next_at = n.begin;
    push_nest(n);
  }

  void push_nest(const Nest& n) {
    nest_.push_back(n);
    // The nest is pushed before the check, so a 16th block or loop fails.
    if (block_depth() > 15 || loop_depth() > 15) fail("more than 15 nested blocks or loops");
  }

  // elif and else need an open if that has not had its else yet.
  Nest& open_if(const char* what) {
    if (nest_.empty() || nest_.back().kind != Nest::If) fail(std::string("'") + what + "' without an open 'if'");
    if (nest_.back().has_else) fail(std::string("'") + what + "' after 'else'");
    return nest_.back();
  }

  // Emits block_exit to end the previous branch, then points the previous block_begin or else_if's
  // "next" at the new else_if. Example: if at P0, elif gives block_exit then an else_if at P2, so
  // P0's argument 1 becomes P2. At end, argument 2 of both P0 and P2 becomes the block_end
  // position.
  void elif_statement(const std::vector<Token>& t, size_t at) {
    Nest& n = open_if("elif");
    CompiledExpression c = condition(t, at);
    emit(op::kBlockExit, {});
    uint32_t here = cb_.position();
    if (n.has_next) cb_.patch_argument_length(n.next_at, 1, here);
    ArgumentRecord r0 = expression_record(0, c);
    emit(op::kBlockElseIf, {r0, position_record(1, 0), position_record(2, 0)});
    n.has_next = true;
    n.next_at = here;
    n.else_ifs.push_back(here);
  }

  void else_statement() {
    Nest& n = open_if("else");
    emit(op::kBlockExit, {});
    uint32_t here = cb_.position();
    if (n.has_next) cb_.patch_argument_length(n.next_at, 1, here);
    // An else is an else_if with no arguments. Nothing is patched into it, so has_next is cleared.
    emit(op::kBlockElseIf, {});
    n.has_next = false;
    n.has_else = true;
  }

  // An if patches argument 2 of its block_begin and of each else_if to block_end. A while emits
  // block_continue first, so its body returns to the condition, then patches argument 2. A loop
  // patches loop_begin's argument 1 to loop_end.
  void end_statement() {
    if (nest_.empty()) fail("unbalanced blocks: 'end' without an open block");
    Nest n = nest_.back();
    nest_.pop_back();
    if (n.kind == Nest::If) {
      uint32_t end = emit(op::kBlockEnd, {});
      cb_.patch_argument_length(n.begin, 2, end);
      for (uint32_t e : n.else_ifs) cb_.patch_argument_length(e, 2, end);
    } else if (n.kind == Nest::While) {
      emit(op::kBlockContinue, {});
      uint32_t end = emit(op::kBlockEnd, {});
      cb_.patch_argument_length(n.begin, 2, end);
    } else {
      uint32_t end = emit(op::kLoopEnd, {});
      cb_.patch_argument_length(n.begin, 1, end);
    }
  }

  // Uses the same block_begin as if. No elif follows a while, so its argument 1 stays 0.
  void while_statement(const std::vector<Token>& t) {
    CompiledExpression c = condition(t, 1);
    ArgumentRecord r0 = expression_record(0, c);
    Nest n;
    n.kind = Nest::While;
    n.line = line_;
    n.begin = emit(op::kBlockBegin, {r0, position_record(1, 0), position_record(2, 0)});
    push_nest(n);
  }

  void loop_statement(const std::vector<Token>& t) {
    CompiledExpression count;
    if (t.size() > 1) {
      // condition() is reused for the type check, so a count must be a number.
      count = condition(t, 1);
    } else {
      count.bytes = mbn::ExpressionBuilder().integer(-1).bytes();  // no limit: runs until a break
    }
    ArgumentRecord r0 = expression_record(0, count);
    Nest n;
    n.kind = Nest::Loop;
    n.line = line_;
    n.begin = emit(op::kLoopBegin, {r0, position_record(1, 0)});
    push_nest(n);
  }

  // Walks out from the innermost nest. ifs are never targets but add to the block count. For
  // example, while, then loop, then if, then break 2: the if makes blocks 1; the loop makes
  // counted 1 and loops 1; the while makes blocks 2 and loops 2, so it emits block_break with
  // operand 2. An operand of 1 is left out.
  void break_statement(const std::vector<Token>& t, bool is_break) {
    const char* word = is_break ? "break" : "continue";
    int64_t levels = 1;
    if (t.size() > 1) {
      if (t.size() != 2 || t[1].kind != Tok::Int || t[1].integer < 1) fail(std::string("'") + word + "' takes a level count of 1 or more");
      levels = int64_t(t[1].integer);
    }
    // Find the loop `levels` loops out and count the engine's own levels up to it.
    int64_t loops = 0, blocks = 0, counted = 0;
    for (size_t i = nest_.size(); i-- > 0;) {
      const Nest& n = nest_[i];
      if (n.kind == Nest::Loop) ++counted;
      else ++blocks;
      if (n.kind == Nest::If) continue;
      if (++loops < levels) continue;
      uint8_t opcode;
      int64_t operand;
      if (n.kind == Nest::While) {
        opcode = is_break ? op::kBlockBreak : op::kBlockContinue;
        operand = blocks;
      } else {
        opcode = is_break ? op::kLoopBreak : op::kLoopContinue;
        operand = counted;
      }
      std::vector<ArgumentRecord> records;
      if (operand != 1) records.push_back(cb_.argument(0, mbn::ExpressionBuilder().integer(operand).bytes(), 1));
      emit(opcode, records);
      return;
    }
    // The messages separate "no loop at all" from "fewer loops than asked".
    if (loops == 0) fail(std::string("'") + word + "' outside a loop");
    fail(std::string("'") + word + " " + std::to_string(levels) + "' inside only " + std::to_string(loops) + " loop(s)");
  }

  void goto_statement(const std::vector<Token>& t) {
    if (t.size() != 2) fail("expected: goto LABEL");
    std::string name = label_name(t[1]);
    // Recorded for the check at the end of run. The label is named by text in the instruction.
    label_refs_.push_back({name, file_, line_});
    emit(op::kJumpLabel, {text_literal_record(0, name)});
  }

  // Argument ids depend on type and position k: integers k+1, reals 9+k and texts 17+k. For
  // example, call L(1, 2.5, "x") gives ids 1, 10 and 19.
  void call_statement(const std::vector<Token>& t) {
    if (t.size() < 2) fail("expected: call LABEL(arguments)");
    std::string name = label_name(t[1]);
    label_refs_.push_back({name, file_, line_});
    std::vector<CompiledExpression> args;
    size_t i = 2;
    // The parentheses are optional, so call L passes no arguments.
    if (i < t.size()) {
      if (t[i].text != "(") fail("expected '(' after the label of 'call'");
      ++i;
      if (i < t.size() && t[i].text == ")") {
        ++i;
      } else {
        for (;;) {
          args.push_back(compile_expression(t, i, symbols_));
          if (i < t.size() && t[i].text == ",") { ++i; continue; }
          if (i < t.size() && t[i].text == ")") { ++i; break; }
          fail("expected ',' or ')' in the arguments of 'call'");
        }
      }
      if (i != t.size()) fail("unexpected '" + t[i].text + "' after 'call'");
    }
    if (args.size() > 8) fail("'call' passes at most 8 arguments");
    std::vector<ArgumentRecord> records{text_literal_record(0, name)};
    for (size_t k = 0; k < args.size(); ++k) {
      uint8_t base = args[k].type == ValueType::Integer ? 0 : args[k].type == ValueType::Real ? 8 : 16;
      records.push_back(expression_record(uint8_t(base + k + 1), args[k]));
    }
    emit(op::kCallLabel, records);
  }

  // Result ids are integers k, reals 8+k and texts 16+k. For example, return 1, 2.5 gives ids 0
  // and 9. The zero is no offset by one, unlike call.
  void return_statement(const std::vector<Token>& t) {
    std::vector<CompiledExpression> results;
    size_t i = 1;
    while (i < t.size()) {
      results.push_back(compile_expression(t, i, symbols_));
      if (i < t.size()) {
        if (t[i].text != ",") fail("unexpected '" + t[i].text + "' in 'return'");
        ++i;
      }
    }
    if (results.size() > 8) fail("'return' gives at most 8 results");
    if (block_depth() || loop_depth()) {
      // Leave the open blocks and loops first: a label at depth 0 resets both stacks to the
      // caller's depths, so the caller's stacks stay balanced after the return.
      std::string name = "__return." + std::to_string(script_) + "." + std::to_string(++return_count_);
      emit(op::kJumpLabel, {text_literal_record(0, name)});
      define_label(name, 0, 0);
    }
    std::vector<ArgumentRecord> records;
    for (size_t k = 0; k < results.size(); ++k) {
      uint8_t base = results[k].type == ValueType::Integer ? 0 : results[k].type == ValueType::Real ? 7 : 15;
      records.push_back(expression_record(uint8_t(base + k + (results[k].type == ValueType::Integer ? 0 : 1)), results[k]));
    }
    emit(op::kReturnCall, records);
  }

  void say_statement(const std::vector<Token>& t) {
    if (t.size() != 2 || (t[1].kind != Tok::String && t[1].kind != Tok::Hex)) fail("expected: say \"text\"");
    // The text bytes are the expression itself, with type 3 and length equal to the byte count.
    // They are not wrapped by ExpressionBuilder, unlike text_literal_record.
    std::string text = t[1].kind == Tok::String ? utf8_to_cp932(t[1].text) : t[1].text;
    ArgumentRecord r;
    r.id = 0;
    r.expression_type = 3;
    r.length = uint32_t(text.size());
    r.offset = cb_.add_expression(Bytes(text.begin(), text.end()));
    emit(op::kAppendMessageText, {r});
    // The operand numbers the script's messages, so a thread query can tell which one waits.
    cb_.message_instruction(uint32_t(instruction_line_), uint32_t(++message_count_));
  }

  // The target is compiled as an expression and must be a variable. The operator's index travels
  // in the target record's op field, and check_assignment applies the type rules.
  void assign_statement(const std::vector<Token>& t) {
    size_t i = 0;
    CompiledExpression target = compile_expression(t, i, symbols_);
    if (!target.is_variable) fail("the left side of an assignment must be a variable");
    if (i >= t.size() || assignment_operator(t[i].text) < 0) fail("expected an assignment operator (= += -= ...)");
    int op = assignment_operator(t[i].text);
    if (i + 1 >= t.size()) fail("value expected after '" + t[i].text + "'");
    CompiledExpression value = compile_whole_expression(t, i + 1, symbols_);
    check_assignment(target, op, value);
    ArgumentRecord r0 = expression_record(0, target, uint8_t(op));
    ArgumentRecord r1 = expression_record(1, value);
    emit(op::kAssign, {r0, r1});
  }

  // Arguments are written "name = value" or "#id = value", each with an optional "/type" that
  // forces the expression type. "=> N" writes a code position and raw(...) writes a literal
  // record. end_message_block is written through message_instruction, not emit, and takes zero or
  // one number.
  void command_statement(const std::vector<Token>& t, const CommandInfo& cmd, size_t first, int opcode = -1) {
    if (opcode < 0) opcode = cmd.number;
    if (opcode == op::kEndMessageBlock) {
      uint32_t operand = 0;
      if (t.size() == first + 1 && t[first].kind == Tok::Int) operand = uint32_t(t[first].integer);
      else if (t.size() != first) fail("'end_message_block' takes one number");
      cb_.message_instruction(uint32_t(instruction_line_), operand);
      return;
    }
    std::vector<ArgumentRecord> records;
    size_t i = first;
    while (i < t.size()) {
      int id = -1;
      bool by_name = t[i].kind == Tok::Ident;  // arguments given by id are not type-checked
      if (t[i].kind == Tok::Ident) {
        id = cmd.find_argument(t[i].text);
        if (id < 0) fail("unknown argument '" + t[i].text + "' of '" + cmd.name + "'");
        ++i;
      } else if (t[i].kind == Tok::Punct && t[i].text == "#" && i + 1 < t.size() && t[i + 1].kind == Tok::Int) {
        if (t[i + 1].integer > 255) fail("argument id above 255");
        id = int(t[i + 1].integer);
        i += 2;
      } else {
        fail("argument name expected, found '" + t[i].text + "'");
      }
      // Table information exists only for ids within the command's list. Other ids are named "#id"
      // in messages.
      const ArgInfo* arg = size_t(id) < cmd.arguments.size() ? &cmd.arguments[size_t(id)] : nullptr;
      std::string arg_name = arg ? arg->name : "#" + std::to_string(id);
      int forced_type = -1;
      if (i < t.size() && t[i].text == "/") {
        if (i + 1 >= t.size() || t[i + 1].kind != Tok::Int || t[i + 1].integer > 255) fail("expression type expected after '/'");
        forced_type = int(t[i + 1].integer);
        i += 2;
      }
      if (i >= t.size()) fail("'=' expected after argument '" + arg_name + "'");
      std::string op_text = t[i].text;
      ++i;
      ArgumentRecord r;
      if (op_text == "=>") {
        if (i >= t.size() || t[i].kind != Tok::Int) fail("code position expected after '=>'");
        r = position_record(uint8_t(id), uint32_t(t[i++].integer));
      } else {
        // Only a Punct token counts as an operator, so compound forms such as += work on arguments
        // too.
        int op = t[i - 1].kind == Tok::Punct ? assignment_operator(op_text) : -1;
        if (op < 0) fail("'=' expected after argument '" + arg_name + "'");
        if (i >= t.size()) fail("value expected for argument '" + arg_name + "'");
        if (t[i].kind == Tok::Ident && t[i].text == "raw" && i + 1 < t.size() && t[i + 1].text == "(") {
          r = raw_record(t, i, uint8_t(id));
          if (op != 0) fail("raw records carry their own operator");
        } else if (arg && arg->kind == ArgKind::RawText) {
          if (t[i].kind != Tok::String && t[i].kind != Tok::Hex) fail("argument '" + arg_name + "' takes a literal text");
          std::string text = t[i].kind == Tok::String ? utf8_to_cp932(t[i].text) : t[i].text;
          ++i;
          r.id = uint8_t(id);
          r.expression_type = 3;
          r.op = uint8_t(op);
          r.length = uint32_t(text.size());
          r.offset = cb_.add_expression(Bytes(text.begin(), text.end()));
        } else {
          // A Raw token is not type-checked and its record is given expression type 1.
          bool raw = t[i].kind == Tok::Raw;
          CompiledExpression e = compile_expression(t, i, symbols_);
          if (!raw && arg && by_name) check_argument(cmd, *arg, e);
          r = cb_.argument(uint8_t(id), e.bytes, e.expression_type(), uint8_t(op));
          if (raw) r.expression_type = 1;
          // A declare command whose target is a variable changes that number's type, and marks it
          // not known, for later lookups through symbols_.
          if ((opcode == op::kDeclareInteger || opcode == op::kDeclareReal || opcode == op::kDeclareText) && id == 0 &&
              e.is_variable) {
            VarInfo v = symbols_.by_number(e.variable);
            v.type = opcode == op::kDeclareInteger ? ValueType::Integer : opcode == op::kDeclareReal ? ValueType::Real : ValueType::Text;
            v.known = false;
            numbers_[v.number] = v;
          }
        }
      }
      // A forced type overrides every record kind, including positions and raw() records.
      if (forced_type >= 0) r.expression_type = uint8_t(forced_type);
      records.push_back(r);
      // Arguments are separated by commas. A trailing comma fails.
      if (i < t.size()) {
        if (t[i].text != ",") fail("expected ',' between arguments, found '" + t[i].text + "'");
        ++i;
        if (i >= t.size()) fail("argument expected after ','");
      }
    }
    if (records.size() > 255) fail("too many arguments");
    emit(uint8_t(opcode), records);
  }

  ArgumentRecord raw_record(const std::vector<Token>& t, size_t& i, uint8_t id) {
    // raw(unused, type, op, length, offset): the record's fields exactly, no expression bytes.
    i += 2;
    uint64_t f[5];
    for (int k = 0; k < 5; ++k) {
      if (i >= t.size() || t[i].kind != Tok::Int) fail("raw() takes five numbers");
      f[k] = t[i++].integer;
      if (i >= t.size() || t[i].text != (k == 4 ? ")" : ",")) fail("raw() takes five numbers");
      ++i;
    }
    ArgumentRecord r;
    r.id = id;
    r.unused = uint8_t(f[0]);
    r.expression_type = uint8_t(f[1]);
    r.op = uint8_t(f[2]);
    r.length = uint32_t(f[3]);
    r.offset = uint32_t(f[4]);
    return r;
  }

  // ---------------------------------------------------------------- output
  std::map<std::string, Bytes> finish() {
    mbn::ScriptSetDesc set;
    set.commands = commands_;
    set.header = header_;
    // An override of 0 still wins, because only whether the optional is set is checked.
    int highest = highest_override_ ? *highest_override_ : highest_used_;
    set.header.highest_variable = highest;
    set.scripts = scripts_;
    set.images = images_;
    set.labels = labels_;
    // Standard system declarations come first and the user's follow in source order. The 65535
    // limit covers both.
    if (system_values_) set.declarations = standard_system_declarations();
    set.declarations.insert(set.declarations.end(), declarations_.begin(), declarations_.end());
    set.error_texts = error_texts_;
    set.config = config_;
    if (set.declarations.size() > 65535) fail("too many declarations");
    return mbn::write_script_set(set);
  }

 public:
  // The expression compiler's two lookups. By name: declared names, then named system values. By
  // number: each use raises highest_used_, even for an undeclared $N. Declared numbers come first,
  // then system information below 1000, then a bare entry; the last two are marked not known.
  Symbols symbols_{
      [this](const std::string& name) -> std::optional<VarInfo> {
        auto it = names_.find(name);
        if (it != names_.end()) return it->second;
        int n = named_system_value(name);
        if (n >= 0) return system_var_info(n);
        return std::nullopt;
      },
      [this](uint16_t n) -> VarInfo {
        note_variable(n);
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

 private:
  std::function<std::optional<std::string>(const std::string&)> read_;
  // The current location that fail reports.
  std::string file_;
  int line_ = 0;
  int instruction_line_ = 0;
  std::vector<SourceLine> project_lines_;
  std::vector<Unit> units_;

  // Starts as the standard table. Directives may reset it or append to it.
  mbn::CommandTableDesc commands_ = standard_command_table();
  std::vector<mbn::ErrorTextDesc> error_texts_ = standard_error_texts();
  mbn::HeaderDesc header_;
  mbn::ConfigDesc config_;
  bool system_values_ = true;
  std::optional<int32_t> highest_override_;
  int highest_used_ = 999;

  std::map<std::string, VarInfo> names_;
  std::map<std::string, int> name_lines_;
  // Holds explicit $N entries, named variables and types changed by declare commands.
  std::map<uint16_t, VarInfo> numbers_;
  std::vector<mbn::DeclarationDesc> declarations_;

  std::vector<mbn::LabelDesc> labels_;
  // Label name to its defining file and line, used for duplicate and reference checks.
  std::map<std::string, std::pair<std::string, int>> label_defs_;
  std::vector<LabelRef> label_refs_;

  std::vector<mbn::ScriptListEntry> scripts_;
  // Script index to its code bytes and expression bytes.
  std::map<int, std::pair<Bytes, Bytes>> images_;
  int script_ = 0;
  mbn::CodeBuilder cb_;
  std::vector<Nest> nest_;
  int return_count_ = 0;
  int message_count_ = 0;
};

}  // namespace

AssembleResult assemble(const std::string& project_file,
                        const std::function<std::optional<std::string>(const std::string&)>& read) {
  // Only Located is caught here. It becomes error_file, error_line and the text "file:line:
  // message".
  AssembleResult result;
  Assembler a(read);
  try {
    result.files = a.run(project_file);
    result.ok = true;
  } catch (const Assembler::Located& e) {
    result.error_file = e.file;
    result.error_line = e.line;
    result.error = e.file + ":" + std::to_string(e.line) + ": " + e.message;
  }
  return result;
}

// Looks up exact path strings, as built by relative_to. For example, main.prj in dir looks up
// "dir/s.txt" for script "s.txt".
AssembleResult assemble(const std::string& project_file, const std::map<std::string, std::string>& sources) {
  return assemble(project_file, [&](const std::string& name) -> std::optional<std::string> {
    auto it = sources.find(name);
    if (it == sources.end()) return std::nullopt;
    return it->second;
  });
}

}  // namespace mv::asmtool
