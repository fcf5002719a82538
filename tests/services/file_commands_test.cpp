// The file command and the file query in assembled games over a game folder on disk: what each
// operation does, the paths every operation refuses, the save-file and folder rules, preloading,
// the image and sound searches, sizes, default programs and what running a path starts.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "file_game.h"
#include "graphics/display_tree.h"
#include "platform/desktop.h"
#include "platform/launcher.h"
#include "resource/file_access.h"
#include "save/save_folder.h"
#include "services/file_commands.h"

namespace mv {
namespace {

using test::FileGameFolder;
using test::host_exists;
using test::read_host_text;
using test::write_host;

// Each test writes files into the on-disk game folder, then hands a script body to play(), which
// builds a fresh SaveGame over that folder, points its launcher and desktop at the fixture's
// recorders and runs it. Results are read back from globals by id (n 1000, t 1001, r 1002, extra
// globals from 1003 in declaration order), from the host disk, from what the recorders captured
// and from the dialog messages. kObject gives the 3 x 2 display object that the save and path
// tests capture. Tests that need other platforms, or setup between building a game and running it,
// use game_ directly instead of play().
constexpr const char* kObject = "set_display_object name = \"o/\", width = 3, height = 2, priority = 1\n";

// game_ is optional so a game can be destroyed and rebuilt over the same folder; because it is
// declared after the recorders, it is destroyed before them, so the engine's pointers to them
// never dangle.
class FileCommands : public ::testing::Test, protected FileGameFolder {
 protected:
  // Runs a game with this body on recording launcher and desktop.
  test::SaveGame& play(const std::string& body, const std::string& globals = "") {
    // The previous game is destroyed before the next is built, so two engines never share the
    // folder; the returned reference is valid only until the next play or reset.
    game_.reset();
    game_.emplace(files, source(body, globals));
    game_->engine.platform.launcher = &launcher;
    game_->engine.platform.desktop = &desktop;
    game_->run();
    return *game_;
  }
  // Resolves the path as the host sees it (symlinks and "..") and gives "" when it does not exist;
  // the expectations compare against it because the engine hands resolved absolute paths to the
  // launcher and desktop.
  std::string real(const std::string& rel) {
    char buffer[PATH_MAX];
    return ::realpath((game / rel).c_str(), buffer) ? buffer : "";
  }

  RecordingLauncher launcher;
  RecordingDesktop desktop;
  std::optional<test::SaveGame> game_;
};

TEST_F(FileCommands, SavesAnObjectAsBmpOrPngByIdsNineAndTen) {
  test::SaveGame& g = play(std::string(kObject) +
                           "set_display_object name = \"q\", number = 7, image = \"\", priority = 1\n"
                           "file_operation file = \"a\", object = \"o/\", as_bmp = 1\n"
                           "file_operation file = \"b\", object = \"o/\", as_bmp = 1, as_png = 1\n"
                           "file_operation file = \"c\", object = \"o/\"\n"
                           "file_operation file = \"D.BMP\", object = \"o/\", as_bmp = 1\n"
                           "file_operation file = \"e\", object = \"q\", object_number = 7, as_bmp = 1\n");
  EXPECT_TRUE(g.errors().empty());
  EXPECT_EQ(read_host_text(game / "a.bmp").substr(0, 2), "BM");
  // The pixel data after the 54-byte header is 24 bytes for the 3 x 2 object; "e" below gets 4
  // bytes for its 1 x 1 picture.
  EXPECT_EQ(read_host_text(game / "a.bmp").size(), 54u + 24u);
  // A PNG file begins with byte 0x89 followed by "PNG", hence offset 1; "c" has neither id and is
  // still a PNG.
  EXPECT_EQ(read_host_text(game / "b.png").substr(1, 3), "PNG");  // id 10 wins over id 9
  EXPECT_EQ(read_host_text(game / "c.png").substr(1, 3), "PNG");
  EXPECT_TRUE(host_exists(game / "d.bmp"));  // the extension is not added twice
  EXPECT_FALSE(host_exists(game / "d.bmp.bmp"));
  EXPECT_EQ(read_host_text(game / "e.bmp").size(), 54u + 4u);  // "q.7": a 1 x 1 picture
}

TEST_F(FileCommands, SavingAMissingObjectOrOneWithoutPixels) {
  test::SaveGame& g = play("file_operation file = \"a\", object = \"none/\"\n");
  EXPECT_TRUE(g.reported(file_error::no_object));
  EXPECT_FALSE(host_exists(game / "a.png"));

  // An image object that was never given a picture.
  game_.reset();
  // Built by hand so the image object can be created in the engine after construction and before
  // the script runs; the failed save shows a dialog instead of reporting an error.
  game_.emplace(files, source("file_operation file = \"p\", object = \"p\"\n"));
  ASSERT_NE(create_image_object(game_->engine, "W0/p", 1), nullptr);
  game_->run();
  EXPECT_TRUE(game_->errors().empty());
  EXPECT_FALSE(host_exists(game / "p.png"));
  EXPECT_EQ(game_->dialogs.messages(), std::vector<std::string>{kFileCreateError});
}

// Every operation against paths that stay inside and paths that lead out.
TEST_F(FileCommands, PathsThatLeadOutAreRefusedByEveryOperation) {
  // The last component of the outside folder, so "..\<name>\" from the game folder reaches the
  // folder beside it.
  const std::string outside_name = outside.path().substr(outside.path().rfind('/') + 1);
  // A link inside the game folder whose target is the outside folder.
  ASSERT_EQ(::symlink(outside.path().c_str(), (game / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((game / "sub").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string prefix;
    bool upper;   // the names in capitals
    bool inside;
  } cases[] = {
      {"'..' that stays inside", "sub\\..\\", false, true},
      {"upper case", "SUB\\..\\", true, true},
      {"'..' that leads out", "..\\" + outside_name + "\\", false, false},
      {"an absolute path", outside.path() + "/", false, false},
      {"a drive letter", "c:\\", false, false},
      {"a symbolic link out", "link/", false, false},
  };
  // Each case starts from the same files in both folders, and the outputs of the previous case are
  // removed, so every check sees only this case's effects.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& dir : {game.path(), outside.path()}) {
      write_host(dir + "/f.txt", "source");
      write_host(dir + "/f.sd", "save");
      ::mkdir((dir + "/d").c_str(), 0755);
      ::unlink((dir + "/g.txt").c_str());
      ::unlink((dir + "/shot.png").c_str());
    }
    ::unlink((game / "copied.txt").c_str());
    // Only the name is put in capitals; each backslash is doubled because the script string
    // literal treats a backslash as an escape, so "sub\..\f.txt" becomes "sub\\..\\f.txt" in the
    // source.
    auto name = [&](std::string n) {
      if (c.upper)
        for (char& ch : n) ch = char(std::toupper(uint8_t(ch)));
      std::string text;
      for (char ch : c.prefix + n) text += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
      return "\"" + text + "\"";
    };
    desktop.opened.clear();
    // Deleting "f" reaches f.sd, since deletion appends the save extension; "shot" is saved as
    // shot.png.
    test::SaveGame& g = play(std::string(kObject) +
                             "file_query file = " + name("f.txt") + ", exists = 1, result = n\n" +
                             "file_query directory = " + name("d") + ", exists = 1, result = dir\n" +
                             "file_query file = " + name("f.txt") + ", size = 1, result = size\n" +
                             "file_operation file = " + name("f.txt") + ", destination = \"copied.txt\", copy = 1\n" +
                             "file_operation file = \"f.txt\", destination = " + name("g.txt") + ", copy = 1\n" +
                             "file_operation file = " + name("f") + ", delete = 1\n" +
                             "file_operation directory = " + name("d") + ", delete = 1\n" +
                             "file_operation file = " + name("f.txt") + ", run = 1\n" +
                             "file_operation file = " + name("shot") + ", object = \"o/\"\n",
                             "global int dir = 0\nglobal int size = 0\n");
    // Inside cases every operation succeeds; outside cases leave both folders untouched and every
    // query answers 0.
    EXPECT_EQ(g.integer(1000), c.inside ? 1 : 0);  // exists
    EXPECT_EQ(g.integer(1003), c.inside ? 1 : 0);  // the folder exists
    EXPECT_EQ(g.integer(1004), c.inside ? 6 : 0);  // size
    EXPECT_EQ(host_exists(game / "copied.txt"), c.inside);
    EXPECT_EQ(read_host_text(game / "g.txt"), c.inside ? "source" : "");
    EXPECT_FALSE(host_exists(outside / "g.txt"));
    EXPECT_EQ(host_exists(game / "f.sd"), !c.inside);
    EXPECT_TRUE(host_exists(outside / "f.sd"));
    EXPECT_EQ(host_exists(game / "d"), !c.inside);
    EXPECT_TRUE(host_exists(outside / "d"));
    EXPECT_EQ(desktop.opened, c.inside ? std::vector<std::string>{real("f.txt")} : std::vector<std::string>{});
    EXPECT_EQ(g.reported(file_error::cannot_run), !c.inside);
    EXPECT_EQ(host_exists(game / "shot.png"), c.inside);
    EXPECT_FALSE(host_exists(outside / "shot.png"));
    // Only the refused object save shows a dialog; the other refusals leave no message.
    EXPECT_EQ(g.dialogs.messages().size(), c.inside ? 0u : 1u);  // "File Create Error."
  }
}

// Deletion removes only files ending in ".sd", matched without regard to case and appended when
// missing, and only folders that are empty.
TEST_F(FileCommands, DeleteTakesSaveFilesAndEmptyFoldersOnly) {
  ASSERT_EQ(::mkdir((game / "save").c_str(), 0755), 0);
  // Repeating mkdir for "full" fails harmlessly after the first pass; it only has to exist before
  // "full/x" is written.
  for (const char* f : {"save/a.sd", "save/b.sd", "save/c.txt", "save/c.txt.sd", "full/x"}) {
    ::mkdir((game / "full").c_str(), 0755);
    write_host(game / f, "x");
  }
  ASSERT_EQ(::mkdir((game / "empty").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((game / "dir.sd").c_str(), 0755), 0);
  // "dir" becomes "dir.sd", which is a folder, so it survives; the folder delete of "save\c.txt"
  // meets a file and leaves it.
  play("file_operation file = \"save\\\\a\", delete = 1\n"          // ".sd" appended
       "file_operation file = \"save/B.SD\", delete = 1\n"          // already there
       "file_operation file = \"save\\\\c.txt\", delete = 1\n"      // c.txt.sd goes, c.txt stays
       "file_operation file = \"dir\", delete = 1\n"                // a folder is no save file
       "file_operation directory = \"full\", delete = 1\n"          // not empty
       "file_operation directory = \"empty\", delete = 1\n"
       "file_operation directory = \"save\\\\c.txt\", delete = 1\n");  // a file is no folder
  EXPECT_FALSE(host_exists(game / "save/a.sd"));
  EXPECT_FALSE(host_exists(game / "save/b.sd"));
  EXPECT_TRUE(host_exists(game / "save/c.txt"));
  EXPECT_FALSE(host_exists(game / "save/c.txt.sd"));
  EXPECT_TRUE(host_exists(game / "dir.sd"));
  EXPECT_TRUE(host_exists(game / "full/x"));
  EXPECT_FALSE(host_exists(game / "empty"));
}

// The destination name matches b.txt without regard to case; reading back exactly "new" shows the
// longer old contents were not kept past its end.
TEST_F(FileCommands, CopyOverwritesAndLeavesNoTemporaryFile) {
  write_host(game / "a.txt", "new");
  write_host(game / "b.txt", "old and longer");
  play("file_operation file = \"a.txt\", destination = \"B.txt\", copy = 1\n"
       "file_operation file = \"none.txt\", destination = \"c.txt\", copy = 1\n");
  EXPECT_EQ(read_host_text(game / "b.txt"), "new");
  EXPECT_FALSE(host_exists(game / "c.txt"));
  // No entry of the game folder may contain ".tmp" after the copies, including the one whose
  // source was missing.
  for (const std::string& entry : files.list_directory("")) EXPECT_EQ(entry.find(".tmp"), std::string::npos) << entry;
}

TEST_F(FileCommands, PreloadsUpToNinetySixFilesAndReportsAMissingOne) {
  std::string body;
  // Names are written in lower case and requested in capitals, so each preload also resolves case.
  for (int i = 0; i < 97; ++i) {
    write_host(game / ("p" + std::to_string(i) + ".bmp"), "x");
    body += "file_operation file = \"P" + std::to_string(i) + ".bmp\", preload = 1\n";
  }
  test::SaveGame& g = play(body);
  EXPECT_TRUE(g.errors().empty());
  const FileAccessState& cache = file_access_state(g.engine);
  // Only 96 entries are kept and the 97th is dropped without an error; each file is one byte, so
  // 96 bytes in all.
  ASSERT_EQ(cache.preloaded.size(), 96u);  // the 97th is ignored
  EXPECT_EQ(cache.preloaded[0].name, "p0.bmp");
  EXPECT_EQ(cache.preloaded_bytes, 96);

  write_host(game / "pic.png", "png");
  // A fresh engine: "pic" has no extension and is found as pic.png; the missing file is the only
  // error reported.
  test::SaveGame& h = play("file_operation file = \"pic\", preload = 1\n"  // found with the image extensions
                           "file_operation file = \"gone\", preload = 1\n");
  ASSERT_EQ(file_access_state(h.engine).preloaded.size(), 1u);
  EXPECT_EQ(file_access_state(h.engine).preloaded[0].name, "pic.png");
  EXPECT_EQ(h.errors(), std::vector<uint32_t>{file_error::preload_not_found});
}

TEST_F(FileCommands, QueriesSearchImageAndSoundExtensionsAndGiveSixtyFourBitSizes) {
  write_host(game / "only.psd", "8BPS");
  write_host(game / "bgm.ogg", "OggS");
  write_host(game / "plain", "x");
  ASSERT_EQ(::mkdir((game / "folder").c_str(), 0755), 0);
  // A sparse file above 4 GiB.
  const int fd = ::open((game / "big.dat").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, int64_t(5) << 30), 0);
  ::close(fd);
  const struct {
    const char* query;
    int64_t answer;
  } cases[] = {
      {"image = \"only\", exists = 1", 1},
      {"image = \"ONLY.psd\", exists = 1", 1},
      {"image = \"bgm\", exists = 1", 0},
      {"sound = \"bgm\", exists = 1", 1},
      {"sound = \"only\", exists = 1", 0},
      {"file = \"only\", exists = 1", 0},
      {"file = \"plain\", exists = 1", 1},
      {"directory = \"folder\", exists = 1", 1},
      {"directory = \"plain\", exists = 1", 0},
      {"file = \"folder\", exists = 1", 0},
      {"directory = \"folder\", file = \"plain\", exists = 1", 1},  // the last subject counts
      {"file = \"big.dat\", size = 1", int64_t(5) << 30},
      {"file = \"folder\", size = 1", 0},
      {"image = \"only.psd\", size = 1", 0},  // sizes only of file subjects
      {"file = \"missing\", size = 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Each query runs twice, into int n and real r, both first set to -1, so an answer of 0 proves
    // the variable was written.
    test::SaveGame& g = play(std::string("n = -1\nr = -1\nfile_query ") + c.query + ", result = n\n" + "file_query " +
                             c.query + ", result = r\n");
    EXPECT_TRUE(g.errors().empty());
    EXPECT_EQ(g.integer(1000), c.answer);
    EXPECT_EQ(g.real(1002), double(c.answer));
  }
}

// The recording desktop answers by resolved path, so "README.TXT" must be resolved before the
// lookup; the UTF-8 answer reaches t as CP932 bytes.
TEST_F(FileCommands, ProgramQueryGivesTheDesktopsAnswerInCp932) {
  write_host(game / "readme.txt", "x");
  ASSERT_EQ(::mkdir((game / "folder").c_str(), 0755), 0);
  desktop.programs[real("readme.txt")] = "/usr/bin/\xe3\x83\x93\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xa2";  // ビューア
  // Asking for a program into int n gives 0; a folder and a missing file clear the text variables
  // u and v, preset to "x".
  test::SaveGame& h = play("t = \"x\"\n"
                           "file_query file = \"README.TXT\", program = 1, result = t\n"
                           "n = 5\n"
                           "file_query file = \"readme.txt\", program = 1, result = n\n"
                           "u = \"x\"\n"
                           "file_query directory = \"folder\", program = 1, result = u\n"
                           "v = \"x\"\n"
                           "file_query file = \"none.txt\", program = 1, result = v\n",
                           "global text u = \"\"\nglobal text v = \"\"\n");
  EXPECT_TRUE(h.errors().empty());
  EXPECT_EQ(h.text(1001), "/usr/bin/\x83\x72\x83\x85\x81\x5b\x83\x41");
  EXPECT_EQ(h.integer(1000), 0);
  EXPECT_EQ(h.text(1003), "");
  EXPECT_EQ(h.text(1004), "");
}

// A name ending in ".exe", in any case, starts the file without that suffix as a native program
// with its parameters split; any other existing path or accepted link goes to the desktop, and
// parameters are then dropped.
TEST_F(FileCommands, RunStartsTheNativeProgramWithSplitArgumentsOrOpensFilesAndLinks) {
  write_host(game / "tool", "#!/bin/sh\n");
  write_host(game / "readme.txt", "x");
  const struct {
    const char* run;
    std::vector<std::string> program;
    std::string opened;
  } cases[] = {
      {"file = \"Tool.exe\", parameters = \"\\\"; touch x\\\" -v\"", {real("tool"), "; touch x", "-v"}, ""},
      {"file = \"tool.exe\"", {real("tool")}, ""},
      {"file = \"missing.exe\"", {}, ""},
      {"file = \"tool\"", {}, real("tool")},  // no ".exe": opened as a document
      {"file = \"readme.txt\", parameters = \"ignored\"", {}, real("readme.txt")},
      {"file = \"missing.txt\"", {}, ""},
      {"file = \"http://example.com/a/b?c=d\"", {}, "http://example.com/a/b?c=d"},
      {"file = \"HTTPS://Example.COM/X\"", {}, "https://example.com/x"},  // the path rule lowers it
      {"file = \"http:\\\\\\\\example.com\\\\x\"", {}, "http://example.com/x"},
      {"file = \"mailto:someone@example.com\"", {}, "mailto:someone@example.com"},
      {"file = \"ftp://example.com\"", {}, ""},
      {"file = \"file:///etc/passwd\"", {}, ""},
      {"file = \"javascript:x\"", {}, ""},
      {"file = \"http://\"", {}, ""},
  };
  // Each case clears the recorders and runs a fresh game; cannot_run is expected exactly when
  // neither recorder should have received anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    launcher.started.clear();
    desktop.opened.clear();
    test::SaveGame& g = play(std::string("file_operation run = 1, ") + c.run + "\n");
    const bool started = !c.program.empty() || !c.opened.empty();
    EXPECT_EQ(launcher.started, c.program.empty() ? std::vector<std::vector<std::string>>{}
                                                   : std::vector<std::vector<std::string>>{c.program});
    EXPECT_EQ(desktop.opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    EXPECT_EQ(g.reported(file_error::cannot_run), !started);
  }
}

// Recorders built with false refuse every request; the second game of each pass sets no launcher
// or desktop, and both a program and a link must then report cannot_run.
TEST_F(FileCommands, RunFailsWhenNothingCanStartIt) {
  write_host(game / "tool", "#!/bin/sh\n");
  RecordingLauncher refusing(false);
  RecordingDesktop closed(false);
  for (const char* run : {"tool.exe", "http://example.com"}) {
    SCOPED_TRACE(run);
    game_.reset();
    game_.emplace(files, source(std::string("file_operation run = 1, file = \"") + run + "\"\n"));
    game_->engine.platform.launcher = &refusing;
    game_->engine.platform.desktop = &closed;
    game_->run();
    EXPECT_TRUE(game_->reported(file_error::cannot_run));
    game_.reset();
    game_.emplace(files, source(std::string("file_operation run = 1, file = \"") + run + "\"\n"));
    game_->run();  // no launcher and no desktop at all
    EXPECT_TRUE(game_->reported(file_error::cannot_run));
  }
}

// A game installed where it cannot write keeps its saves in the player's data folder: "save\…"
// paths write there and read there and in the game's own "save".
TEST(FileCommandsSaveFolder, SavePathsOfAnInstalledGameLeadToTheUserDataFolder) {
  // An in-memory file system with a read-only game folder, so save paths must be redirected to the
  // user data folder.
  MemoryFileSystem files;
  files.set_user_data_folder("/data");
  files.add_file("a.txt", "x");
  files.add_file("save/shipped.sd", "s");
  files.set_game_folder_writable(false);
  test::SaveGame g(files, FileGameFolder::source("file_operation file = \"a.txt\", destination = \"save\\\\b.txt\", copy = 1\n"
                                                 "file_query file = \"save\\\\shipped.sd\", exists = 1, result = n\n"
                                                 "file_query file = \"save\\\\b.txt\", size = 1, result = r\n"));
  // The write folder is taken from the engine before running and must lie under "/data/"; it is
  // created up front so the copy has a place to land.
  const std::string folder = save_write_folder(g.engine);
  ASSERT_EQ(folder.compare(0, 6, "/data/"), 0) << folder;
  ASSERT_EQ(files.create_directory(folder, true), 0);
  g.run();
  EXPECT_TRUE(g.errors().empty());
  // The copy lands in the user data folder and not in the game's save folder, while the shipped
  // save is still found there (n = 1) and the copied one-byte file gives size 1.
  EXPECT_NE(files.find(folder + "/b.txt"), nullptr);
  EXPECT_EQ(files.find("save/b.txt"), nullptr);
  EXPECT_EQ(g.integer(1000), 1);
  EXPECT_EQ(g.real(1002), 1.0);
}

}  // namespace
}  // namespace mv
