// Whole-file replacement and folder creation on disk: permissions kept, nothing left beside the
// file, a write cut short by the file size limit leaves the old file, and a writer killed at
// any moment leaves either the old or the new file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "platform/file_system.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ReplaceFile, ReplacesKeepsThePermissionsAndLeavesNothingBeside) {
  test::TempDir dir;
  DiskFileSystem fs(dir.path());
  ASSERT_EQ(fs.create_directory("Save", false), 0);
  const Bytes first(1000, 'a'), second(5000, 'b');
  EXPECT_EQ(fs.replace_file("save/f.sd", first.data(), first.size()), 0);  // found in another case
  EXPECT_EQ(read_host(dir / "Save/f.sd"), first);
  ASSERT_EQ(::chmod((dir / "Save/f.sd").c_str(), 0640), 0);
  EXPECT_EQ(fs.replace_file("save/F.SD", second.data(), second.size()), 0);
  EXPECT_EQ(read_host(dir / "Save/f.sd"), second);
  EXPECT_EQ(mode_of(dir / "Save/f.sd"), 0640u);
  EXPECT_EQ(fs.list_directory("save"), std::vector<std::string>{"f.sd"});
  // A folder that is missing is an error, not a new folder.
  EXPECT_EQ(fs.replace_file("nothing/f.sd", first.data(), first.size()), ENOENT);
}

TEST(ReplaceFile, CreatesPrivateFoldersOnTheWay) {
  test::TempDir dir;
  DiskFileSystem fs(dir.path());
  EXPECT_EQ(fs.create_directory(dir / "data/mvengine/game-0000/save", true), 0);
  EXPECT_EQ(mode_of(dir / "data/mvengine/game-0000/save"), 0700u);
  EXPECT_EQ(mode_of(dir / "data/mvengine"), 0700u);
  EXPECT_EQ(fs.create_directory(dir / "data/mvengine/game-0000/save", true), 0);  // already there
  ASSERT_TRUE(fs.write_file("plain", "x", 1));
  EXPECT_NE(fs.create_directory("plain/save", false), 0);
}

TEST(ReplaceFile, UserDataFolderAndRealPath) {
  test::TempDir dir;
  DiskFileSystem fs(dir.path() + "/./");
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/somewhere/data", 1);
  EXPECT_EQ(fs.user_data_folder(), "/somewhere/data");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_NE(fs.user_data_folder(), "relative");
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(fs.real_path(""), real);
}

// A child under a file size limit, with the limit's signal ignored, gets EFBIG from the write.
TEST(ReplaceFile, AWriteBeyondTheFileSizeLimitLeavesTheOldFile) {
  test::TempDir dir;
  DiskFileSystem fs(dir.path());
  const Bytes old(1000, 'o'), big(1 << 20, 'n');
  ASSERT_EQ(fs.replace_file("f.sd", old.data(), old.size()), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(fs.replace_file("f.sd", big.data(), big.size()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(read_host(dir / "f.sd"), old);
  EXPECT_EQ(fs.list_directory(""), std::vector<std::string>{"f.sd"});
}

// A writer replacing the file over and over, killed at random moments: the file is always one
// of the two versions, whole.
TEST(ReplaceFile, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  DiskFileSystem fs(dir.path());
  const Bytes a(300000, 'a'), b(200000, 'b');
  ASSERT_EQ(fs.replace_file("f.sd", a.data(), a.size()), 0);
  std::mt19937 random(17);
  for (int round = 0; round < 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        const Bytes& next = i % 2 ? a : b;
        fs.replace_file("f.sd", next.data(), next.size());
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const Bytes now = read_host(dir / "f.sd");
    EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace mv
