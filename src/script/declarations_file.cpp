// The variable declaration file (mvbin\mvv.mbn): kept whole and walked again each time a
// script image is loaded. Loading only checks it; applying is the variable table's work.
#include <new>

#include "common/le_reader.h"
#include "host/engine_records.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"
#include "script/declaration_record.h"
#include "script/errors.h"

namespace mv {
namespace {

constexpr uint32_t kErrorVariableNumber = 900070;

}  // namespace

int load_declarations(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kDeclarationsFile, bytes) != 0) return -1;
  ScriptSet& set = script_set(engine);
  LeReader r(bytes.data(), bytes.size());
  r.skip(8);
  uint16_t count = r.u16();
  DeclarationRecord d;
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    if (!read_declaration(r, d)) break;
    // Checked for every record, also those that are never applied.
    if (int32_t(d.variable) > set.highest_variable) {
      report_error_unlocated(engine, kErrorVariableNumber, true);
      return -1;
    }
  }
  if (!r.ok()) return report_damaged(engine, kDeclarationsFile);
  set.declarations = std::move(bytes);
  return 0;
}

}  // namespace mv
