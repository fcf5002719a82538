#pragma once
// Command 53: a registry value read into a variable. The registry is a read-only store of our
// own: the player's file `$XDG_CONFIG_HOME/mvengine/registry.reg` (~/.config without the
// variable), shared by every game as the registry is, then `registry.reg` in the game folder; the
// first file that has the value gives it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

void register_registry_commands(Engine& engine);

// The player's registry file on the host; empty when neither variable names a folder.
std::string player_registry_path();

enum class RegistryRead { found, no_key, no_value };

// Looks a value up in the registry files: `key_path` is a CP932 key path with its root name
// ("HKEY_CURRENT_USER\Software\..."), `name` the value's name ("" for the key's default).
// found fills `data` with the stored bytes; a value larger than `limit` bytes is no_value, as
// the system call with a buffer of that size fails.
RegistryRead read_registry_value(Engine& engine, std::string_view key_path, std::string_view name, size_t limit,
                                 std::vector<uint8_t>& data);

}  // namespace mv
