#include <gio/gio.h>

#include <memory>

#include "platform/desktop.h"
#include "platform/launcher.h"

namespace mv {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFreeDeleter>;

}  // namespace

bool XdgDesktop::open(const std::string& target) {
  // Started by its absolute path: a missing opener fails here rather than in a child.
  GString opener(g_find_program_in_path("xdg-open"));
  if (!opener || target.empty()) return false;
  return launcher_.start_detached({opener.get(), target});
}

std::string XdgDesktop::default_program(const std::string& host_path) {
  // The type from the name and, when the name says nothing, from the first bytes.
  gboolean uncertain = FALSE;
  GString type(g_content_type_guess(host_path.c_str(), nullptr, 0, &uncertain));
  if (!type) return {};
  if (uncertain) {
    gchar* data = nullptr;
    gsize length = 0;
    GFile* file = g_file_new_for_path(host_path.c_str());
    // A few kilobytes are enough for the magic patterns.
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    if (in) {
      data = static_cast<gchar*>(g_malloc(4096));
      gssize n = g_input_stream_read(G_INPUT_STREAM(in), data, 4096, nullptr, nullptr);
      length = n > 0 ? gsize(n) : 0;
      g_object_unref(in);
    }
    g_object_unref(file);
    if (length > 0) type.reset(g_content_type_guess(host_path.c_str(), reinterpret_cast<guchar*>(data), length, nullptr));
    g_free(data);
    if (!type) return {};
  }
  GAppInfo* app = g_app_info_get_default_for_type(type.get(), FALSE);
  if (!app) return {};
  std::string program;
  if (const char* executable = g_app_info_get_executable(app)) {
    GString found(g_find_program_in_path(executable));
    if (found) program = found.get();
  }
  g_object_unref(app);
  return program;
}

}  // namespace mv
