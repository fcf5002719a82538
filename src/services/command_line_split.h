#pragma once
// Splitting a program's parameter text into arguments the way programs built for the game's
// home system read their command line, so that a game's "a.exe" gets the same arguments here.
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Spaces and tabs separate arguments outside double quotes; a quote toggles quoting and is
// dropped; inside quotes "" is one literal quote; backslashes are literal except before a quote,
// where 2n of them give n and the quote acts, 2n + 1 give n and a literal quote. An argument
// made only of quotes ("") is an empty argument. Double-byte characters are stepped over whole
// (a trail byte 0x5C is no backslash).
std::vector<std::string> split_command_line(std::string_view text);

}  // namespace mv
