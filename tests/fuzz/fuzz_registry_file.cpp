// Any bytes as a registry file: parsing never fails, and every key it gives is found again
// under its own name with the ASCII letters in upper case.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/cp932.h"
#include "services/registry_file.h"

using namespace mv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RegistryFile r = parse_registry_file(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, values] : r.keys) {
    std::string upper = key;
    for (size_t i = 0; i < upper.size(); i += char_length_at(upper, i))
      if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = char(upper[i] - 'a' + 'A');
    if (r.find_key(upper) != &values) std::abort();
  }
  return 0;
}
