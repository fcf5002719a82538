#include "script/errors.h"

#include <string>

#include "host/engine.h"

namespace mv {

// Placeholder reporter until the error text table lands: shows the number and stops.
void report_error_unlocated(Engine& engine, uint32_t number, bool stop, ErrorValues) {
  engine.stop = stop;
  if (engine.platform.dialogs) engine.platform.dialogs->show_error("error " + std::to_string(number));
}

void report_error(Engine& engine, uint32_t number, bool stop, ErrorValues values) {
  report_error_unlocated(engine, number, stop, values);
}

std::string_view error_text(const Engine&, uint32_t) { return {}; }

}  // namespace mv
