// Running for real: a native program started by a game records its arguments, descriptors and
// session and lives on after the engine; links go to whatever "xdg-open" is first on PATH; the
// default program comes from the desktop's own association files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "file_game.h"
#include "platform/desktop.h"
#include "platform/launcher.h"
#include "services/file_commands.h"
#include "support/scoped_env.h"

namespace mv {
namespace {

using test::host_exists;
using test::read_host_text;
using test::write_host;

void write_program(const std::string& path, const std::string& script) {
  write_host(path, "#!/bin/sh\n" + script);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// Waits for a file a started program writes last (a few seconds at most on a loaded machine).
bool wait_for(const std::string& path) {
  for (int i = 0; i < 500 && !host_exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return host_exists(path);
}

using test::ScopedEnv;

TEST(DesktopRun, ANativeProgramGetsItsArgumentsAloneInItsOwnSessionAndOutlivesTheEngine) {
  test::FileGameFolder folder;
  const std::string out = folder.outside.path();
  write_program(folder.game / "recorder",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out + "/args.tmp\n"
                "mv " + out + "/args.tmp " + out + "/args\n"
                "ls -l /proc/$$/fd > " + out + "/fds\n"
                "echo $$ > " + out + "/pid\n"
                "cut -d' ' -f6 /proc/$$/stat > " + out + "/sid\n"
                "sleep 0.3\n"
                "echo alive > " + out + "/alive\n");
  // A descriptor the engine's process holds without close-on-exec.
  const std::string marker = folder.outside / "held-by-the-engine";
  write_host(marker, "");
  const int held = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  {
    PosixLauncher launcher;
    test::SaveGame g(folder.files, test::FileGameFolder::source(
                                       "file_operation file = \"recorder.exe\", run = 1, "
                                       "parameters = \"\\\"; touch x\\\" second\"\n"));
    g.engine.platform.launcher = &launcher;
    g.run();
    EXPECT_TRUE(g.errors().empty());
  }
  ::close(held);
  ASSERT_TRUE(wait_for(out + "/alive")) << "the program did not outlive the engine";
  EXPECT_EQ(read_host_text(out + "/args"), "; touch x\nsecond\n");
  EXPECT_FALSE(host_exists(folder.game / "x"));
  EXPECT_EQ(read_host_text(out + "/fds").find("held-by-the-engine"), std::string::npos) << read_host_text(out + "/fds");
  EXPECT_EQ(read_host_text(out + "/sid"), read_host_text(out + "/pid"));  // a session leader
}

TEST(DesktopRun, LinksAndDocumentsGoToTheOpenerOnPath) {
  test::FileGameFolder folder;
  const std::string bin = folder.outside / "bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  write_program(bin + "/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> " + folder.outside.path() + "/opened\n");
  write_host(folder.game / "Read Me.txt", "x");
  ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  PosixLauncher launcher;
  XdgDesktop desktop(launcher);
  test::SaveGame g(folder.files, test::FileGameFolder::source(
                                     "file_operation file = \"http://example.com/?a=1&b=$(id)\", run = 1\n"
                                     "file_operation file = \"read me.txt\", run = 1\n"));
  g.engine.platform.launcher = &launcher;
  g.engine.platform.desktop = &desktop;
  g.run();
  EXPECT_TRUE(g.errors().empty());
  char real[PATH_MAX];
  ASSERT_TRUE(::realpath((folder.game / "Read Me.txt").c_str(), real));
  const std::string expected = "1|http://example.com/?a=1&b=$(id)\n1|" + std::string(real) + "\n";
  for (int i = 0; i < 500 && read_host_text(folder.outside / "opened").size() < expected.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Two programs run side by side: either may write first.
  const std::string opened = read_host_text(folder.outside / "opened");
  EXPECT_TRUE(opened == expected || opened == expected.substr(expected.find('\n') + 1) + expected.substr(0, expected.find('\n') + 1))
      << opened;
}

TEST(DesktopRun, WithoutAnOpenerOnPathOpeningFails) {
  test::FileGameFolder folder;
  ScopedEnv path("PATH", folder.outside.path());
  PosixLauncher launcher;
  XdgDesktop desktop(launcher);
  test::SaveGame g(folder.files, test::FileGameFolder::source("file_operation file = \"http://example.com\", run = 1\n"));
  g.engine.platform.desktop = &desktop;
  g.run();
  EXPECT_TRUE(g.reported(file_error::cannot_run));
}

// The association files of a private XDG tree: a .desktop file and mimeapps.list choosing it.
TEST(DesktopRun, TheDefaultProgramComesFromMimeappsList) {
  test::FileGameFolder folder;
  const std::string root = folder.outside.path();
  for (const char* d : {"/data", "/data/applications", "/config", "/bin"}) ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
  write_program(root + "/bin/mvviewer", "exit 0\n");
  write_host(root + "/data/applications/mvviewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=mvviewer %f\nMimeType=text/plain;\n");
  write_host(root + "/config/mimeapps.list", "[Default Applications]\ntext/plain=mvviewer.desktop\n");
  write_host(folder.game / "notes.txt", "hello");
  // GIO reads these once per process, at its first look-up.
  ScopedEnv data("XDG_DATA_HOME", root + "/data");
  ScopedEnv config("XDG_CONFIG_HOME", root + "/config");
  ScopedEnv path("PATH", root + "/bin:/usr/bin:/bin");
  PosixLauncher launcher;
  XdgDesktop desktop(launcher);
  test::SaveGame g(folder.files, test::FileGameFolder::source(
                                     "file_query file = \"notes.txt\", program = 1, result = t\n"));
  g.engine.platform.desktop = &desktop;
  g.run();
  EXPECT_TRUE(g.errors().empty());
  EXPECT_EQ(g.text(1001), root + "/bin/mvviewer");
}

}  // namespace
}  // namespace mv
