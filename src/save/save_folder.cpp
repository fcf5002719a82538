#include "save/save_folder.h"

#include <cerrno>
#include <cstdio>

#include "common/crc32.h"
#include "host/engine.h"
#include "resource/file_access.h"

namespace mv {
namespace {

// The user's folder for this game; empty when the game folder is writable or there is no
// user data folder.
std::string fallback_folder(Engine& engine) {
  FileSystem* fs = engine.platform.files;
  if (!fs || !engine.file_access->folder_not_writable) return {};
  const std::string data = fs->user_data_folder();
  const std::string real = fs->real_path("");
  if (data.empty() || real.empty()) return {};
  // Two copies of a game in different folders keep their saves apart.
  const size_t slash = real.find_last_of('/');
  const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32(real)));
  return data + "/mvengine/" + (name.empty() ? std::string("root") : name) + "-" + crc + "/" + kGameSaveFolder;
}

}  // namespace

std::string save_write_folder(Engine& engine) {
  std::string fallback = fallback_folder(engine);
  return fallback.empty() ? std::string(kGameSaveFolder) : fallback;
}

std::vector<std::string> save_read_folders(Engine& engine) {
  std::vector<std::string> folders{save_write_folder(engine)};
  if (folders[0] != kGameSaveFolder) folders.emplace_back(kGameSaveFolder);
  return folders;
}

int create_save_folder(Engine& engine) {
  FileSystem* fs = engine.platform.files;
  if (!fs) return ENOENT;
  const std::string folder = save_write_folder(engine);
  return fs->is_directory(folder) ? 0 : fs->create_directory(folder, folder != kGameSaveFolder);
}

}  // namespace mv
