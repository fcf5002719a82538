#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/plugin_library.h"

namespace mv {
namespace {

class DlopenLibrary final : public PluginLibrary {
 public:
  explicit DlopenLibrary(void* handle) : handle_(handle) {}
  ~DlopenLibrary() override { ::dlclose(handle_); }
  void* symbol(const std::string& name) override { return ::dlsym(handle_, name.c_str()); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<PluginLibrary> open_plugin_library(const std::string& host_path, std::string* error) {
  // A path with a slash is never looked up on a search path; the real path always has one.
  char absolute[PATH_MAX];
  if (!::realpath(host_path.c_str(), absolute)) {
    if (error) *error = "not found: " + host_path;
    return nullptr;
  }
  void* handle = ::dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* why = ::dlerror();
      *error = why ? why : "cannot load";
    }
    return nullptr;
  }
  return std::make_unique<DlopenLibrary>(handle);
}

}  // namespace mv
