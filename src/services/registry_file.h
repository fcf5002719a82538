#pragma once
// The registry values a game may read, kept in files of the desktop registry editor's export
// format: UTF-16LE with a byte-order mark, or UTF-8. A file holds sections
//   [HKEY_CURRENT_USER\Software\Maker\Game]
//   "Name"="text"          a text (\\ and \" escaped)
//   @="text"               the key's default value
//   "Count"=dword:0000002a 4 bytes, little-endian
//   "Blob"=hex:01,02,ff    its bytes (hex(N): the same; lines may go on after a trailing \)
// Keys and value names compare without regard to ASCII case. Lines not understood are passed
// over, so a damaged file loses only those lines.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct RegistryFile {
  // Key path (CP932, '\' separated, root name first, ASCII lower-cased) to its values by
  // lower-cased name ("" for the default value). A value holds its stored bytes: a text in CP932
  // with its terminating zero.
  std::map<std::string, std::map<std::string, std::vector<uint8_t>>> keys;

  // The key's values, or null when the file has no such key (path as above, any case).
  const std::map<std::string, std::vector<uint8_t>>* find_key(std::string_view path) const;
};

// Reads a whole file's bytes; never fails (an unreadable file gives no keys).
RegistryFile parse_registry_file(std::string_view bytes);

}  // namespace mv
