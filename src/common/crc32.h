#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mv {

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value all ones, final
// complement): the same values as zlib's crc32. `crc` continues an earlier result, so
// crc32(crc32(0, a), b) is the CRC of a followed by b.
uint32_t crc32(uint32_t crc, const void* data, size_t size);

inline uint32_t crc32(std::string_view bytes) { return crc32(0, bytes.data(), bytes.size()); }

}  // namespace mv
