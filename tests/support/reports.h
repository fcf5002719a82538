#pragma once
#include <algorithm>
#include <cstdint>

#include "host/engine.h"
#include "script/errors.h"

namespace mv::test {

// True when the engine made a report with this number (shown or not).
inline bool reported(const Engine& engine, uint32_t number) {
  const auto& n = engine.error_report->numbers;
  return std::find(n.begin(), n.end(), number) != n.end();
}

}  // namespace mv::test
