/*
 * Splits one source line into tokens: strings, hex byte strings, raw token lists, numbers, $N
 * variable numbers, identifiers and punctuation. Tokens are taken left to right, blanks are
 * skipped, and ';' or '//' ends the line as a comment. Errors throw AsmError, so a line yields
 * either all its tokens or none.
 */
#include "lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mv::asmtool {
namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names lex as identifiers; '.' may continue a name,
// as in key.A.
bool ident_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool ident_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c >= 0x80; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<Token> lex_line(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == ';' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) break;
    Token t;
    // x"..." takes no escapes; its text is decoded as pairs of hex digits afterwards, so x"41ff"
    // gives two bytes. A backslash at the end of the line leaves the text unclosed and so throws.
    if (c == '"' || (c == 'x' && i + 1 < s.size() && s[i + 1] == '"')) {
      bool hex = c == 'x';
      i += hex ? 2 : 1;
      std::string text;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') { closed = true; break; }
        if (d == '\\' && !hex) {
          if (i >= s.size()) break;
          char e = s[i++];
          switch (e) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            case '"': text += '"'; break;
            // Exactly two hex digits must follow, e.g. \x0a gives the one byte 0x0a.
            case 'x': {
              int h1 = i < s.size() ? hex_value(s[i]) : -1;
              int h2 = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
              if (h1 < 0 || h2 < 0) throw AsmError{"bad \\x escape in text"};
              text += char(h1 * 16 + h2);
              i += 2;
              break;
            }
            default: throw AsmError{std::string("unknown escape \\") + e + " in text"};
          }
        } else {
          text += d;
        }
      }
      if (!closed) throw AsmError{"text is not closed by \""};
      if (hex) {
        if (text.size() % 2) throw AsmError{"hex bytes need an even number of digits"};
        std::string bytes;
        for (size_t k = 0; k < text.size(); k += 2) {
          int h1 = hex_value(text[k]), h2 = hex_value(text[k + 1]);
          if (h1 < 0 || h2 < 0) throw AsmError{"bad hex digit in x\"...\""};
          bytes += char(h1 * 16 + h2);
        }
        text = bytes;
      }
      t.kind = hex ? Tok::Hex : Tok::String;
      t.text = text;
    } else if (c == '{') {
      size_t close = s.find('}', i);
      if (close == std::string::npos) throw AsmError{"token list is not closed by }"};
      t.kind = Tok::Raw;
      t.text = s.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (std::isdigit(c)) {
      size_t start = i;
      // A 0x prefix reads hex digits; otherwise a '.' makes a real only when a digit follows, and
      // an exponent only when digits follow its optional sign, so "1.5" and "2e3" are reals while
      // "1." lexes as 1 then '.'.
      if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < s.size() && hex_value(s[i]) >= 0) ++i;
        t.kind = Tok::Int;
        t.integer = std::strtoull(s.substr(start + 2, i - start - 2).c_str(), nullptr, 16);
      } else {
        while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        bool real = false;
        if (i + 1 < s.size() && s[i] == '.' && std::isdigit((unsigned char)s[i + 1])) {
          real = true;
          ++i;
          while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
          size_t j = i + 1;
          if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
          if (j < s.size() && std::isdigit((unsigned char)s[j])) {
            real = true;
            i = j;
            while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
          }
        }
        std::string digits = s.substr(start, i - start);
        if (real) {
          t.kind = Tok::Real;
          t.real = std::strtod(digits.c_str(), nullptr);
        } else {
          t.kind = Tok::Int;
          errno = 0;
          t.integer = std::strtoull(digits.c_str(), nullptr, 10);
          if (errno == ERANGE) throw AsmError{"number " + digits + " is too large"};
        }
        t.text = digits;
      }
      // A letter or digit right after the number throws, as in "2e" or "12ab"; '.' is exempt so
      // that a dot may follow as punctuation.
      if (i < s.size() && ident_char((unsigned char)s[i]) && s[i] != '.')
        throw AsmError{"malformed number"};
    } else if (c == '$' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1])) {
      size_t start = ++i;
      while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
      t.kind = Tok::Var;
      t.integer = std::strtoull(s.substr(start, i - start).c_str(), nullptr, 10);
      // Very long digit runs saturate in strtoull and still exceed 65535, so they throw here too.
      if (t.integer > 65535) throw AsmError{"variable number $" + s.substr(start, i - start) + " is above 65535"};
      t.text = "$" + s.substr(start, i - start);
    } else if (ident_start(c)) {
      size_t start = i;
      while (i < s.size() && ident_char((unsigned char)s[i])) ++i;
      t.kind = Tok::Ident;
      t.text = s.substr(start, i - start);
    } else {
      // A two-character operator wins over its first character, so "<=" is one token; any other
      // byte, including '$' without a digit after it, becomes a one-character punctuation token.
      static const char* const kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=",
                                         "/=", "%=", "&=", "|=", "^=", "=>"};
      t.kind = Tok::Punct;
      t.text = std::string(1, char(c));
      for (const char* two : kTwo)
        if (s.compare(i, 2, two) == 0) t.text = two;
      i += t.text.size();
    }
    out.push_back(t);
  }
  return out;
}

}  // namespace mv::asmtool
