#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace mv {

// Texts built into the engine because they can be needed before or while the error text
// file is read. All are CP932 bytes.
std::optional<std::string_view> builtin_error_text(uint32_t number);
// Shown for a number that neither the error text file nor the built-in table knows.
std::string_view internal_error_text();
// Put in front of a located report: script file (%s) and line (%d).
std::string_view location_header_text();

// The number whose built-in text is the licence notice; it is shown whole, never cut to the
// report buffer's size, because the licences require the full notices.
inline constexpr uint32_t kLicenceNoticeError = 100000;

// The licence notice in UTF-8 (licence_notice.cpp).
std::string_view licence_notice_utf8();

}  // namespace mv
