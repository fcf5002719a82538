#pragma once
// A game-supplied shared library, loaded by its absolute path only: no search path (the
// loader's own, LD_LIBRARY_PATH, the working folder) can put another library in its place.
#include <memory>
#include <string>

namespace mv {

class PluginLibrary {
 public:
  virtual ~PluginLibrary() = default;
  // The address of an exported symbol; null when the library does not export it.
  virtual void* symbol(const std::string& name) = 0;
};

// Opens the library at a host path (made absolute here) with every symbol bound at once and
// none made visible to other libraries. Null with the reason in `error` when it cannot be loaded.
std::unique_ptr<PluginLibrary> open_plugin_library(const std::string& host_path, std::string* error);

}  // namespace mv
