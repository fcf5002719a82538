// Parameters of a started program split as the game's home system splits a command line.
#include <gtest/gtest.h>

#include "services/command_line_split.h"

namespace mv {
namespace {

TEST(CommandLineSplit, Table) {
  using Args = std::vector<std::string>;
  const struct {
    const char* text;
    Args args;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"; touch x\"", {"; touch x"}},
      {"; touch x", {";", "touch", "x"}},
      {"$(id) `id` |&", {"$(id)", "`id`", "|&"}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},  // backslashes before no quote stay
      {"a\\\"b", {"a\"b"}},                  // 2n + 1 before a quote: n and a literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},          // 2n before a quote: n, and the quote acts
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\"\"b\"", {"a\"b"}},              // "" inside quotes is a quote
      {"\"unclosed quote", {"unclosed quote"}},
      {"trailing\\", {"trailing\\"}},
      {"\x95\\ \x95\\\"", {"\x95\\", "\x95\\"}},  // a trail byte 0x5C is no backslash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_command_line(c.text), c.args);
  }
}

}  // namespace
}  // namespace mv
