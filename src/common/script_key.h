#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "common/crc32.h"

namespace mv {

// Script images are stored XORed with a four-byte key: the CRC-32 of this text, most
// significant byte first. The engine and every compiler that writes script images agree on it.
inline constexpr std::string_view kScriptKeyText = "MVSCR1";

inline std::array<uint8_t, 4> script_key() {
  uint32_t c = crc32(kScriptKeyText);
  return {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

}  // namespace mv
