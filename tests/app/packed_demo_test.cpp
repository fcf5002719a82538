// The demo shipped the two ways a game is released: as a pack archive beside the engine, and as
// one executable with the archive appended. Both must show exactly what the loose files show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fsys = std::filesystem;

std::string mvpack() { return test::tools_dir() + "/mvpack"; }

TEST(PackedDemo, RunsFromAnArchiveAndFromOneExecutable) {
  test::TempDir dir;
  const std::string loose_png = dir / "loose.png";
  test::RunResult loose =
      test::run_engine("--headless --release --screenshot " + loose_png + " " + test::demo_dir());
  ASSERT_EQ(loose.status, 0) << loose.out;

  // An archive alone: it holds the compiled configuration, so the engine runs in release mode.
  fsys::create_directories(dir / "packed");
  test::RunResult pack = test::run_shell(mvpack() + " create " + (dir / "packed/data.mpf") + " " + test::demo_dir());
  ASSERT_EQ(pack.status, 0) << pack.out;
  const std::string packed_png = dir / "packed.png";
  test::RunResult packed = test::run_engine("--headless --screenshot " + packed_png + " " + (dir / "packed"));
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_EQ(test::read_file(packed_png), test::read_file(loose_png));

  // One file: the engine with the archive behind its image, run from an empty folder.
  const std::string single = dir / "game";
  test::RunResult append = test::run_shell(mvpack() + " append " + test::app_dir() + "/mvengine " +
                                           (dir / "packed/data.mpf") + " " + single);
  ASSERT_EQ(append.status, 0) << append.out;
  fsys::permissions(single, fsys::perms::owner_exec, fsys::perm_options::add);
  fsys::create_directories(dir / "empty");
  const std::string single_png = dir / "single.png";
  test::RunResult one = test::run_shell(single + " --headless --screenshot " + single_png + " " + (dir / "empty"));
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(test::read_file(single_png), test::read_file(loose_png));
}

}  // namespace
}  // namespace mv
