#pragma once
// Splits one source line into tokens. Strings stay UTF-8 here; the compiler converts them.
#include <cstdint>
#include <string>
#include <vector>

namespace mv::asmtool {

enum class Tok { End, Ident, Int, Real, String, Hex, Var, Raw, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;    // identifier, punctuation, string contents, raw-block contents, hex bytes
  uint64_t integer = 0;
  double real = 0;
};

// Throws AsmError (message only; the caller adds file and line) on a malformed token.
std::vector<Token> lex_line(const std::string& line);

struct AsmError {
  std::string message;
};

}  // namespace mv::asmtool
