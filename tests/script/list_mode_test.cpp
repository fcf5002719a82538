/*
 * Runs the mvengine executable in list mode on a compiled script set written to a temporary
 * directory, and checks its printed summary and exit status. The run helper captures the combined
 * stdout and stderr of a shell command together with its exit code. The write_set helper writes
 * the set's files under the directory. The test then deletes one file and expects the same command
 * to fail with a report.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/script_set_fixture.h"
#include "support/test_paths.h"

namespace mv {
namespace {

struct RunResult {
  int status = -1;
  std::string output;
};

// The status stays -1 when popen fails or when the child does not exit normally, so a crash or
// signal never passes as exit code 0.
RunResult run(const std::string& command) {
  RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void write_set(const test::TempDir& dir, const std::map<std::string, mbn::Bytes>& files) {
  // The mvbin subdirectory must exist before the files are written, since the set's file names
  // place files under it.
  std::filesystem::create_directory(dir / "mvbin");
  for (const auto& [name, bytes] : files) {
    std::string rel = name;
    // Set file names may use backslash separators; they are turned into slashes so the paths
    // resolve on this platform.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::ofstream(dir / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
}

TEST(ListMode, PrintsTheLoadedSetOrFailsAfterAReport) {
  test::TempDir dir;
  auto files = mbn::write_script_set(test::small_script_set());
  write_set(dir, files);
  std::string engine = test::app_dir() + "/mvengine --list " + dir.path();
  RunResult ok = run(engine);
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find("commands: 3"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("scripts: 2"), std::string::npos);
  EXPECT_NE(ok.output.find("labels: 2"), std::string::npos);
  EXPECT_NE(ok.output.find("screen: 640 x 480"), std::string::npos);
  EXPECT_NE(ok.output.find("title: test game"), std::string::npos);

  // With mvt.mbn gone, the same command must exit with status 1 and print error 104060 along with
  // the missing file's name.
  std::filesystem::remove(dir / "mvbin/mvt.mbn");
  RunResult missing = run(engine);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("error 104060"), std::string::npos) << missing.output;
  EXPECT_NE(missing.output.find("mvt.mbn"), std::string::npos);
}

}  // namespace
}  // namespace mv
