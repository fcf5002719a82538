#pragma once
#include <cstdint>
#include <vector>

namespace mv {

// One loaded script image: code and expression area, unscrambled, inside `buffer`, which
// stays allocated for the rest of the run.
struct ScriptImage {
  bool loaded = false;
  int32_t code_size = 0;
  int32_t expression_size = 0;
  const uint8_t* code = nullptr;
  const uint8_t* expressions = nullptr;
  std::vector<uint8_t> buffer;
  // Which load this is (0: none): the decoded forms of the image's instructions belong to one
  // load, and the bytes never change while it lasts.
  uint64_t generation = 0;
};

}  // namespace mv
