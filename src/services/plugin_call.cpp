/*
 * Carries out command 52 and its helpers. The command decodes its arguments, loads the plug-in
 * library into the engine's PluginState once, calls the named exported function with fixed-size
 * input and output buffers, and stores the numeric result and the output text in the script's
 * variables. load_plugin returns early while a library is held, so every later call reuses it
 * until close_plugin resets it. Before anything is opened, library_host_path keeps the opened file
 * inside the game folder.
 */
#include "services/plugin_call.h"

#include <cstring>
#include <vector>

#include "common/cp932.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/subsystem_state.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/plugin_library.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "services/plugin_abi.h"

namespace mv {

PluginState::PluginState() = default;
PluginState::~PluginState() = default;

template <>
PluginState* new_state<PluginState>() { return new PluginState(); }
template <>
void delete_state<PluginState>(PluginState* state) noexcept { delete state; }

namespace {

// The ABI's buffer size: both call buffers use it, and plugin_input keeps one byte of it free for
// the terminating zero.
constexpr size_t kBuffer = MV_PLUGIN_BUFFER;

// The host path of a library file inside the game folder; empty when the name leads elsewhere
// (an absolute path, a drive letter, ".." or a link out of the folder) or names no regular file.
std::string library_host_path(Engine& engine, const std::string& file) {
  FileSystem* files = platform_files(engine);
  // An absolute path, a leading backslash or an "X:" drive form is turned away before the file
  // system is asked anything.
  if (!files || file.empty() || file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':')) return {};
  if (!files->is_file(file)) return {};
  // Real paths resolve ".." and links. The prefix test plus the separator test stops a sibling
  // folder that shares the root's name prefix: root "/g/game" and real "/g/game2/a.so" differ at
  // byte 7 ('2', not '/').
  const std::string root = files->real_path("");
  const std::string real = files->real_path(file);
  if (root.empty() || real.size() <= root.size() || real.compare(0, root.size(), root) != 0 ||
      (root.back() != '/' && real[root.size()] != '/'))
    return {};
  return files->host_path(file);
}

// Command 52: id 0 the library, id 1 the function, id 2 the parameter, id 4 the input text,
// id 8 the result variable, id 10 the output text variable.
int8_t call_plugin_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  auto text_of = [&](int id) {
    const ArgumentSlot* s = a.find(id);
    return s ? s->text : std::string();
  };
  // A failed load has already shown its message and set the stop flag.
  if (load_plugin(engine, text_of(0)) != 0) return -1;
  // Missing ids give parameter 0 and empty texts. An empty or unknown function leaves result 0 and
  // empty output, and those are still stored below.
  const PluginCallResult r = call_plugin(engine, text_of(1), a.value_or(2, 0), text_of(4));
  if (const ArgumentSlot* s = a.find(8)) {
    // A failed number store aborts only when the engine's stop flag is set; otherwise the output
    // text is still stored.
    if (store_number_result(engine, s->variable, s->element, r.result) != 0 && stop_requested(engine)) return -1;
  }
  if (const ArgumentSlot* s = a.find(10)) {
    if (store_text_element(engine, s->variable, s->element, r.output) != 0) return -1;
  }
  return 0;
}

}  // namespace

void register_plugin_commands(Engine& engine) { register_command(engine, 52, call_plugin_command); }

PluginFileName plugin_file_name(std::string_view name) {
  PluginFileName n;
  n.game_name = std::string(name);
  const bool has_dll = name.size() >= 4 && ascii_equal_ci(name.substr(name.size() - 4), ".dll");
  if (!has_dll) n.game_name += ".dll";
  n.file = n.game_name.substr(0, n.game_name.size() - 4) + ".so";
  return n;
}

std::string plugin_input(std::string_view text) {
  // The text is cut at its first zero and then walked a character at a time. With 4094 single
  // bytes followed by a two-byte character, next is 4096 > 4095, so the whole character is dropped
  // and 4094 bytes remain.
  text = text.substr(0, text.find('\0'));
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + char_length_at(text, end);
    if (next > kBuffer - 1) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

int load_plugin(Engine& engine, std::string_view name) {
  PluginState& state = plugin_state(engine);
  // Once a library is loaded, the name given here is ignored.
  if (state.library) return 0;
  const PluginFileName n = plugin_file_name(name);
  const std::string host = library_host_path(engine, n.file);
  if (!host.empty()) state.library = open_plugin_library(host, nullptr);
  if (state.library) return 0;
  if (Dialogs* dialogs = platform_dialogs(engine))
    dialogs->show_message(n.game_name + utf8_to_cp932(" ファイルが見つかりませんでした。"), "");
  set_stop(engine, true);
  return -1;
}

PluginCallResult call_plugin(Engine& engine, const std::string& function, int64_t parameter, std::string_view input) {
  PluginCallResult r;
  PluginState& state = plugin_state(engine);
  void* symbol = state.library && !function.empty() ? state.library->symbol(function) : nullptr;
  if (!symbol) return r;
  const auto f = reinterpret_cast<MvPluginFunction>(symbol);
  std::vector<char> in(kBuffer, 0), out(kBuffer, 0);
  const std::string cut = plugin_input(input);
  // cut holds at most 4095 bytes, so the last byte of the zero-filled buffer stays zero and the
  // input is always terminated.
  std::memcpy(in.data(), cut.data(), cut.size());
  const uint64_t p = uint64_t(parameter);
  const WindowHandle handle = windows_state(engine).windows[0].handle;
  WindowSystem* system = platform_window_system(engine);
  const uintptr_t window = handle && system ? system->native_handle(handle) : handle;
  // The 64-bit parameter goes in as its low and high 32-bit halves: -1 becomes low 0xFFFFFFFF and
  // high 0xFFFFFFFF.
  f(0, window, uint32_t(p), uint32_t(p >> 32), in.data(), &r.result, out.data());
  r.called = true;
  // strnlen bounds the text to the buffer even when the plug-in fills all 4096 bytes without a
  // zero.
  r.output.assign(out.data(), strnlen(out.data(), out.size()));
  return r;
}

// Resetting destroys the library object, so the next load_plugin opens a file again.
void close_plugin(Engine& engine) { plugin_state(engine).library.reset(); }

}  // namespace mv
