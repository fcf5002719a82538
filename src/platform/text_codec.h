#pragma once
#include <string>
#include <string_view>

namespace mv {

// Conversions at the boundary to the operating system, which speaks UTF-8. Bytes that do not
// convert become U+FFFD (to UTF-8) and a character CP932 lacks (or a malformed byte) becomes one
// '?' (to CP932); the conversion never fails.
std::string cp932_to_utf8(std::string_view cp932);
std::string utf8_to_cp932(std::string_view utf8);

}  // namespace mv
