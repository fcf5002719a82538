/*
 * Reports whether the shared media folder exists and makes scratch folders that are deleted, with
 * their contents, when the owner goes away.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace mv::test {

std::string testmedia_missing() {
  std::error_code ec;
  if (std::filesystem::is_directory(testmedia_dir(), ec)) return {};
  return "the shared test media folder " + testmedia_dir() + " is missing (configure with -DMV_SHARED_DIR=...)";
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mvtest-XXXXXX").string();
  // mkdtemp rewrites the six X characters in place, so pattern then holds the created folder's
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace mv::test
