#pragma once
// A game folder on disk for the file commands, with a folder beside it that games must not
// reach, and a game assembled into it from a script body. Globals: n (1000), t (1001), r (1002).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_system.h"
#include "save/save_game.h"
#include "support/test_paths.h"

namespace mv::test {

inline void write_host(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string read_host_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline bool host_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

struct FileGameFolder {
  TempDir game;
  TempDir outside;
  DiskFileSystem files{game.path()};

  // The game's script: declarations, SYSTEM_START, the body, end_engine.
  // `globals` declares more variables after the three.
  static std::string source(const std::string& body, const std::string& globals = "") {
    return "global int n = 0\nglobal text t = \"\"\nglobal real r = 0\n" + globals + "SYSTEM_START:\n" + body +
           "\n end_engine\n";
  }
};

}  // namespace mv::test
