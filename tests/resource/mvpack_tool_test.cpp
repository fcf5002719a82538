/*
 * Runs the mvpack command-line tool as a child process and checks its create, list, verify,
 * extract and append commands on archives built by the test helpers or by the tool itself. The
 * fixture sends the tool's combined output to a log in the temporary folder and reads it back into
 * output, so assertions can search the text and print it on failure. Archives made by the tool are
 * then opened through the engine's own pack index, to show that tool and engine agree on names and
 * contents. Name safety is checked directly through pack::is_safe_entry_name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/engine.h"
#include "host/exe_trailer.h"
#include "resource/pack_archive.h"
#include "resource/pack_format.h"
#include "resource/pack_test_util.h"
#include "support/test_paths.h"

namespace mv {
namespace {

namespace fsys = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Missing parent folders are created first, so a nested source tree can be written in one call.
void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  fsys::create_directories(fsys::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class MvpackTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string output;
  // Runs the tool; its output is kept in `output`.
  int mvpack(const std::string& args) {
    std::string log = dir / "log.txt";
    // Both output streams go to the log; WIFEXITED separates a normal exit from a signal, which
    // returns -1 instead of an exit code.
    int status = std::system((test::tools_dir() + "/mvpack " + args + " >" + log + " 2>&1").c_str());
    auto bytes = read_all(log);
    output.assign(bytes.begin(), bytes.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Empty names, leading separators, drive letters with or without a separator, ".." and "."
// segments, doubled separators and a trailing separator are all unsafe; only plain relative
// segments pass.
TEST(PackNameSafetyTest, OnlyNamesBelowTheTargetAreSafe) {
  const std::pair<const char*, bool> cases[] = {
      {"a.txt", true},      {"cg\\bg\\x.png", true}, {"", false},          {"\\abs.txt", false},
      {"/abs.txt", false},  {"c:\\x.txt", false},     {"c:x.txt", false},   {"..\\x.txt", false},
      {"a\\..\\..\\x", false}, {"a\\\\b", false},     {"a\\.\\b", false},   {"a\\", false},
  };
  for (auto& [name, safe] : cases) EXPECT_EQ(pack::is_safe_entry_name(name), safe) << name;
}

TEST_F(MvpackTest, CreateListVerifyExtractRoundTrip) {
  const std::string src = dir / "src";
  write_all(src + "/CG/Title.PNG", test::random_bytes(5000, 1));
  write_all(src + "/mvbin/mvt.mbn", test::text_bytes(20000));
  write_all(src + "/\xE9\x9F\xB3/\xE6\x9B\xB2.ogg", test::random_bytes(100, 2));  // Japanese names
  write_all(src + "/empty.txt", {});
  fsys::create_directories(dir / "game");
  ASSERT_EQ(mvpack("create " + dir / "game/data.mpf" + " " + src), 0) << output;
  ASSERT_EQ(mvpack("list " + dir / "game/data.mpf"), 0) << output;
  // The tool stores names lower-cased with backslash separators, so CG/Title.PNG is listed as
  // cg\title.png.
  EXPECT_NE(output.find("cg\\title.png"), std::string::npos) << output;
  EXPECT_NE(output.find("4 entries"), std::string::npos) << output;
  ASSERT_EQ(mvpack("verify " + dir / "game/data.mpf"), 0) << output;
  ASSERT_EQ(mvpack("extract " + dir / "game/data.mpf" + " " + dir / "out"), 0) << output;
  EXPECT_EQ(read_all(dir / "out/cg/title.png"), test::random_bytes(5000, 1));
  EXPECT_EQ(read_all(dir / "out/mvbin/mvt.mbn"), test::text_bytes(20000));
  EXPECT_EQ(read_all(dir / "out/\xE9\x9F\xB3/\xE6\x9B\xB2.ogg"), test::random_bytes(100, 2));
  EXPECT_TRUE(fsys::exists(dir / "out/empty.txt"));

  // The engine finds the entries by their CP932 names.
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem disk(dir / "game");
  Engine engine({&clock, &dialogs, &disk});
  ASSERT_EQ(build_pack_index(engine), 0);
  FileImage image;
  // find_in_packs returns 2 for a name held in an archive.
  ASSERT_EQ(find_in_packs(engine, image, "\x89\xB9\\\x8B\xC8.ogg"), 2);
  EXPECT_EQ(image.content_type, ContentType::ogg);
  ASSERT_EQ(read_pack_entry(engine, image, "x"), 0);
  EXPECT_EQ(image.data, test::random_bytes(100, 2));
}

TEST_F(MvpackTest, VerifyReportsDamageAndExtractRepairsOneBlock) {
  auto archive = test::make_archive({{"a.bin", test::random_bytes(4000, 3)}, {"b.bin", test::random_bytes(10, 4)}});
  auto rec = test::records_of(archive)[0];
  // Flipping one bit 2100 bytes into a.bin damages a single block: verify exits 1 and names only
  // a.bin, while extract still rebuilds the original bytes.
  archive[rec.data_position + 2100] ^= 0x10;
  write_all(dir / "x.mpf", archive);
  EXPECT_EQ(mvpack("verify " + dir / "x.mpf"), 1);
  EXPECT_NE(output.find("DAMAGED a.bin"), std::string::npos) << output;
  EXPECT_NE(output.find("bad blocks 2"), std::string::npos) << output;
  EXPECT_EQ(output.find("b.bin"), std::string::npos) << output;
  ASSERT_EQ(mvpack("extract " + dir / "x.mpf" + " " + dir / "out"), 0) << output;
  EXPECT_EQ(read_all(dir / "out/a.bin"), test::random_bytes(4000, 3));

  write_all(dir / "not.mpf", test::text_bytes(100));
  // A text file that is not an archive makes list exit 1.
  EXPECT_EQ(mvpack("list " + dir / "not.mpf"), 1);
}

TEST_F(MvpackTest, ExtractionNeverWritesOutsideItsFolder) {
  auto archive = test::make_archive({{"..\\escape.txt", {1}},
                                     {"c:\\drive.txt", {2}},
                                     {"\\root.txt", {3}},
                                     {"sub\\\\empty.txt", {4}},
                                     {"fine.txt", {5}}});
  write_all(dir / "evil.mpf", archive);
  // Four entries have unsafe names, so extract exits 1. It writes only fine.txt, and the count of
  // regular files under the whole temporary folder shows nothing landed outside out/inner.
  EXPECT_EQ(mvpack("extract " + dir / "evil.mpf" + " " + dir / "out/inner"), 1);
  EXPECT_EQ(read_all(dir / "out/inner/fine.txt"), std::vector<uint8_t>{5});
  size_t files = 0;
  for (auto& e : fsys::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);  // evil.mpf, log.txt, fine.txt
  EXPECT_FALSE(fsys::exists(dir / "out/escape.txt"));
}

TEST_F(MvpackTest, AppendMakesAOneFileGame) {
  const std::string engine_exe = test::tools_dir() + "/mvpack";  // any ELF executable will do
  write_all(dir / "a.mpf", test::make_archive({{"mvbin\\mvcfg.mbn", test::text_bytes(500)}}));
  write_all(dir / "b.mpf", test::make_archive({{"other.txt", test::text_bytes(50)}}));
  ASSERT_EQ(mvpack("append " + engine_exe + " " + dir / "a.mpf" + " " + dir / "game1"), 0) << output;
  // Appending to an executable that already carries an archive replaces it.
  ASSERT_EQ(mvpack("append " + dir / "game1" + " " + dir / "b.mpf" + " " + dir / "game2"), 0) << output;
  for (auto [exe, name] : {std::pair{dir / "game1", "mvbin\\mvcfg.mbn"}, std::pair{dir / "game2", "other.txt"}}) {
    ExeTrailer t = read_exe_trailer(exe);
    ASSERT_TRUE(t.appended) << exe;
    // The trailer's image_size is the size of the executable before any archive was appended.
    EXPECT_EQ(t.image_size, fsys::file_size(engine_exe));
    VirtualClock clock;
    HeadlessDialogs dialogs(false);
    MemoryFileSystem mem;
    Engine engine({&clock, &dialogs, &mem});
    // The trailer's archive is registered with the engine, so build_pack_index finds one entry
    // although the memory file system is empty.
    ReadExeTrailer(engine, exe);
    ASSERT_EQ(build_pack_index(engine), 0);
    EXPECT_EQ(engine.packs->entry_crc.size(), 1u);
    FileImage image;
    ASSERT_EQ(find_in_packs(engine, image, name), 2) << exe;
    EXPECT_EQ(read_pack_entry(engine, image, name), 0);
  }
  // An archive given in place of an executable is refused with a nonzero exit.
  EXPECT_NE(mvpack("append " + dir / "a.mpf" + " " + dir / "a.mpf" + " " + dir / "game3"), 0);
}

}  // namespace
}  // namespace mv
