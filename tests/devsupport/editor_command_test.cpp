// The editor command line: the known editors' templates, the desktop entry's Exec quoting and
// the lookup order from $VISUAL to the desktop's default for text files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "devsupport/editor_command.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Args = std::vector<std::string>;

// A path with a space, a double quote and a per cent sign that looks like a template code.
const std::string kPath = "/home/dev/my game/scr\"ipt %d %s.txt";

TEST(EditorCommand, EachKnownEditorGetsTheLineAndTheWholePath) {
  struct Case {
    const char* editor;
    Args expected;
  } cases[] = {
      {"sakura.exe", {kPath, "-Y=42"}},
      {"SAKURA.EXE", {kPath, "-Y=42"}},  // names match without regard to case
      {"apsaly.exe", {"/j42", kPath}},
      {"EmEditor.exe", {kPath, "/l", "42"}},
      {"Ginnie.exe", {kPath, "/r42"}},
      {"GinnieFE.exe", {kPath, "/r42"}},
      {"Jcref.exe", {kPath, "/r42"}},
      {"JmEdit2.exe", {kPath + "/42"}},  // the quoted path and the line form one argument
      {"K2Editor.exe", {kPath, "/j42"}},
      {"MIW.exe", {kPath + "+42"}},
      {"oseditor2.exe", {"/j42", kPath}},
      {"otbedit.exe", {kPath, "/r42"}},
      {"QXW32.exe", {"-J42", kPath}},
      {"tepa.exe", {"/j42", kPath}},
      {"TeraPad.exe", {"/jl=42", kPath}},
      {"whinny.exe", {kPath + "/42"}},
      {"WZEDITOR.exe", {kPath, "/j42"}},
      {"hidemaru.exe", {"/j42", kPath}},
      {"vim", {"+42", kPath}},
      {"nvim", {"+42", kPath}},
      {"emacs", {"+42", kPath}},
      {"gedit", {"+42", kPath}},
      {"kate", {"-l", "42", kPath}},
      {"code", {"-g", kPath + ":42"}},
      {"mousepad", {kPath}},
      {"Vim", {kPath}},  // this system's names are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(editor_arguments(c.editor, kPath, 42), c.expected) << c.editor;
}

TEST(EditorCommand, TerminalEditorsRunInATerminalAndEnvironmentArgumentsStay) {
  EXPECT_EQ(editor_command({{"/usr/bin/vim"}, false, false}, "/g/a.txt", 3),
            (Args{"x-terminal-emulator", "-e", "/usr/bin/vim", "+3", "/g/a.txt"}));
  EXPECT_EQ(editor_command({{"code", "--wait"}, false, false}, "/g/a.txt", 3),
            (Args{"code", "--wait", "-g", "/g/a.txt:3"}));
  // A desktop entry: its file codes give way to the line arguments, %% is a per cent sign,
  // Terminal=true wraps any editor.
  EXPECT_EQ(editor_command({{"/opt/My Ed/sakura.exe", "--x=50%%", "%U"}, false, true}, "/g/a b.txt", 9),
            (Args{"/opt/My Ed/sakura.exe", "--x=50%", "/g/a b.txt", "-Y=9"}));
  EXPECT_EQ(editor_command({{"micro", "%f"}, true, true}, "/g/a.txt", 2),
            (Args{"x-terminal-emulator", "-e", "micro", "/g/a.txt"}));
}

TEST(EditorCommand, DesktopExecQuoting) {
  struct Case {
    const char* exec;
    std::optional<Args> expected;
  } cases[] = {
      {"gedit %U", Args{"gedit", "%U"}},
      {"  gedit   --new-window  %F ", Args{"gedit", "--new-window", "%F"}},
      {"\"/opt/My Editor/ed\" %f", Args{"/opt/My Editor/ed", "%f"}},
      {"\"/opt/a\\\"b\\\\c\\$d\\`e\" %f", Args{"/opt/a\"b\\c$d`e", "%f"}},
      {"ed \"\"", Args{"ed", ""}},
      {"ed --title=\"a b\"c", Args{"ed", "--title=a bc"}},
      {"\"/opt/unterminated %f", std::nullopt},
      {"", Args{}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_desktop_exec(c.exec), c.expected) << c.exec;
}

class EditorLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    env_["HOME"] = dir.path() + "/home";
    env_["XDG_CONFIG_HOME"] = dir.path() + "/config";
    env_["XDG_CONFIG_DIRS"] = dir.path() + "/etc-xdg";
    env_["XDG_DATA_HOME"] = dir.path() + "/data";
    env_["XDG_DATA_DIRS"] = dir.path() + "/share1:" + dir.path() + "/share2";
  }
  void write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
  }
  std::optional<EditorProgram> find() {
    return find_editor([this](const char* name) -> const char* {
      auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    });
  }
  test::TempDir dir;
  std::map<std::string, std::string> env_;
};

TEST_F(EditorLookup, VisualThenEditorThenTheDesktopDefault) {
  write("share2/applications/spaced.desktop",
        "[Desktop Entry]\nName=Spaced\nExec=\"/opt/My Editors/sakura.exe\" --flag %F\nTerminal=false\n");
  write("share1/applications/mimeapps.list", "[Default Applications]\ntext/plain=missing.desktop;spaced.desktop;\n");
  env_["VISUAL"] = "code  --wait";
  env_["EDITOR"] = "nano";
  auto e = find();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->argv, (Args{"code", "--wait"}));

  env_.erase("VISUAL");
  e = find();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->argv, (Args{"nano"}));

  // An empty variable counts as unset: the desktop default, its entry found in the second data
  // folder after the first id names no entry.
  env_["EDITOR"] = "";
  e = find();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->argv, (Args{"/opt/My Editors/sakura.exe", "--flag", "%F"}));
  EXPECT_EQ(editor_command(*e, "/g/x.txt", 5), (Args{"/opt/My Editors/sakura.exe", "--flag", "/g/x.txt", "-Y=5"}));
}

TEST_F(EditorLookup, TheUsersChoiceComesBeforeTheSystemsAndBrokenEntriesAreSkipped) {
  write("share1/applications/system.desktop", "[Desktop Entry]\nExec=gedit %U\n");
  write("share1/applications/defaults.list", "[Default Applications]\ntext/plain=system.desktop\n");
  EXPECT_EQ(find()->argv, (Args{"gedit", "%U"}));

  write("data/applications/broken.desktop", "[Desktop Entry]\nExec=\"/opt/never closed %f\n");
  write("data/applications/mine.desktop", "[Desktop Entry]\nExec=kate %U\nTerminal=false\n");
  write("config/mimeapps.list",
        "[Added Associations]\ntext/plain=system.desktop;\n[Default Applications]\ntext/plain=broken.desktop;mine.desktop\n");
  auto e = find();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->argv, (Args{"kate", "%U"}));
  EXPECT_EQ(editor_command(*e, "/g/a b.txt", 12), (Args{"kate", "-l", "12", "/g/a b.txt"}));

  std::filesystem::remove_all(dir / "config");
  std::filesystem::remove_all(dir / "share1");
  EXPECT_FALSE(find());
}

}  // namespace
}  // namespace mv
