#pragma once
#include <string>

namespace mv::test {

// ../shared beside the repository: test media and notes, read-only.
inline std::string shared_dir() { return MV_SHARED_DIR; }
// The real media files for decoder tests, under the shared folder.
inline std::string testmedia_dir() { return shared_dir() + "/testmedia"; }
// Empty when the media folder is there; otherwise why the tests that read it skip, naming the
// folder (a clone without ../shared runs every other test).
std::string testmedia_missing();
inline std::string source_root() { return MV_SOURCE_ROOT; }
inline std::string tools_dir() { return MV_TOOLS_DIR; }
inline std::string app_dir() { return MV_APP_DIR; }
// The demo game as the build assembles it (compiled scripts and pictures).
inline std::string demo_dir() { return MV_DEMO_DIR; }

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

}  // namespace mv::test
