#pragma once
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace mv {

// Opens a file by its host path (outside the game folder's FileSystem), unbuffered, for
// reading: the engine's own executable when its archive is appended to it.
std::unique_ptr<ReadFile> open_host_file(const std::string& host_path);

// The host path of the running executable; empty when it cannot be found.
std::string own_executable_path();

}  // namespace mv
