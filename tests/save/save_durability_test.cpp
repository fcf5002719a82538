// Saves that fail part-way and saves of installed games: a write, flush or rename that fails
// leaves the old file as it was and nothing beside it; a game folder that cannot be written
// saves under the user's data folder and still loads the saves shipped with the game.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "common/crc32.h"
#include "save_game.h"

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

}  // namespace
}  // namespace mv
