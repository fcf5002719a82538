// Bad sources give one clear message with the file and line of the fault.
#include <gtest/gtest.h>

#include "asm_test_support.h"

namespace mv::asmtool::test {
namespace {

// One faulty source: message only has to appear somewhere in the error text, and line is the
// 1-based line the assembler must blame.
struct ErrorCase {
  std::string source;
  const char* message;
  int line;
};

std::string nested_ifs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "if 1\n";
  for (int i = 0; i < n; ++i) s += "end\n";
  return s;
}

TEST(AssemblerErrors, NameTheFaultAndItsLine) {
  const ErrorCase cases[] = {
      {"frobnicate x = 1\n", "unknown command 'frobnicate'", 1},
      {"\nwait bogus = 1\n", "unknown argument 'bogus' of 'wait'", 2},
      {"global int x\nx = \"a\"\n", "type mismatch", 2},
      {"global text t\nwait frames = t\n", "argument 'frames' of 'wait' takes a number", 2},
      {"set_display_object name = 5\n", "argument 'name' of 'set_display_object' takes a text", 1},
      {"query_display_object name = \"a\", result = 1 + 2\n", "'result' of 'query_display_object' takes a variable", 1},
      {"global int x\nx = 1 + \"a\"\n", "type mismatch: '+' between integer and text", 2},
      {"if 1\nwait frames = 1\n", "'if' is not closed by 'end'", 1},
      {"loop 2\nwhile 1\nend\n", "'loop' is not closed by 'end'", 1},
      {"end\n", "'end' without an open block", 1},
      {"else\n", "'else' without an open 'if'", 1},
      {"if 1\nelse\nelif 1\nend\n", "'elif' after 'else'", 3},
      {"a:\nb:\na:\n", "label 'a' defined twice (first at s0.mvs:1)", 3},
      {std::string(256, 'x') + ":\n", "label name is longer than 255 bytes", 1},
      {"break\n", "'break' outside a loop", 1},
      {"loop\nbreak 2\nend\n", "'break 2' inside only 1 loop(s)", 2},
      {"\n\ngoto nowhere\n", "unknown label 'nowhere'", 3},
      {"global int x\nglobal int x\n", "variable 'x' declared twice", 2},
      {"y = 1\n", "unknown variable 'y'", 1},
      {"wait frames = (1\n", "expected ')'", 1},
      {"say \"abc\n", "text is not closed", 1},
      {"if \"a\"\nend\n", "condition must be a number", 1},
      {"global text t\nt -= \"a\"\n", "takes only '=' and '+='", 2},
      {"var int a[2] = 0\na = 1\n", "array variable needs 1 index(es)", 2},
      {"var int a[2] = 0\na[1, 2] = 1\n", "takes 1 index(es), not 2", 2},
      {"global int if\n", "'if' is a reserved word", 1},
      {"global real r = \"x\"\n", "must be a constant", 1},
      {"call f(1, 2, 3, 4, 5, 6, 7, 8, 9)\nf:\n", "at most 8 arguments", 1},
      {nested_ifs(16), "more than 15 nested", 16},
      {"global text t = \"\xef\xbd\xb1\"\n", "cannot end with a half-width katakana", 1},  // U+FF71
      {"goto x\"41b1\"\n", "cannot end with a half-width katakana", 1},
      {"\n\n\n\nif 1\nend\nloop\n", "'loop' is not closed by 'end'", 7},
  };
  // Every case must name the single script s0.mvs as the faulty file, whatever the message.
  for (const ErrorCase& c : cases) {
    // Prints the failing source with any failed check, since the table entries have no names.
    SCOPED_TRACE(c.source);
    AssembleResult r = assemble_script(c.source);
    // Stops at the first source that assembles, because its error fields would be empty and the
    // checks below would only add noise.
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_EQ(r.error_line, c.line) << r.error;
    EXPECT_EQ(r.error_file, "s0.mvs");
  }
}

TEST(AssemblerErrors, ProjectFileFaults) {
  struct ProjectCase {
    const char* project;
    const char* message;
    int line;
  } cases[] = {
      {"title \"t\"\nscript \"missing.mvs\"\n", "script file 'missing.mvs' not found", 2},
      {"sizes 1 2\n", "unknown project directive 'sizes'", 1},
      {"size 640\n", "'size' takes 2 number(s)", 1},
      {"title \"t\"\nsize 0 480\n", "size must be 0 0 or 128", 2},
      {"frame_thread 2\n", "frame_thread is 0 or 1", 1},
      {"title \"t\"\n", "the project lists no scripts", 1},
      {"begin script \"a\"\nend_engine\n", "'begin script' is not closed", 1},
      // A fault after a script line is still the project file's, not the script's.
      {"script \"a.mvs\"\nsize 1 1\n", "size must be 0 0 or 128", 2},
  };
  for (const ProjectCase& c : cases) {
    SCOPED_TRACE(c.project);
    AssembleResult r =
        assemble("p.mvp", std::map<std::string, std::string>{{"p.mvp", c.project}, {"a.mvs", "end_engine\n"}});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_EQ(r.error_line, c.line);
    EXPECT_EQ(r.error_file, "p.mvp");
  }
  // A 129-byte title is one byte over the 128-byte limit; no script is supplied, so only the
  // message is checked, not the line.
  AssembleResult title = assemble("p.mvp", {{"p.mvp", "title \"" + std::string(129, 'x') + "\"\n"}});
  EXPECT_NE(title.error.find("title is longer than 128 bytes"), std::string::npos) << title.error;
}

}  // namespace
}  // namespace mv::asmtool::test
