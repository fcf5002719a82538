// The two front ends: files on disk in and out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_paths.h"

namespace mv::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

TEST(CommandLine, AssembleListAndAssembleAgain) {
  TempDir dir;
  std::string mvasm = tools_dir() + "/mvasm", mvdis = tools_dir() + "/mvdis";
  ASSERT_EQ(run(mvasm + " " + source_root() + "/examples/demo/demo.mvp -o " + dir / "first"), 0);
  ASSERT_EQ(run(mvdis + " " + dir / "first" + " -o " + dir / "listing.mvp"), 0);
  ASSERT_EQ(run(mvasm + " " + dir / "listing.mvp -o " + dir / "second"), 0);
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "first")) {
    ++files;
    EXPECT_EQ(slurp(e.path()), slurp(fs::path(dir / "second") / e.path().filename())) << e.path();
  }
  EXPECT_EQ(files, 11);  // command table, header, list, four scripts, labels, declarations, errors, config
  EXPECT_TRUE(fs::exists(dir / "first/mvt00001.mbn"));
}

TEST(CommandLine, ReportsErrorsWithAFailingStatus) {
  TempDir dir;
  {
    std::ofstream p(dir / "bad.mvp");
    p << "script \"bad.mvs\"\n";
    std::ofstream s(dir / "bad.mvs");
    s << "if 1\n";
  }
  EXPECT_NE(run(tools_dir() + "/mvasm " + dir / "bad.mvp -o " + dir / "out"), 0);
  EXPECT_NE(run(tools_dir() + "/mvdis " + dir / "nowhere"), 0);
  EXPECT_NE(run(tools_dir() + "/mvasm"), 0);
}

}  // namespace
}  // namespace mv::test
