// Saves that fail part-way and saves of installed games: a write, flush or rename that fails
// leaves the old file as it was and nothing beside it; a game folder that cannot be written
// saves under the user's data folder and still loads the saves shipped with the game.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/crc32.h"
#include "save_game.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

const char kSave[] =
    "global int i = 0\n"
    "SYSTEM_START:\n"
    "    i = 11\n"
    "    save_blocks block = 1, variable = i, file = \"f\"\n"
    "    end_engine\n";

const char kSaveMore[] =
    "global int i = 0\n"
    "SYSTEM_START:\n"
    "    i = 22\n"
    "    save_blocks block = 2, variable = i\n"
    "    save_blocks block = 1, variable = i, file = \"f\"\n"
    "    end_engine\n";

TEST(SaveDurability, AFailedStepLeavesTheOldFileAndNoTemporaryFile) {
  using Fault = MemoryFileSystem::Fault;
  for (Fault fault : {Fault::write, Fault::fsync, Fault::rename}) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::to_string(int(fault)) + (existing ? " over a file" : " a new file"));
      MemoryFileSystem files;
      if (existing) {
        test::SaveGame(files, kSave).run();
        ASSERT_NE(files.find("save/f.sd"), nullptr);
      }
      const Bytes before = test::file_bytes(files, "save/f.sd");
      files.fail_next_replace(fault, ENOSPC);
      test::SaveGame game(files, kSaveMore);
      game.run();
      ASSERT_FALSE(game.errors().empty());
      EXPECT_EQ(game.errors()[0], 102140u);
      ASSERT_FALSE(game.dialogs.errors().empty());
      EXPECT_NE(game.dialogs.errors()[0].find("(28: No space left on device)"), std::string::npos)
          << game.dialogs.errors()[0];
      EXPECT_EQ(test::file_bytes(files, "save/f.sd"), before);
      const std::vector<std::string> left = files.list_directory("save");
      EXPECT_EQ(left, existing ? std::vector<std::string>{"f.sd"} : std::vector<std::string>{});
    }
  }
}

TEST(SaveDurability, ErrorsWithoutATextAreReportedWithTheirNumber) {
  MemoryFileSystem files;
  files.fail_next_replace(MemoryFileSystem::Fault::write, EDQUOT);
  test::SaveGame game(files, kSave);
  game.run();
  ASSERT_FALSE(game.dialogs.errors().empty());
  EXPECT_NE(game.dialogs.errors()[0].find("(" + std::to_string(EDQUOT) + ": )"), std::string::npos);
}

// The folder an installed game saves to: <data>/mvengine/<folder>-<CRC-32 of its real path>/save.
std::string fallback_file(const char* file) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32("/memory")));
  return std::string("/xdg/mvengine/memory-") + crc + "/save/" + file;
}

TEST(SaveDurability, AnInstalledGameSavesUnderTheUserDataFolderAndLoadsShippedSaves) {
  MemoryFileSystem files;
  test::SaveGame(files, kSave).run();
  const Bytes shipped = test::file_bytes(files, "save/f.sd");
  ASSERT_FALSE(shipped.empty());
  files.set_game_folder_writable(false);
  files.set_user_data_folder("/xdg");

  // Extending the shipped save writes the user's copy; the shipped file stays.
  test::SaveGame game(files,
                      "global int i = 0\n"
                      "global int j = 0\n"
                      "global int k = 0\n"
                      "SYSTEM_START:\n"
                      "    load_block file = \"f\", block = 1, variable = i\n"
                      "    j = 33\n"
                      "    save_blocks block = 2, variable = j, file = \"f\"\n"
                      "    load_block file = \"f\", block = 2, variable = k\n"
                      "    end_engine\n");
  game.run();
  ASSERT_TRUE(game.errors().empty()) << game.errors()[0];
  EXPECT_EQ(game.integer(1000), 11);
  EXPECT_EQ(game.integer(1002), 33);
  EXPECT_EQ(test::file_bytes(files, "save/f.sd"), shipped);
  const Bytes user = test::file_bytes(files, fallback_file("f.sd"));
  ASSERT_GT(user.size(), shipped.size());
  // The user's copy starts from the shipped one: block 1 is there, unchanged.
  EXPECT_TRUE(std::equal(shipped.begin() + 4112, shipped.end(), user.begin() + 4112));

  // Later loads find the user's copy first.
  test::SaveGame later(files,
                       "global int k = 0\n"
                       "SYSTEM_START:\n"
                       "    load_block file = \"f\", block = 2, variable = k\n"
                       "    end_engine\n");
  later.run();
  ASSERT_TRUE(later.errors().empty());
  EXPECT_EQ(later.integer(1000), 33);
}

TEST(SaveDurability, WithoutAUserDataFolderAnInstalledGameReportsTheFailedWrite) {
  MemoryFileSystem files;
  files.set_game_folder_writable(false);
  test::SaveGame game(files, kSave);
  game.run();
  ASSERT_FALSE(game.errors().empty());
  EXPECT_EQ(game.errors()[0], 102140u);
  EXPECT_NE(game.dialogs.errors()[0].find("(13: "), std::string::npos);
}

Bytes read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// On disk: a game folder its user cannot write to (a child dropped to an unprivileged user when
// the tests run as root, as on CI) saves under XDG_DATA_HOME and loads the shipped save.
TEST(SaveDurability, AnInstalledGameOnDiskSavesUnderXdgDataHome) {
  test::TempDir game_dir, data_dir;
  {
    DiskFileSystem files(game_dir.path());
    test::SaveGame(files, kSave).run();
    ASSERT_FALSE(read_host(game_dir / "save/f.sd").empty());
  }
  const Bytes shipped = read_host(game_dir / "save/f.sd");
  // The unprivileged user reads the game (a fresh temporary folder is its owner's only) and
  // writes the data folder.
  ASSERT_EQ(::chmod(game_dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(data_dir.path().c_str(), 0777), 0);
  const char kGame[] =
      "global int i = 0\n"
      "global int j = 0\n"
      "SYSTEM_START:\n"
      "    load_block file = \"f\", block = 1, variable = i\n"
      "    j = i + 1\n"
      "    save_blocks block = 2, variable = j, file = \"f\"\n"
      "    load_block file = \"f\", block = 2, variable = i\n"
      "    end_engine\n";
  {
    // The assembled game goes in while the folder can still be written.
    DiskFileSystem files(game_dir.path());
    test::SaveGame install(files, kGame);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
    } else if (::chmod(game_dir.path().c_str(), 0555) != 0) {
      ::_exit(91);
    }
    ::setenv("XDG_DATA_HOME", data_dir.path().c_str(), 1);
    DiskFileSystem files(game_dir.path());
    test::SaveGame game(files, kGame, "", false);
    game.run();
    if (!game.errors().empty()) std::fprintf(stderr, "child: error %u\n", unsigned(game.errors()[0]));
    ::_exit(!game.errors().empty() ? 92 : game.integer(1000) != 12 ? 93 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(game_dir.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_host(game_dir / "save/f.sd"), shipped);
  char real[PATH_MAX];
  ASSERT_NE(::realpath(game_dir.path().c_str(), real), nullptr);
  const std::string name = std::string(real).substr(std::string(real).find_last_of('/') + 1);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32(real)));
  const std::string user = data_dir / ("mvengine/" + name + "-" + crc + "/save");
  EXPECT_GT(read_host(user + "/f.sd").size(), shipped.size());
  struct stat st{};
  ASSERT_EQ(::stat(user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace mv
