/*
 * Exercises the compiled-set loaders on files written by mbn::write_script_set into a memory file
 * system. It covers full loads of a small set, the unscrambled and cached script image, label
 * lookup by CRC bucket, and the configuration's size and title rules. A table of corrupted inputs
 * must each report exactly one error number through the headless dialogs and stop the engine.
 * Harness bundles the clock, dialogs, file system and display an Engine is built from, and
 * load_all calls the loaders in start-up order so later loaders see what earlier ones filled in. A
 * final sweep cuts every file at every length to check that each loader refuses partial input.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/le_reader.h"
#include "common/script_key.h"
#include "host/engine.h"
#include "mbnwriter/mbn_writer.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "support/script_set_fixture.h"

namespace mv {
namespace {

using mbn::Bytes;

// The services are declared before engine, so they are constructed first and destroyed after it,
// which matters because the engine is given pointers to them.
struct Harness {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  HeadlessDisplay display;
  Engine engine{{&clock, &dialogs, &fs, &display}};

  // Returns 0 when no error was shown, so a comparison with an expected number fails instead of
  // indexing an empty list.
  uint32_t first_error() const { return dialogs.error_numbers().empty() ? 0 : dialogs.error_numbers()[0]; }
  std::string first_text() const { return dialogs.errors().empty() ? "" : dialogs.errors()[0]; }
};

// Loads the files in start-up order, stopping at the first failure; returns the failing step's
// result (0 when all loaded).
int load_all(Engine& e) {
  // Each loader returns nonzero on failure; returning that value at once means no later loader
  // runs on a partly loaded set.
  if (int r = load_error_texts(e)) return r;
  if (int r = load_command_table(e)) return r;
  if (int r = load_script_header(e)) return r;
  if (int r = load_script_list(e)) return r;
  if (int r = load_declarations(e)) return r;
  if (int r = load_label_table(e)) return r;
  return load_startup_config(e);
}

TEST(CompiledSet, LoadsEveryFileOfASmallSet) {
  Harness h;
  mbn::ScriptSetDesc desc = test::small_script_set();
  auto files = mbn::write_script_set(desc);
  test::install(h.fs, files);
  ASSERT_EQ(load_all(h.engine), 0);
  EXPECT_TRUE(h.dialogs.errors().empty());
  const ScriptSet& s = *h.engine.scripts;

  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].name, "draw");
  EXPECT_EQ(s.commands[0].argument_names, (std::vector<std::string>{"name", "x", "y"}));
  EXPECT_EQ(s.commands[0].evaluation_classes, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(s.commands[1].range_classes, (std::vector<uint8_t>{1}));
  EXPECT_EQ(command_name(h.engine, 2), "jump");
  // Out-of-range command and argument ids give an empty name rather than a failure: the set has
  // commands 0 to 2, and command 0 has arguments 0 to 2.
  EXPECT_EQ(command_name(h.engine, 3), "");
  EXPECT_EQ(argument_name(h.engine, 0, 2), "y");
  EXPECT_EQ(argument_name(h.engine, 0, 3), "");
  ASSERT_EQ(s.errno_texts.size(), 37u);
  EXPECT_EQ(s.errno_texts[1], "Operation not permitted");
  EXPECT_EQ(s.errno_texts[36], "");
  EXPECT_EQ(s.key_names[0], 255);
  EXPECT_EQ(s.key_names[255], 0);

  EXPECT_EQ(s.highest_variable, 1010);
  // The variable store is sized highest_variable + 1, so the numbers 0 to 1010 index it directly.
  EXPECT_EQ(h.engine.variables.size(), 1011u);
  EXPECT_EQ(s.project_value, 77);

  EXPECT_EQ(s.script_names, (std::vector<std::string>{"main.txt", "sub.txt"}));
  ASSERT_EQ(s.images.size(), 2u);
  // Loading the list does not load any image; images stay unloaded until load_script_image is
  // called.
  EXPECT_FALSE(s.images[0].loaded);

  // The declaration file's bytes are kept whole, exactly as written.
  EXPECT_EQ(s.declarations, files["mvbin\\mvv.mbn"]);
  EXPECT_EQ(s.error_numbers, (std::vector<uint32_t>{500000, 500001}));
  EXPECT_EQ(s.error_texts[1], "second %s");

  EXPECT_EQ(s.config.width, 640);
  EXPECT_EQ(s.config.height, 480);
  EXPECT_EQ(s.config.title, "test game");
  EXPECT_EQ(s.config.image_search_order[0], 2);
  EXPECT_EQ(s.config.sound_search_order[1], 6);
  EXPECT_EQ(s.config.sound_enabled, 1);
  EXPECT_EQ(s.config.window_frame, 1);

  int start = find_label(h.engine, "SYSTEM_START");
  ASSERT_GE(start, 0);
  EXPECT_EQ(s.labels[size_t(start)].script, 0);
  int sub = find_label(h.engine, "SUB");
  ASSERT_GE(sub, 0);
  EXPECT_EQ(s.labels[size_t(sub)].script, 1);
  EXPECT_EQ(s.labels[size_t(sub)].block_depth, 1);
  EXPECT_EQ(s.labels[size_t(sub)].loop_depth, 2);
  // Names are compared exactly, so "sub" does not match the label "SUB".
  EXPECT_EQ(find_label(h.engine, "sub"), -1);  // case matters
}

TEST(CompiledSet, ScriptImageIsUnscrambledAndReadOnce) {
  Harness h;
  mbn::ScriptSetDesc desc = test::small_script_set();
  test::install(h.fs, desc);
  ASSERT_EQ(load_script_header(h.engine), 0);
  ASSERT_EQ(load_script_list(h.engine), 0);
  // load_script_image returns 1 on success, not 0 like the other loaders.
  ASSERT_EQ(load_script_image(h.engine, 0), 1);
  const ScriptImage& image = h.engine.scripts->images[0];
  ASSERT_TRUE(image.loaded);
  const auto& [code, expressions] = desc.images[0];
  ASSERT_EQ(size_t(image.code_size), code.size());
  ASSERT_EQ(size_t(image.expression_size), expressions.size());
  EXPECT_EQ(Bytes(image.code, image.code + image.code_size), code);
  EXPECT_EQ(Bytes(image.expressions, image.expressions + image.expression_size), expressions);

  // The stored sections really are scrambled with the key.
  const Bytes& stored = *h.fs.find("mvbin\\mvt00000.mbn");
  auto key = script_key();
  // The code section begins at byte 32 of the stored file. The expression section follows it
  // directly, and its key index starts again at 0: its byte 1 sits at 32 + code size + 1 and uses
  // key[1].
  EXPECT_EQ(stored[32], code[0] ^ key[0]);
  EXPECT_EQ(stored[32 + code.size() + 1], expressions[1] ^ key[1]);

  int opens = h.fs.open_count("mvbin\\mvt00000.mbn");
  // Loading an image that is already loaded opens no file; the open count stays the same.
  EXPECT_EQ(load_script_image(h.engine, 0), 1);
  EXPECT_EQ(h.fs.open_count("mvbin\\mvt00000.mbn"), opens);
  EXPECT_EQ(load_script_image(h.engine, 1), 1);
  EXPECT_TRUE(h.dialogs.errors().empty());
}

TEST(CompiledSet, LabelLookupEdges) {
  Harness h;
  std::string n255(255, 'a'), n256(256, 'b');
  // Two labels forced into one CRC: the lookup must compare the names.
  uint32_t shared = crc32("SECOND");
  std::vector<mbn::LabelDesc> labels = {
      {"FIRST", 10, 0, 0, 0, shared},
      {"SECOND", 20, 0, 0, 0, {}},
      {n255, 30, 0, 0, 0, {}},
      {n256, 40, 0, 0, 0, crc32(n256)},
  };
  h.fs.add_file("mvbin\\mvl.mbn", mbn::write_label_table(labels));
  ASSERT_EQ(load_label_table(h.engine), 0);
  const auto& table = h.engine.scripts->labels;
  int second = find_label(h.engine, "SECOND");
  ASSERT_GE(second, 0);
  EXPECT_EQ(table[size_t(second)].code_position, 20u);
  EXPECT_EQ(find_label(h.engine, "FIRST"), -1);  // its stored CRC is not its name's
  int long_name = find_label(h.engine, n255);
  ASSERT_GE(long_name, 0);
  EXPECT_EQ(table[size_t(long_name)].code_position, 30u);
  EXPECT_EQ(find_label(h.engine, n256), -1);  // 256 bytes or more: never found
  EXPECT_EQ(find_label(h.engine, ""), -1);
}

TEST(CompiledSet, LabelLookupScansPastItsBucketToTheEndOfTheTable) {
  Harness h;
  std::vector<mbn::LabelDesc> labels;
  for (int i = 0; i < 40; ++i) labels.push_back({"L" + std::to_string(i), uint32_t(i), 0, 0, 0, {}});
  Bytes file = mbn::write_label_table(labels);
  // Point every bucket after the one of "L7" at the start: a lookup that stopped at the next
  // bucket's start would find nothing.
  uint32_t top = crc32("L7") >> 24;
  for (uint32_t b = top + 1; b < 256; ++b) store_u32(&file[12 + 4 * b], 0);
  h.fs.add_file("mvbin\\mvl.mbn", file);
  ASSERT_EQ(load_label_table(h.engine), 0);
  int found = find_label(h.engine, "L7");
  ASSERT_GE(found, 0);
  EXPECT_EQ(h.engine.scripts->labels[size_t(found)].code_position, 7u);
}

// One failing check per row: the file to replace, how to make it, the error and the result.
struct ErrorCase {
  const char* what;
  std::function<void(mbn::ScriptSetDesc&, std::map<std::string, Bytes>&)> make;
  uint32_t error;
};

TEST(CompiledSet, EveryCheckReportsItsNumberAndStops) {
  // Each row edits either the description (first parameter) or the written file bytes (second
  // parameter).
  const std::vector<ErrorCase> cases = {
      {"version 288", [](auto& d, auto&) { d.header.version = 288; }, 105000},
      {"version 290", [](auto& d, auto&) { d.header.version = 290; }, 105000},
      {"V below the system values", [](auto& d, auto&) { d.header.highest_variable = 998; }, 104010},
      {"V beyond 16-bit variable numbers", [](auto& d, auto&) { d.header.highest_variable = 65536; }, 104010},
      {"script number -1", [](auto& d, auto&) { d.scripts[1].number = -1; }, 901030},
      {"script number S", [](auto& d, auto&) { d.scripts[1].number = 2; }, 901030},
      {"declaration above V", [](auto& d, auto&) { d.declarations[0].variable = 1011; }, 900070},
      {"declaration above V, never applied",
       [](auto& d, auto&) { d.declarations.push_back({7, 0, 2000, 9, {}, 0, 0, {}}); }, 900070},
      {"declaration with nine dimensions",
       [](auto& d, auto&) { d.declarations[0].sizes = {1, 1, 1, 1, 1, 1, 1, 1, 1}; }, 104010},
      {"width 0 with height 480", [](auto& d, auto&) { d.config.width = 0; }, 901020},
      {"width 127", [](auto& d, auto&) { d.config.width = 127; }, 901020},
      {"width 8193", [](auto& d, auto&) { d.config.width = 8193; }, 901020},
      {"height 15", [](auto& d, auto&) { d.config.height = 15; }, 901020},
      {"height 8193", [](auto& d, auto&) { d.config.height = 8193; }, 901020},
      {"frame thread mode 2", [](auto& d, auto&) { d.config.frame_thread_mode = 2; }, 901020},
      {"title of 129 bytes", [](auto& d, auto&) { d.config.title = std::string(129, 't'); }, 901000},
      {"command count beyond the file",
       [](auto&, auto& f) { store_u32(&f["mvbin\\mvc.mbn"][8], 0x7FFFFFFF); }, 104010},
      {"negative command count", [](auto&, auto& f) { store_u32(&f["mvbin\\mvc.mbn"][8], 0xFFFFFFFF); }, 104010},
      {"script count beyond the file", [](auto&, auto& f) { store_u32(&f["mvbin\\mvt_list.mbn"][8], 1000); }, 104010},
      {"script name length beyond the file",
       [](auto&, auto& f) { store_u32(&f["mvbin\\mvt_list.mbn"][16], 0x7FFFFFF0); }, 104010},
      {"label count beyond the file", [](auto&, auto& f) { store_u32(&f["mvbin\\mvl.mbn"][8], 500); }, 104010},
      {"bucket start beyond the labels", [](auto&, auto& f) { store_u32(&f["mvbin\\mvl.mbn"][12 + 4 * 9], 3); }, 104010},
      {"declaration count beyond the file", [](auto&, auto& f) { store_u16(&f["mvbin\\mvv.mbn"][8], 3); }, 104010},
      {"error text count beyond the file", [](auto&, auto& f) { store_u32(&f["mvbin\\mve.mbn"][8], 3); }, 104010},
      {"missing command table", [](auto&, auto& f) { f.erase("mvbin\\mvc.mbn"); }, 104060},
      {"missing label table", [](auto&, auto& f) { f.erase("mvbin\\mvl.mbn"); }, 104060},
      {"missing configuration", [](auto&, auto& f) { f.erase("mvbin\\mvcfg.mbn"); }, 104060},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    mbn::ScriptSetDesc desc = test::small_script_set();
    // Description changes first (byte patches land on a scratch copy), then byte patches on
    // the files written from the changed description.
    auto scratch = mbn::write_script_set(desc);
    // make runs twice. The first call applies the description edits before the real files are
    // written, and its byte patches land on a scratch copy that is discarded. The second call
    // repeats the description edits and patches the files that are installed.
    c.make(desc, scratch);
    auto files = mbn::write_script_set(desc);
    c.make(desc, files);
    test::install(h.fs, files);
    // Exactly one error dialog is expected, so a loader must not report again after its first
    // failure, and the stop flag must be set.
    EXPECT_NE(load_all(h.engine), 0);
    EXPECT_EQ(h.first_error(), c.error);
    EXPECT_EQ(h.dialogs.errors().size(), 1u);
    EXPECT_TRUE(h.engine.stop);
  }
}

TEST(CompiledSet, ConfigurationSizeAndTitleRules) {
  struct Case {
    int32_t width, height;
    std::string title;
    int result;
    int32_t expect_width, expect_height;
    std::string expect_title;
  };
  // Zero sizes take the desktop size. A failing load (result 1) leaves 128x16 and a title of one
  // space. An empty title also becomes one space, but the load still succeeds. 128 bytes is the
  // longest title kept.
  const Case cases[] = {
      {0, 0, "t", 0, 1920, 1080, "t"},  // the desktop's size
      {128, 16, "t", 0, 128, 16, "t"},
      {8192, 8192, "t", 0, 8192, 8192, "t"},
      {0, 480, "t", 1, 128, 16, " "},
      {640, 480, std::string(128, 'x'), 0, 640, 480, std::string(128, 'x')},
      {640, 480, std::string(129, 'x'), 1, 640, 480, " "},
      {640, 480, "", 0, 640, 480, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " title " + std::to_string(c.title.size()));
    Harness h;
    // A fixed desktop size gives the 0x0 case known expected values.
    h.display.set_desktop_size(1920, 1080);
    mbn::ConfigDesc config;
    config.width = c.width;
    config.height = c.height;
    config.title = c.title;
    h.fs.add_file("mvbin\\mvcfg.mbn", mbn::write_config(config));
    EXPECT_EQ(load_startup_config(h.engine), c.result);
    EXPECT_EQ(h.engine.scripts->config.width, c.expect_width);
    EXPECT_EQ(h.engine.scripts->config.height, c.expect_height);
    EXPECT_EQ(h.engine.scripts->config.title, c.expect_title);
  }
}

TEST(CompiledSet, HeadlessDesktopIsUsedWithoutADisplay) {
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  Engine engine({&clock, &dialogs, &fs});
  mbn::ConfigDesc config;
  config.width = config.height = 0;
  fs.add_file("mvbin\\mvcfg.mbn", mbn::write_config(config));
  ASSERT_EQ(load_startup_config(engine), 0);
  // With no display service the desktop size used is 1280x720.
  EXPECT_EQ(engine.scripts->config.width, 1280);
  EXPECT_EQ(engine.scripts->config.height, 720);
}

TEST(CompiledSet, ScriptImageFailuresAreReportedWithTheImageName) {
  struct Case {
    const char* what;
    int script;
    std::function<void(MemoryFileSystem&)> change;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {"missing file", 1, [](MemoryFileSystem& fs) { fs.remove_file("mvbin\\mvt00001.mbn"); }, 104060},
      {"not in the list", 2, [](MemoryFileSystem&) {}, 104060},
      {"negative number", -1, [](MemoryFileSystem&) {}, 104060},
      {"code size beyond the file", 1,
       [](MemoryFileSystem& fs) {
         Bytes b = *fs.find("mvbin\\mvt00001.mbn");
         // A code size equal to the whole file size cannot fit after the header.
         store_u32(&b[8], uint32_t(b.size()));
         fs.add_file("mvbin\\mvt00001.mbn", b);
       },
       104010},
      {"negative expression size", 1,
       [](MemoryFileSystem& fs) {
         Bytes b = *fs.find("mvbin\\mvt00001.mbn");
         // Read as a signed size, this value is negative.
         store_u32(&b[12], 0xFFFFFFF0u);
         fs.add_file("mvbin\\mvt00001.mbn", b);
       },
       104010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    test::install(h.fs, test::small_script_set());
    ASSERT_EQ(load_script_header(h.engine), 0);
    ASSERT_EQ(load_script_list(h.engine), 0);
    c.change(h.fs);
    EXPECT_EQ(load_script_image(h.engine, c.script), 0);
    EXPECT_EQ(h.first_error(), c.error);
    char digits[16];
    // The error text must name the image file with its number padded to five digits; for -1, %05d
    // yields "-0001".
    std::snprintf(digits, sizeof digits, "mvt%05d.mbn", c.script);
    EXPECT_NE(h.first_text().find(digits), std::string::npos) << h.first_text();
    EXPECT_TRUE(h.engine.stop);
    // Only scripts 0 and 1 have an image entry whose loaded flag can be checked.
    if (c.script >= 0 && c.script < 2) {
      EXPECT_FALSE(h.engine.scripts->images[size_t(c.script)].loaded);
    }
  }
}

TEST(CompiledSet, ErrorTextFileKeepsTheFirst256Entries) {
  Harness h;
  std::vector<mbn::ErrorTextDesc> texts;
  // Three hundred entries are written but only the first 256 are kept, so 600255 is the last
  // number that still has a text.
  for (uint32_t i = 0; i < 300; ++i) texts.push_back({600000 + i, "t" + std::to_string(i)});
  h.fs.add_file("mvbin\\mve.mbn", mbn::write_error_texts(texts));
  ASSERT_EQ(load_error_texts(h.engine), 0);
  EXPECT_EQ(h.engine.scripts->error_texts.size(), 256u);
  EXPECT_EQ(error_text(h.engine, 600255), "t255");
}

// Every proper prefix of every valid file is refused with 104010 naming the file; nothing is
// read past the end (the sanitizer build checks that).
TEST(CompiledSet, EveryTruncationOfEveryFileIsReportedAsDamaged) {
  mbn::ScriptSetDesc desc = test::small_script_set();
  auto files = mbn::write_script_set(desc);
  struct FileCase {
    std::string name;
    std::function<int(Engine&)> load;
  };
  const std::vector<FileCase> loaders = {
      {"mvbin\\mvc.mbn", load_command_table},
      {"mvbin\\mvt.mbn", load_script_header},
      {"mvbin\\mvt_list.mbn", load_script_list},
      {"mvbin\\mvl.mbn", load_label_table},
      {"mvbin\\mvv.mbn", load_declarations},
      {"mvbin\\mve.mbn", load_error_texts},
      {"mvbin\\mvcfg.mbn", [](Engine& e) { return load_startup_config(e) ? -1 : 0; }},
      {"mvbin\\mvt00000.mbn", [](Engine& e) { return load_script_image(e, 0) == 1 ? 0 : -1; }},
  };
  for (const FileCase& f : loaders) {
    const Bytes& whole = files.at(f.name);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(f.name + " cut at " + std::to_string(cut));
      Harness h;
      test::install(h.fs, files);
      // The header and list are loaded whole first so the image loader has its list. The cut file
      // then replaces one entry, so reloading mvt.mbn or mvt_list.mbn meets the cut copy.
      ASSERT_EQ(load_script_header(h.engine), 0);
      ASSERT_EQ(load_script_list(h.engine), 0);
      // cut runs from 0 to size - 1, so every proper prefix is tried, including the empty file.
      h.fs.add_file(f.name, Bytes(whole.begin(), whole.begin() + long(cut)));
      EXPECT_NE(f.load(h.engine), 0);
      // The ASSERT ends this test at the first wrong number instead of repeating the failure for
      // every later cut.
      ASSERT_EQ(h.first_error(), 104010u);
      EXPECT_NE(h.first_text().find(f.name), std::string::npos);
      EXPECT_TRUE(h.engine.stop);
    }
  }
}

}  // namespace
}  // namespace mv
