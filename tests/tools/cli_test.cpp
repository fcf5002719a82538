// The two front ends: files on disk in and out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/process.h"
#include "support/test_paths.h"

namespace mv::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Standard error is dropped and the raw std::system status is returned, so the tests compare it
// only with 0.
int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

TEST(CommandLine, AssembleListAndAssembleAgain) {
  TempDir dir;
  std::string mvasm = tools_dir() + "/mvasm", mvdis = tools_dir() + "/mvdis";
  // A round trip: assemble the demo, disassemble it into a listing project, then assemble that
  // listing again.
  ASSERT_EQ(run(mvasm + " " + source_root() + "/examples/demo/demo.mvp -o " + dir / "first"), 0);
  ASSERT_EQ(run(mvdis + " " + dir / "first" + " -o " + dir / "listing.mvp"), 0);
  ASSERT_EQ(run(mvasm + " " + dir / "listing.mvp -o " + dir / "second"), 0);
  int files = 0;
  // Every file of the first output must equal, byte for byte, the file of the same name in the
  // second.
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
  // An if without its end, an input directory that does not exist, and no arguments at all must
  // each exit with a nonzero status.
  EXPECT_NE(run(tools_dir() + "/mvasm " + dir / "bad.mvp -o " + dir / "out"), 0);
  EXPECT_NE(run(tools_dir() + "/mvdis " + dir / "nowhere"), 0);
  EXPECT_NE(run(tools_dir() + "/mvasm"), 0);
}

// Standard output alone, or standard error alone, and the exit status.
RunResult run_stdout(const std::string& command) { return run_shell("(" + command + " 2>/dev/null)"); }
// The order of the redirections matters: stderr is first joined to the captured pipe, and only
// then is stdout sent to /dev/null, so out holds standard error alone.
RunResult run_stderr(const std::string& command) { return run_shell("(" + command + " 2>&1 >/dev/null)"); }

TEST(CommandLine, EveryToolAnswersHelpAndVersionAndRefusesUnknownOptions) {
  const std::string engine_version = run_stdout(app_dir() + "/mvengine --version").out;
  const std::regex version_line("mvengine [0-9]+\\.[0-9]+\\.[0-9]+\n");
  EXPECT_TRUE(std::regex_match(engine_version, version_line)) << engine_version;
  // Keeps the suffix from the space on, such as " 1.2.3\n", so every tool must print its own name
  // followed by the engine's version.
  const std::string version = engine_version.substr(engine_version.find(' '));
  for (const char* tool : {"mvengine", "mvasm", "mvdis", "mvpack", "mvcom"}) {
    SCOPED_TRACE(tool);
    std::string path = (std::string(tool) == "mvengine" ? app_dir() : tools_dir()) + "/" + tool;
    RunResult help = run_stdout(path + " --help");
    EXPECT_EQ(help.status, 0);
    // rfind at position 0 tests only for a prefix: the help must begin with "usage: " followed by
    // the tool name and a space.
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << help.out;
    RunResult v = run_stdout(path + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, tool + version);
    // A usage error: status 2, the usage on standard error, nothing on standard output.
    RunResult bogus = run_stderr(path + " --bogus");
    EXPECT_EQ(bogus.status, 2);
    EXPECT_NE(bogus.out.find("usage: "), std::string::npos) << bogus.out;
  }
  // Without their arguments the tools have nothing to do.
  for (const char* tool : {"mvasm", "mvdis", "mvpack", "mvcom"}) EXPECT_EQ(run_stdout(tools_dir() + "/" + tool).status, 2) << tool;
  EXPECT_EQ(run_stdout(tools_dir() + "/mvasm a.mvp b.mvp -o out").status, 2);
}

}  // namespace
}  // namespace mv::test
