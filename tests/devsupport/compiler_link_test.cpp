/*
 * Runs an external compiler through StartCompilerLink, with a fake program symlinked in as
 * system/MVCom/MVCom.exe whose behaviour is chosen by fake_mode.txt in the game folder. Compiled
 * files come back through a shared memory area, and the engine keeps them as a table of names and
 * data. After every run the test checks that no area of this process is left in /dev/shm. Other
 * tests cover the shared memory helper on its own, which creates an area only when none exists and
 * gives it owner-only permissions. They also cover the parser that reads length-prefixed entries,
 * which refuses any entry that runs past the area.
 */
#include "devsupport/compiler_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/le_reader.h"
#include "host/engine.h"
#include "platform/shared_memory.h"
#include "script/errors.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fsys = std::filesystem;

// Areas of this process left in /dev/shm (the names carry user and process id).
std::vector<std::string> leftover_areas() {
  // Matches only this user's and this process's areas, so areas left by other test processes
  // running at the same time are not counted.
  std::string mine = "-" + std::to_string(getuid()) + "-" + std::to_string(getpid()) + "-";
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code overload turns a missing /dev/shm into an empty listing instead of an
  // exception.
  for (auto& e : fsys::directory_iterator("/dev/shm", ec)) {
    std::string n = e.path().filename().string();
    if (n.find("MO-VAKCompilerFileMapObject") != std::string::npos && n.find(mine) != std::string::npos) {
      found.push_back(n);
    }
  }
  return found;
}

class CompilerLinkTest : public ::testing::Test {
 protected:
  test::TempDir game;
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  DiskFileSystem fs{game.path()};
  // The engine gets its clock, dialogs and file system from the fixture's members, which are
  // declared above it, so they are constructed first.
  Engine engine{{&clock, &dialogs, &fs}};

  void install_compiler(const std::string& mode) {
    fsys::create_directories(game / "system/MVCom");
    fsys::create_symlink(MV_FAKE_COMPILER, game / "system/MVCom/MVCom.exe");
    std::ofstream(game / "fake_mode.txt") << mode;
  }
  int run(const std::string& mode) {
    install_compiler(mode);
    bool ran_alongside = false;
    // The callback must have run before StartCompilerLink returns; the test fails if it was never
    // called.
    int r = StartCompilerLink(engine, [&] { ran_alongside = true; });
    EXPECT_TRUE(ran_alongside);
    EXPECT_TRUE(leftover_areas().empty()) << mode;
    return r;
  }
};

TEST_F(CompilerLinkTest, CompiledFilesAreTakenOver) {
  ASSERT_EQ(run("files"), 0);
  const CompiledFileTable& t = engine.compiler_link->files;
  ASSERT_EQ(t.files.size(), 2u);
  EXPECT_EQ(t.files[0].name, "mvbin\\mvc.mbn");
  // data_of gives the start of a file's bytes, and files[i].size says how many of them belong to
  // it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data_of(0)), t.files[0].size), "compiled commands");
  int i = t.find("mvbin\\mvt.mbn");
  ASSERT_EQ(i, 1);
  EXPECT_EQ(t.files[1].size, 3u);
  EXPECT_EQ(t.data_of(1)[2], 3);
  // A name that is not in the table gives -1.
  EXPECT_EQ(t.find("mvbin\\other.mbn"), -1);
  EXPECT_EQ(engine.compiler_link->project_directory, "/project/dir");
  EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(CompilerLinkTest, OutcomesOfTheCompilerRun) {
  struct Case {
    const char* mode;
    int result;
    size_t files;
  };
  const Case cases[] = {
      {"nofiles", 0, 0},   // compiled, nothing handed over: reads go elsewhere
      {"zerosize", 0, 0},  // a data size of 0 gives a 16-byte area and no files
      {"crash", 1, 0},     // ended before it was ready: silently
      {"fail", 1, 0},      // compilation failed
      {"badlen", 1, 0},    // a name running past the area is a failed compilation
      {"noterm", 1, 0},    // so is a name without terminator
  };
  // Each case gets a fresh folder, file system, dialogs and engine, so files and table state from
  // one mode never reach the next; only the clock is shared.
  for (const Case& c : cases) {
    test::TempDir dir;
    DiskFileSystem disk(dir.path());
    HeadlessDialogs d(false);
    Engine e({&clock, &d, &disk});
    fsys::create_directories(dir / "system/MVCom");
    fsys::create_symlink(MV_FAKE_COMPILER, dir / "system/MVCom/MVCom.exe");
    std::ofstream(dir / "fake_mode.txt") << c.mode;
    EXPECT_EQ(StartCompilerLink(e), c.result) << c.mode;
    EXPECT_EQ(e.compiler_link->files.files.size(), c.files) << c.mode;
    // Every outcome, failures included, ends without an error dialog.
    EXPECT_TRUE(d.errors().empty()) << c.mode;
    EXPECT_TRUE(leftover_areas().empty()) << c.mode;
  }
}

TEST_F(CompilerLinkTest, ProjectDirectoryIsCutAt379Bytes) {
  ASSERT_EQ(run("longdir"), 0);
  EXPECT_EQ(engine.compiler_link->project_directory, std::string(379, 'a'));
}

// With no compiler installed, the call fails, sets this caption and records exactly one error
// number.
TEST_F(CompilerLinkTest, MissingCompilerShowsTheLibraryNotice) {
  EXPECT_EQ(StartCompilerLink(engine), 1);
  EXPECT_EQ(engine.compiler_link->error_caption, "License Infomation");
  ASSERT_EQ(engine.error_report->numbers, std::vector<uint32_t>{100000});
}

// A file that exists but cannot be run is reported in a single message, and the area made for it
// is removed.
TEST_F(CompilerLinkTest, ACompilerThatCannotBeStartedIsReported) {
  fsys::create_directories(game / "system/MVCom");
  std::ofstream(game / "system/MVCom/MVCom.exe") << "not a program";
  EXPECT_EQ(StartCompilerLink(engine), 1);
  EXPECT_EQ(dialogs.messages().size(), 1u);
  EXPECT_TRUE(leftover_areas().empty());
}

TEST(SharedMemoryTest, AreasAreExclusiveAndPrivate) {
  std::string name = "/mv-test-area-" + std::to_string(getpid());
  {
    // A new area of 100 bytes reads as zero up to its last byte.
    auto area = create_shared_memory(name, 100);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->size(), 100u);
    EXPECT_EQ(area->data()[99], 0);
    EXPECT_FALSE(create_shared_memory(name, 100));  // never opened if it already exists
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
    // Only the owner may read or write the area.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Leaving the scope destroys the area, and its name is gone afterwards.
  EXPECT_FALSE(shared_memory_exists(name));
}

// Each entry is a 32-bit name length that counts the terminator, the name bytes, a 32-bit data
// size and the data. This area is 4 + 2 + 4 + 3 = 13 bytes holding the one entry "a" with data 1,
// 2, 3.
TEST(CompiledFileParseTest, EntriesMustFitTheArea) {
  std::vector<uint8_t> area;
  auto put = [&](uint32_t v) {
    area.resize(area.size() + 4);
    store_u32(&area[area.size() - 4], v);
  };
  put(2);
  area.insert(area.end(), {'a', 0});
  put(3);
  area.insert(area.end(), {1, 2, 3});
  CompiledFileTable t;
  EXPECT_TRUE(parse_compiled_files(area.data(), area.size(), 1, t));
  ASSERT_EQ(t.files.size(), 1u);
  EXPECT_EQ(t.files[0].name, "a");
  EXPECT_FALSE(parse_compiled_files(area.data(), area.size(), 2, t));  // a second entry is not there
  // A failed parse leaves the table empty and keeps nothing from the earlier successful parse.
  EXPECT_TRUE(t.files.empty());
  // Every cut from 0 to 12 bytes ends inside the single entry, so each one must be refused.
  for (size_t cut = 0; cut < area.size(); ++cut) EXPECT_FALSE(parse_compiled_files(area.data(), cut, 1, t)) << cut;
}

}  // namespace
}  // namespace mv
