/*
 * Exercises the resource file reader through an Engine built on a virtual clock, headless dialogs
 * and either an in-memory file system or a real temporary folder. With its search flag set,
 * load_file_image tries preloaded copies first, then files held by the compiler link, then loose
 * files in the game folder. With the search flag clear it reads only from the source already
 * recorded in the FileImage. Results are 0 when found, -1 when not found and -3 when a read fails,
 * and failures are checked through the dialog's error numbers and engine.stop. The folder write
 * probe, the preload cache limits and the name helpers are tested alongside.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devsupport/compiler_link.h"
#include "host/engine.h"
#include "resource/file_access.h"
#include "resource/pack_archive.h"
#include "script/errors.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

class FileAccessTest : public ::testing::Test {
 protected:
  // Returns 0 when no error was shown, so a test can compare against an expected number without
  // checking for emptiness first.
  uint32_t first_error() const { return dialogs.error_numbers().empty() ? 0 : dialogs.error_numbers()[0]; }
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  // Declared last because its initializer takes the addresses of clock, dialogs and fs, and
  // members are built in declaration order.
  Engine engine{{&clock, &dialogs, &fs}};
};

TEST_F(FileAccessTest, PreloadedBeforeCompilerFilesBeforeLooseFiles) {
  fs.add_file("pic\\a.png", std::string("loose"));
  // The three sources spell the same name with different case and separators, and each one is
  // expected to answer the request, so only the search order decides which one wins.
  engine.compiler_link->files.add("PIC/A.PNG", bytes_of("compiler"));
  ASSERT_TRUE(add_preloaded_file(engine, "pic\\A.png", ContentType::png, bytes_of("preloaded")));

  FileImage image;
  // The third argument asks for a missing file to be reported and the fourth asks for a search, as
  // the later tests show by clearing each of them.
  ASSERT_EQ(load_file_image(engine, image, "pic\\a.png", true, true), 0);
  EXPECT_EQ(image.source_kind, SourceKind::preloaded);
  EXPECT_EQ(image.content_type, ContentType::png);
  EXPECT_EQ(image.data, bytes_of("preloaded"));
  EXPECT_EQ(image.size, 9);
  EXPECT_EQ(fs.open_count("pic\\a.png"), 0);  // never touched the folder

  engine.file_access->preloaded.clear();
  ASSERT_EQ(load_file_image(engine, image, "pic\\a.png", true, true), 0);
  EXPECT_EQ(image.source_kind, SourceKind::compiler_file);
  EXPECT_EQ(image.compiler_file_number, 0);
  // The FileImage is reused from the preloaded load, so content_type would still read png unless
  // the search reset it.
  EXPECT_EQ(image.content_type, ContentType::none);  // reset by the search
  EXPECT_EQ(image.data, bytes_of("compiler"));

  // A default-constructed table is empty, which leaves only the loose file.
  engine.compiler_link->files = CompiledFileTable();
  ASSERT_EQ(load_file_image(engine, image, "pic\\a.png", true, true), 0);
  EXPECT_EQ(image.source_kind, SourceKind::loose);
  EXPECT_EQ(image.data, bytes_of("loose"));
  EXPECT_EQ(image.size, 5);
  EXPECT_TRUE(dialogs.errors().empty());

  // Appended mode puts the archives first; with none, the loose file is still found.
  engine.packs->appended_mode = true;
  ASSERT_EQ(load_file_image(engine, image, "pic\\a.png", true, true), 0);
  EXPECT_EQ(image.source_kind, SourceKind::loose);
}

TEST_F(FileAccessTest, PreloadedFileIsServedFromMemoryAfterTheDiskChanges) {
  fs.add_file("se.wav", std::string("old"));
  FileImage image;
  ASSERT_EQ(load_file_image(engine, image, "se.wav", true, true), 0);
  ASSERT_TRUE(add_preloaded_file(engine, "se.wav", ContentType::wav, image.data));
  fs.add_file("se.wav", std::string("new!"));
  // The name is asked for in upper case, and the copy taken from the first load must win over the
  // rewritten "new!" on disk.
  ASSERT_EQ(load_file_image(engine, image, "SE.WAV", true, true), 0);
  EXPECT_EQ(image.data, bytes_of("old"));
}

TEST_F(FileAccessTest, MissingFileIsReportedOnlyWithTheReportFlag) {
  FileImage image;
  // With the report flag clear, a missing file returns -1 silently and does not stop the engine.
  EXPECT_EQ(load_file_image(engine, image, "nothing.bmp", false, true), -1);
  EXPECT_TRUE(dialogs.errors().empty());
  EXPECT_FALSE(engine.stop);
  EXPECT_EQ(load_file_image(engine, image, "nothing.bmp", true, true), -1);
  ASSERT_EQ(dialogs.errors().size(), 1u);
  // The message carries the requested name in square brackets.
  EXPECT_EQ(first_error(), 104060u);
  EXPECT_NE(dialogs.errors()[0].find("[nothing.bmp]"), std::string::npos);
  EXPECT_EQ(image.source_kind, SourceKind::none);
}

TEST_F(FileAccessTest, DirectoryIsNotAFileAndEmptyFileHasSizeZero) {
  fs.add_directory("mvbin");
  fs.add_file("empty.txt", Bytes{});
  FileImage image;
  // A directory is refused as a file: load gives -1 and find_loose_file gives 0, whereas a found
  // file yields int(SourceKind::loose).
  EXPECT_EQ(load_file_image(engine, image, "mvbin", false, true), -1);
  EXPECT_EQ(find_loose_file(engine, image, "mvbin", true), 0);
  // Preset to 99 so the check proves the load writes 0 instead of leaving a stale size.
  image.size = 99;
  ASSERT_EQ(load_file_image(engine, image, "empty.txt", true, true), 0);
  EXPECT_EQ(image.size, 0);
  EXPECT_TRUE(image.data.empty());
}

TEST(FileAccessDisk, DirectoryIsNotAFileOnDisk) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "Sub");
  { std::ofstream(dir / "data.bin", std::ios::binary) << "abc"; }
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem fs(dir.path());
  Engine engine({&clock, &dialogs, &fs});
  FileImage image;
  // "sub" names the folder created as "Sub", and "DATA.BIN" finds data.bin, so lookups on disk
  // ignore case.
  EXPECT_EQ(load_file_image(engine, image, "sub", false, true), -1);
  ASSERT_EQ(load_file_image(engine, image, "DATA.BIN", true, true), 0);
  EXPECT_EQ(image.data, bytes_of("abc"));
  EXPECT_TRUE(probe_folder_writable(engine));
  EXPECT_FALSE(std::filesystem::exists(dir / "mvcfg.ini"));
}

TEST(FileAccessDisk, WriteProbeLeavesAGamesOwnFilesAlone) {
  test::TempDir dir;
  { std::ofstream(dir / "mvcfg.ini", std::ios::binary) << "[game]\nvolume=7\n"; }
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem fs(dir.path());
  Engine engine({&clock, &dialogs, &fs});
  EXPECT_TRUE(probe_folder_writable(engine));
  EXPECT_EQ(test::read_file(dir / "mvcfg.ini"), "[game]\nvolume=7\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // create_new_file returns false for an existing name, and rereading the file shows its content
  // was not replaced.
  EXPECT_FALSE(fs.create_new_file("mvcfg.ini"));  // never replaced
  EXPECT_EQ(test::read_file(dir / "mvcfg.ini"), "[game]\nvolume=7\n");
}

TEST_F(FileAccessTest, ReadingWithoutSearchUsesTheCallersSource) {
  engine.compiler_link->files.add("a", bytes_of("xyz"));
  struct Case {
    SourceKind kind;
    int32_t number;
    int result;
    uint32_t error;
  };
  // Each case sets the source kind and both numbers to the same value. Only compiler file 0
  // exists, so every other case fails with -3 and the error number listed.
  const Case cases[] = {
      {SourceKind::compiler_file, 0, 0, 0},
      {SourceKind::compiler_file, 1, -3, 104010},
      {SourceKind::preloaded, 0, -3, 104010},
      {SourceKind::pack_entry, 0, -3, 901040},
      {SourceKind::none, 0, -3, 104010},
  };
  for (const Case& c : cases) {
    // A fresh dialog and a cleared dialog_shown per case, so one case's error does not carry into
    // the next case's check.
    HeadlessDialogs d(false);
    engine.platform.dialogs = &d;
    engine.error_report->dialog_shown = false;
    FileImage image;
    image.source_kind = c.kind;
    image.compiler_file_number = c.number;
    image.preload_number = c.number;
    EXPECT_EQ(load_file_image(engine, image, "a", true, false), c.result) << int(c.kind);
    EXPECT_EQ(d.error_numbers().empty() ? 0u : d.error_numbers()[0], c.error) << int(c.kind);
    if (c.result == 0) {
      EXPECT_EQ(image.data, bytes_of("xyz"));
    }
  }
}

TEST(FileAccessNames, ContentTypeByExtension) {
  struct Case {
    const char* name;
    ContentType type;
  };
  // The last dot decides the type: "i.bmp.png" is png, a bare "png" has none, and ".avi" counts
  // even with nothing before the dot.
  const Case cases[] = {
      {"a.bmp", ContentType::bmp},   {"A.PNG", ContentType::png},  {"x\\y.Jpg", ContentType::jpeg},
      {"b.jpeg", ContentType::jpeg}, {"c.JPE", ContentType::jpeg}, {"d.gif", ContentType::gif},
      {"e.psd", ContentType::psd},   {"f.wav", ContentType::wav},  {"g.ogg", ContentType::ogg},
      {"h.avi", ContentType::avi},   {"i.bmp.png", ContentType::png}, {"png", ContentType::none},
      {"j.txt", ContentType::none},  {"", ContentType::none},      {".avi", ContentType::avi},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for_name(c.name), c.type) << c.name;

  MemoryFileSystem fs;
  fs.add_file("snd\\bgm.OGG", std::string("x"));
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  Engine engine({&clock, &dialogs, &fs});
  FileImage image;
  // With the last argument false, content_type stays none; with it true, it is set from the
  // extension, whose upper-case OGG still matches.
  EXPECT_EQ(find_loose_file(engine, image, "snd\\bgm.ogg", false), int(SourceKind::loose));
  EXPECT_EQ(image.content_type, ContentType::none);
  EXPECT_EQ(find_loose_file(engine, image, "snd\\bgm.ogg", true), int(SourceKind::loose));
  EXPECT_EQ(image.content_type, ContentType::ogg);
}

TEST(FileAccessNames, NormalizeAndExtensionRespectDoubleByteCharacters) {
  // 0x83 0x41 is one character whose trail byte is 'A': it must stay as it is.
  std::string name = "PIC\\\x83\x41X.PNG";
  normalize_resource_name(name);
  EXPECT_EQ(name, "pic\\\x83\x41x.png");
  // Case is ignored on both sides, and the name must actually contain the dot and the whole
  // extension.
  EXPECT_TRUE(has_extension("A.PNG", ".png"));
  EXPECT_TRUE(has_extension(".png", ".PNG"));
  EXPECT_FALSE(has_extension("png", ".png"));
  EXPECT_FALSE(has_extension("a.pn", ".png"));
}

TEST_F(FileAccessTest, PreloadCacheHoldsAtMost96Files) {
  for (int i = 0; i < 96; ++i) ASSERT_TRUE(add_preloaded_file(engine, "f" + std::to_string(i), ContentType::none, Bytes(3)));
  EXPECT_FALSE(add_preloaded_file(engine, "one too many", ContentType::none, Bytes(3)));
  EXPECT_FALSE(add_preloaded_file(engine, std::string(261, 'n'), ContentType::none, {}));
  EXPECT_EQ(engine.file_access->preloaded.size(), 96u);
  // The count stays at 96 and preloaded_bytes sums the payloads: 96 × 3 = 288.
  EXPECT_EQ(engine.file_access->preloaded_bytes, 96 * 3);
}

// A folder that refuses every write.
class ReadOnlyFileSystem final : public FileSystem {
 public:
  // Every open fails and every path reads as a directory, so the probe sees a folder it cannot
  // write into.
  std::unique_ptr<ReadFile> open_read(std::string_view) override { return nullptr; }
  bool is_file(std::string_view) override { return false; }
  bool is_directory(std::string_view) override { return true; }
  bool write_file(std::string_view, const void*, size_t) override { return false; }
  bool remove_file(std::string_view) override { return false; }
  std::vector<std::string> list_directory(std::string_view) override { return {}; }
  std::string host_path(std::string_view) override { return {}; }
};

// A folder whose one file claims more bytes than it delivers.
class ShortReadFileSystem final : public FileSystem {
 public:
  class File final : public ReadFile {
   public:
    int64_t size() override { return 100; }
    // A 100-byte file read in one call returns 50, half of what was asked.
    size_t read(void*, size_t n) override { return n / 2; }
    bool seek(int64_t) override { return true; }
    int64_t tell() override { return 0; }
  };
  std::unique_ptr<ReadFile> open_read(std::string_view) override { return std::make_unique<File>(); }
  bool is_file(std::string_view) override { return true; }
  bool is_directory(std::string_view) override { return false; }
  bool write_file(std::string_view, const void*, size_t) override { return false; }
  bool remove_file(std::string_view) override { return false; }
  std::vector<std::string> list_directory(std::string_view) override { return {}; }
  std::string host_path(std::string_view) override { return {}; }
};

TEST_F(FileAccessTest, ShortReadIsReportedNotTakenForTheWholeFile) {
  ShortReadFileSystem short_fs;
  engine.platform.files = &short_fs;
  FileImage image;
  EXPECT_EQ(load_file_image(engine, image, "half.bin", false, true), -3);
  EXPECT_EQ(first_error(), 104010u);  // reported even with the report flag clear
  EXPECT_TRUE(image.data.empty());
  // Unlike a missing file, a short read is reported regardless of the flag, leaves data empty and
  // stops the engine.
  EXPECT_TRUE(engine.stop);
}

TEST_F(FileAccessTest, WriteProbeLeavesNothingBehindAndFlagsAReadOnlyFolder) {
  EXPECT_TRUE(probe_folder_writable(engine));
  EXPECT_FALSE(engine.file_access->folder_not_writable);
  // The probe's test file is removed again in memory too.
  EXPECT_FALSE(fs.is_file("mvcfg.ini"));

  ReadOnlyFileSystem ro;
  engine.platform.files = &ro;
  EXPECT_FALSE(probe_folder_writable(engine));
  EXPECT_TRUE(engine.file_access->folder_not_writable);
}

}  // namespace
}  // namespace mv
