#include "services/registry_command.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "common/cp932.h"
#include "host/engine_records.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/host_file.h"
#include "script/arguments.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "services/registry_file.h"

namespace mv {
namespace {

constexpr size_t kValueBuffer = 1024;
// A registry file larger than this is not read (a real export of a game's keys is a few KB).
constexpr int64_t kMaxFileSize = 16 << 20;

constexpr std::string_view kRoots[] = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",     "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\",
};

std::optional<RegistryFile> parse_file(ReadFile* file) {
  if (!file) return std::nullopt;
  const int64_t size = file->size();
  if (size < 0 || size > kMaxFileSize) return std::nullopt;
  std::string bytes(size_t(size), '\0');
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return parse_registry_file(bytes);
}

// The registry files in the order they are asked.
std::vector<RegistryFile> registry_files(Engine& engine) {
  std::vector<RegistryFile> files;
  const std::string player = player_registry_path();
  if (!player.empty()) {
    std::unique_ptr<ReadFile> f = open_host_file(player);
    if (std::optional<RegistryFile> r = parse_file(f.get())) files.push_back(std::move(*r));
  }
  if (FileSystem* game = platform_files(engine)) {
    std::unique_ptr<ReadFile> f = game->open_read("registry.reg");
    if (std::optional<RegistryFile> r = parse_file(f.get())) files.push_back(std::move(*r));
  }
  return files;
}

// Every '/' of a key path becomes '\' (the second byte of a two-byte character is left alone).
std::string backslashed(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); i += char_length_at(out, i))
    if (out[i] == '/') out[i] = '\\';
  return out;
}

void show(Engine& engine, const char* text) {
  if (Dialogs* dialogs = platform_dialogs(engine)) dialogs->show_message(text, "");
}

// Command 53: id 0 the key path, id 1 the value name (absent: the default value), id 2 the
// variable. A path outside the known roots does nothing.
int8_t read_registry_command(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = argument_slots(engine);
  const ArgumentSlot* key = a.find(0);
  const std::string path = backslashed(key ? std::string_view(key->text) : std::string_view());
  bool rooted = false;
  for (std::string_view root : kRoots) rooted = rooted || path.compare(0, root.size(), root) == 0;
  const ArgumentSlot* result = a.find(2);
  if (!rooted || !result) return 0;
  const ArgumentSlot* name = a.find(1);

  std::vector<uint8_t> data;
  const RegistryRead r =
      read_registry_value(engine, path, name ? std::string_view(name->text) : std::string_view(), kValueBuffer, data);
  if (r != RegistryRead::found) {
    show(engine, r == RegistryRead::no_key ? "Registry Open Error." : "RegQueryValueEx Error1.");
    clear_variable_element(engine, result->variable, result->element);
    return 0;
  }
  const VariableRecord* v = variable_record(engine, result->variable);
  if (!v || v->type != VariableType::text) return 0;
  // The text ends at the first zero, and never past the stored bytes.
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  text = text.substr(0, text.find('\0'));
  return int8_t(store_text_element(engine, result->variable, result->element, text));
}

}  // namespace

void register_registry_commands(Engine& engine) { register_command(engine, 53, read_registry_command); }

std::string player_registry_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/mvengine/registry.reg";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/mvengine/registry.reg";
  return {};
}

RegistryRead read_registry_value(Engine& engine, std::string_view key_path, std::string_view name, size_t limit,
                                 std::vector<uint8_t>& data) {
  // "ROOT\" alone is the root key itself.
  if (!key_path.empty() && key_path.back() == '\\') key_path.remove_suffix(1);
  const std::string wanted = lower_ascii(name);
  bool key_seen = false;
  for (const RegistryFile& file : registry_files(engine)) {
    const auto* values = file.find_key(key_path);
    if (!values) continue;
    key_seen = true;
    auto it = values->find(wanted);
    if (it == values->end()) continue;
    if (it->second.size() > limit) return RegistryRead::no_value;
    data = it->second;
    return RegistryRead::found;
  }
  return key_seen ? RegistryRead::no_value : RegistryRead::no_key;
}

}  // namespace mv
