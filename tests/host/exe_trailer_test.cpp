/*
 * Checks how an executable with data appended behind its ELF image is recognised. The test binary
 * is read once from /proc/self/exe and copied into a temporary file with a tail. The tail is a
 * trailer of signature, data offset and preview size, then optionally a preview, then a pack
 * archive. read_exe_trailer reports the image size and whether the tail is appended, a screen
 * saver or malformed. ReadExeTrailer also puts the engine's packs into appended and release mode,
 * after which build_pack_index and the lookups read the archive from inside the executable.
 */
#include "host/exe_trailer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/le_reader.h"
#include "host/engine.h"
#include "platform/host_file.h"
#include "resource/pack_archive.h"
#include "resource/pack_format.h"
#include "support/test_paths.h"

namespace mv {
namespace {

// Reads the whole file; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The trailer is kExeTrailerSize zero bytes with the signature first, the data offset at byte 4
// and the preview size at byte 8. The offset counts from the image end, so 16 puts the archive
// right behind a 16-byte trailer.
std::vector<uint8_t> trailer(const char sig[4], uint32_t data_offset, uint32_t preview_size) {
  std::vector<uint8_t> t(kExeTrailerSize, 0);
  std::copy(sig, sig + 4, t.begin());
  store_u32(&t[4], data_offset);
  store_u32(&t[8], preview_size);
  return t;
}

std::vector<uint8_t> small_archive() {
  pack::Writer w;
  std::string text(3000, 'x');
  w.add("mvbin\\mvt.mbn", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return w.finish();
}

// The test program itself is the executable image the trailer goes behind.
class ExeTrailerTest : public ::testing::Test {
 protected:
  // The image is loaded once for the suite and shared through a static pointer, then freed when
  // the suite ends.
  static void SetUpTestSuite() { image_ = new std::vector<uint8_t>(read_all("/proc/self/exe")); }
  static void TearDownTestSuite() { delete image_; }
  static std::vector<uint8_t>* image_;
  test::TempDir dir;

  // Keeps the first keep bytes of the image, all of them by default, then appends the tail. A
  // smaller keep gives a truncated executable.
  std::string exe_with(const std::vector<uint8_t>& tail, size_t keep = SIZE_MAX) {
    std::vector<uint8_t> bytes(image_->begin(), image_->begin() + std::min(keep, image_->size()));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::string path = dir / "game.bin";
    write_all(path, bytes);
    return path;
  }
};
std::vector<uint8_t>* ExeTrailerTest::image_ = nullptr;

TEST_F(ExeTrailerTest, ImageSizeOfAPlainExecutableIsItsFileSize) {
  auto file = open_host_file("/proc/self/exe");
  ASSERT_TRUE(file);
  // The untouched test binary has nothing behind its image, so both sizes match and no trailer is
  // found.
  EXPECT_EQ(elf_image_size(*file), image_->size());
  ExeTrailer t = read_exe_trailer(exe_with({}));
  EXPECT_EQ(t.image_size, image_->size());
  EXPECT_FALSE(t.appended);
}

TEST_F(ExeTrailerTest, TrailerTable) {
  auto archive = small_archive();
  auto with_archive = [&](std::vector<uint8_t> t, size_t gap = 0) {
    t.resize(t.size() + gap, 0);
    t.insert(t.end(), archive.begin(), archive.end());
    return t;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    bool appended, screen_saver, malformed;
  };
  // The preview case puts 54 bytes between trailer and archive, so the data offset grows to 70. A
  // wrong signature is simply not a trailer. A right signature is malformed when its offsets point
  // past the file or into the trailer, or when no archive header fits.
  const Case cases[] = {
      {"archive behind the trailer", with_archive(trailer("MVER", 16, 0)), true, false, false},
      {"preview, then the archive", with_archive(trailer("MVER", 16 + 54, 54), 54), true, true, false},
      {"bad signature", with_archive(trailer("MVEX", 16, 0)), false, false, false},
      {"data offset past the end", with_archive(trailer("MVER", 1u << 30, 0)), false, false, true},
      {"data offset inside the trailer", with_archive(trailer("MVER", 4, 0)), false, false, true},
      {"preview past the end", with_archive(trailer("MVER", 16, 1u << 30)), false, false, true},
      {"no room for an archive header", trailer("MVER", 16, 0), false, false, true},
  };
  for (const Case& c : cases) {
    ExeTrailer t = read_exe_trailer(exe_with(c.tail));
    // Whatever the tail holds, the image size stays that of the unmodified binary.
    EXPECT_EQ(t.image_size, image_->size()) << c.what;
    EXPECT_EQ(t.appended, c.appended) << c.what;
    EXPECT_EQ(t.screen_saver, c.screen_saver) << c.what;
    EXPECT_EQ(t.malformed, c.malformed) << c.what;
  }
  // A signature with fewer than 12 bytes behind the image is not a trailer.
  auto t11 = trailer("MVER", 16, 0);
  t11.resize(11);
  EXPECT_FALSE(read_exe_trailer(exe_with(t11)).appended);
}

TEST_F(ExeTrailerTest, NonElfFilesHaveNoImageSize) {
  std::string path = dir / "text.bin";
  write_all(path, std::vector<uint8_t>(100, 'a'));
  EXPECT_EQ(read_exe_trailer(path).image_size, 0u);
  // A truncated executable: its headers point past the end.
  EXPECT_EQ(read_exe_trailer(exe_with({}, image_->size() / 2)).image_size, 0u);
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  Engine engine({&clock, &dialogs, &fs});
  // On a non-ELF file the engine shows one message and stays out of appended mode.
  ReadExeTrailer(engine, path);
  ASSERT_EQ(dialogs.messages().size(), 1u);
  EXPECT_EQ(dialogs.messages()[0], "FS");
  EXPECT_FALSE(engine.packs->appended_mode);
}

TEST_F(ExeTrailerTest, AppendedArchiveIsReadFromTheExecutableAndLooseArchivesAreNot) {
  auto archive = small_archive();
  auto tail = trailer("MVER", 16, 0);
  tail.insert(tail.end(), archive.begin(), archive.end());
  std::string exe = exe_with(tail);

  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  pack::Writer loose;
  loose.add("loose.txt", reinterpret_cast<const uint8_t*>("abc"), 3);
  // A loose archive in the file system shows that appended mode leaves loose archives out of the
  // index.
  fs.add_file("loose.mpf", loose.finish());
  Engine engine({&clock, &dialogs, &fs});
  ExeTrailer t = ReadExeTrailer(engine, exe);
  ASSERT_TRUE(t.appended);
  EXPECT_TRUE(engine.packs->appended_mode);
  EXPECT_TRUE(engine.packs->release_mode);
  // The archive base is the image end plus the data offset of 16.
  EXPECT_EQ(engine.packs->appended_base, image_->size() + 16);

  ASSERT_EQ(build_pack_index(engine), 0);
  EXPECT_EQ(engine.packs->archives.size(), 1u);
  FileImage image;
  EXPECT_EQ(find_in_packs(engine, image, "loose.txt"), 0);
  // The appended entry is found with code 2, the loose file gives 0, and reading returns the 3000
  // bytes without an error dialog.
  ASSERT_EQ(find_in_packs(engine, image, "mvbin\\mvt.mbn"), 2);
  ASSERT_EQ(read_pack_entry(engine, image, "mvbin\\mvt.mbn"), 0);
  EXPECT_EQ(std::string(image.data.begin(), image.data.end()), std::string(3000, 'x'));
  EXPECT_TRUE(dialogs.errors().empty());
}

}  // namespace
}  // namespace mv
