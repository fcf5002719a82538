// The error dialog's edit button and the editor it starts, with the headless dialogs answering
// and a recording launcher standing in for the started program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devsupport/error_dialog.h"
#include "host/engine.h"
#include "platform/launcher.h"
#include "resource/pack_archive.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Args = std::vector<std::string>;

// Without debug mode no button appears. With debug mode but no error file the button is disabled.
// With both, development mode makes edit the default choice, while release mode only shows the
// button.
TEST(ErrorDialog, EditButtonByDebugModeReleaseModeAndErrorFile) {
  struct Case {
    bool debug, development, file;
    EditButton expected;
  } cases[] = {
      {false, true, true, EditButton::none},          {false, false, false, EditButton::none},
      {true, true, false, EditButton::disabled},      {true, false, false, EditButton::disabled},
      {true, true, true, EditButton::default_choice}, {true, false, true, EditButton::shown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit_button_for(c.debug, c.development, c.file), c.expected)
        << c.debug << c.development << c.file;
}

// The game folder holds scr/Main.txt, and outside.txt sits one level above it so the tests can
// name a file that escapes the game folder.
class ErrorDialogRun : public ::testing::Test {
 protected:
  ErrorDialogRun() : files(dir.path() + "/game") {
    std::filesystem::create_directories(dir / "game/scr");
    std::ofstream(dir / "game/scr/Main.txt") << "line\n";
    std::ofstream(dir / "outside.txt") << "x\n";
    PlatformServices s{&clock, &dialogs, &files};
    s.launcher = &launcher;
    engine = std::make_unique<Engine>(s);
    // Debug mode on and release mode off is the development case, where edit is the default
    // choice.
    engine->scripts->config.debug_mode = 1;
    engine->packs->release_mode = false;
    ErrorReportState& r = *engine->error_report;
    r.has_file = true;
    r.file = "SCR\\main.txt";  // as the script list names it: another case, Windows separators
    r.line = 17;
  }
  // The environment lookup answers only VISUAL, so the editor comes from the given path alone.
  ErrorChoice show(const char* visual) {
    return ShowErrorDialog(*engine, 100001, "text", [visual](const char* name) -> const char* {
      return std::string_view(name) == "VISUAL" ? visual : nullptr;
    });
  }
  test::TempDir dir;
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  DiskFileSystem files;
  RecordingLauncher launcher;
  std::unique_ptr<Engine> engine;
};

TEST_F(ErrorDialogRun, DevelopmentModeOpensTheFailingLineInTheEditor) {
  EXPECT_EQ(show("/tools/sakura.exe"), ErrorChoice::edit);
  ASSERT_EQ(launcher.started.size(), 1u);
  const std::string path = std::filesystem::canonical(dir / "game/scr/Main.txt").string();
  EXPECT_EQ(launcher.started[0], (Args{"/tools/sakura.exe", path, "-Y=17"}));
  EXPECT_EQ(dialogs.edit_buttons(), std::vector<EditButton>{EditButton::default_choice});
}

TEST_F(ErrorDialogRun, NothingStartsWithoutDebugModeOrInReleaseMode) {
  engine->scripts->config.debug_mode = 0;
  EXPECT_EQ(show("/tools/sakura.exe"), ErrorChoice::exit);
  engine->scripts->config.debug_mode = 1;
  engine->packs->release_mode = true;  // shown, but exit is the default the headless box takes
  EXPECT_EQ(show("/tools/sakura.exe"), ErrorChoice::exit);
  EXPECT_TRUE(launcher.started.empty());
  // One button state is recorded for each dialog shown, in the order they were shown.
  EXPECT_EQ(dialogs.edit_buttons(), (std::vector<EditButton>{EditButton::none, EditButton::shown}));
}

TEST_F(ErrorDialogRun, AFailedLaunchShowsTheDialogAgain) {
  RecordingLauncher failing(false);
  engine->platform.launcher = &failing;
  // The launch is tried once, and its failure shows the dialog a second time.
  EXPECT_EQ(show("/tools/sakura.exe"), ErrorChoice::exit);
  EXPECT_EQ(failing.started.size(), 1u);
  EXPECT_EQ(dialogs.errors().size(), 2u);  // shown again; the headless box then exits
}

TEST_F(ErrorDialogRun, AnErrorFileOutsideTheGameFolderIsNotOpened) {
  // Two names resolve above the game folder and one does not exist; each one ends in exit without
  // starting anything.
  for (const char* name : {"..\\outside.txt", "scr\\..\\..\\outside.txt", "missing.txt"}) {
    engine->error_report->file = name;
    engine->error_report->has_file = true;
    EXPECT_EQ(show("/tools/sakura.exe"), ErrorChoice::exit) << name;
  }
  EXPECT_TRUE(launcher.started.empty());
  const std::string root = dir.path() + "/game";
  EXPECT_EQ(error_file_path(root, dir.path() + "/game/../outside.txt"), "");
  // A trailing slash on the root still accepts a file inside it.
  EXPECT_NE(error_file_path(root + "/", dir.path() + "/game/scr/Main.txt"), "");
  // A link inside the game folder that points outside it is refused, because the check uses the
  // resolved target.
  std::filesystem::create_symlink(dir / "outside.txt", dir / "game/link.txt");
  EXPECT_EQ(error_file_path(root, dir.path() + "/game/link.txt"), "");
}

}  // namespace
}  // namespace mv
