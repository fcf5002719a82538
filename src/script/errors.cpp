/*
 * Builds an error report and shows it at most once per run. report() clears the remembered
 * location, then, for a located report with the script list loaded and a current context, formats
 * a header from the script's file name and current line and remembers both. It appends the error's
 * own text formatted with the report's values, caps the result, sets the stop flag and records the
 * number before deciding whether to show a dialog. error_text serves report() and looks up
 * built-in texts first, then the table loaded from the error text file.
 */
#include "script/errors.h"

#include <string>

#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/dialogs.h"
#include "devsupport/error_dialog.h"
#include "script/builtin_error_texts.h"
#include "script/compiled_set.h"
#include "script/error_format.h"
#include "script/script_context.h"

namespace mv {

template <>
ErrorReportState* new_state<ErrorReportState>() { return new ErrorReportState(); }
template <>
void delete_state<ErrorReportState>(ErrorReportState* state) noexcept { delete state; }
namespace {

void report(Engine& engine, uint32_t number, bool stop, ErrorValues values, bool located) {
  ErrorReportState& state = error_report_state(engine);
  state.has_file = false;
  state.file.clear();
  state.line = 1;

  std::string message;
  const ScriptSet& set = script_set(engine);
  const ScriptContext* context = current_context(engine);
  if (located && set.list_loaded && context) {
    const ScriptContext& ctx = *context;
    std::string_view file;
    // A script index outside the name list leaves the file name empty; the header is still
    // formatted.
    if (ctx.script < set.script_names.size()) file = set.script_names[ctx.script];
    // The header is formatted on its own, so a '%' in a file name stays a '%'.
    message = format_error_message(location_header_text(), {ErrorValue(file), ErrorValue(int32_t(ctx.current_line))});
    state.has_file = true;
    state.file = std::string(file);
    state.line = int32_t(ctx.current_line);
  }
  message += format_error_message(error_text(engine, number), values);
  // Only the licence notice may run past kErrorReportLimit.
  if (number != kLicenceNoticeError) cap_on_char_boundary(message, kErrorReportLimit);

  // Stop and history are applied before the dialog check, so reports after the first still stop
  // the script and are counted.
  set_stop(engine, stop);
  // Numbers after the first kReportHistory (64) are dropped, not rotated.
  if (state.numbers.size() < ErrorReportState::kReportHistory) state.numbers.push_back(number);
  if (state.dialog_shown) return;
  state.dialog_shown = true;
  ShowErrorDialog(engine, number, message);
}

}  // namespace

void report_error(Engine& engine, uint32_t number, bool stop, ErrorValues values) {
  report(engine, number, stop, values, true);
}

void report_error_unlocated(Engine& engine, uint32_t number, bool stop, ErrorValues values) {
  report(engine, number, stop, values, false);
}

std::string_view error_text(const Engine& engine, uint32_t number) {
  if (auto builtin = builtin_error_text(number)) return *builtin;
  const ScriptSet& set = script_set(engine);
  // File order, so for a number listed twice the first entry wins; the bound on both sizes keeps a
  // mismatched pair of tables in range.
  for (size_t i = 0; i < set.error_numbers.size() && i < set.error_texts.size(); ++i)
    if (set.error_numbers[i] == number) return set.error_texts[i];
  return internal_error_text();
}

}  // namespace mv
