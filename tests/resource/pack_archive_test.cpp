/*
 * Tests the packed archive format and the engine's archive reader. The areas covered are the index
 * records written by make_archive, discovery of archives in the game folder and its pac subfolder,
 * registration limits and versions, duplicate and CRC-sharing names, malformed indexes, and repair
 * of damaged entry data from the parity record that follows each entry. The PackArchiveTest
 * fixture builds an Engine on a memory file system and collects failures as numbers in
 * engine.error_report. Its load helper mirrors the resource reader: find_in_packs returns 2 when
 * the name is in an archive, and only then does read_pack_entry run, returning 0 on success.
 * PackRepairTest builds a one-entry archive, corrupts chosen bytes and reads it back.
 */
#include "resource/pack_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/crc32.h"
#include "host/engine.h"
#include "resource/pack_format.h"
#include "resource/pack_test_util.h"
#include "script/errors.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using test::make_archive;
using test::random_bytes;
using test::records_of;
using test::text_bytes;

class PackArchiveTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  // Declared after clock, dialogs and fs, whose addresses it takes, so they are already built.
  Engine engine{{&clock, &dialogs, &fs}};

  // Searches every collected number, so one error can be checked whatever else was reported before
  // it.
  bool reported(uint32_t number) const {
    for (uint32_t n : engine.error_report->numbers)
      if (n == number) return true;
    return false;
  }
  // The whole lookup-and-read path as the resource reader runs it.
  int load(std::string_view name, FileImage& image) {
    int found = find_in_packs(engine, image, name);
    // 0 (not found) or a negative failure is passed on without reading.
    if (found != 2) return found;
    return read_pack_entry(engine, image, name);
  }
  std::vector<uint8_t> load_ok(std::string_view name) {
    FileImage image;
    EXPECT_EQ(load(name, image), 0) << name;
    // On success image.size must agree with the length of the data returned.
    EXPECT_EQ(size_t(image.size), image.data.size());
    return image.data;
  }
};

// Each of the 256 byte values maps to a distinct length and back again, so the table is a
// permutation of 0..255.
TEST(PackFormatTest, NameLengthTableIsAPermutationAndRoundTrips) {
  std::vector<bool> seen(256, false);
  for (int b = 0; b < 256; ++b) {
    uint8_t len = pack::name_length_from_byte(uint8_t(b));
    EXPECT_FALSE(seen[len]);
    seen[len] = true;
    EXPECT_EQ(pack::name_length_to_byte(len), b);
  }
}

TEST(PackFormatTest, IndexRecordsDescribeTheWrittenEntries) {
  auto img = random_bytes(3000, 1);
  auto txt = text_bytes(5000);
  auto archive = make_archive({{"CG/Title.PNG", img}, {"mvbin/mvt.mbn", txt}, {"empty.wav", {}}});
  auto recs = records_of(archive);
  ASSERT_EQ(recs.size(), 3u);
  // Names are stored lower-cased with backslashes, and name_crc is the CRC-32 of that stored form.
  EXPECT_EQ(recs[0].name, "cg\\title.png");
  EXPECT_EQ(recs[0].name_crc, crc32("cg\\title.png"));
  EXPECT_EQ(recs[0].content_type, uint8_t(ContentType::png));
  EXPECT_EQ(recs[0].compression, pack::kStored);  // random bytes do not shrink
  EXPECT_EQ(recs[0].stored_size, 3000u);
  EXPECT_EQ(recs[1].compression, pack::kDeflated);
  EXPECT_LT(recs[1].stored_size, 5000u);
  EXPECT_EQ(recs[1].unpacked_size, 5000u);
  EXPECT_EQ(recs[2].content_type, uint8_t(ContentType::wav));
  EXPECT_EQ(recs[2].stored_size, 0u);
  // Entry data follows the index back to back, each followed by its parity record.
  EXPECT_EQ(recs[1].data_position, recs[0].data_position + 3000 + pack::parity_record_size(3000));
  // The stored checksum covers exactly the entry's stored bytes.
  EXPECT_EQ(pack::entry_checksum(archive.data() + recs[0].data_position, 3000), recs[0].checksum);
}

TEST(PackFormatTest, ContentTypesFromExtensions) {
  const std::pair<const char*, ContentType> cases[] = {
      {"a.BMP", ContentType::bmp}, {"a.png", ContentType::png},  {"a.jpe", ContentType::jpeg},
      {"a.JPEG", ContentType::jpeg}, {"a.gif", ContentType::gif}, {"a.psd", ContentType::psd},
      {"a.wav", ContentType::wav}, {"a.ogg", ContentType::ogg},  {"a.avi", ContentType::avi},
      {"a.mbn", ContentType::none}, {"png", ContentType::none}};
  for (auto& [name, type] : cases) EXPECT_EQ(pack::content_type_for_name(name), type) << name;
}

TEST_F(PackArchiveTest, FindsArchivesInTheGameFolderAndPacOnly) {
  fs.add_file("a.mpf", make_archive({{"one.txt", text_bytes(100)}}));
  fs.add_file("pac/b.MPF", make_archive({{"two.png", random_bytes(2000, 2)}}));
  fs.add_file("pac/pac/c.mpf", make_archive({{"three.txt", text_bytes(10)}}));
  fs.add_file("other/d.mpf", make_archive({{"four.txt", text_bytes(10)}}));
  fs.add_file("notes.txt", "not an archive");
  ASSERT_EQ(build_pack_index(engine), 0);
  // Only the game folder and its pac folder are searched, so pac/pac and other are skipped.
  // Archive names are recorded lower-cased with a ".\\" prefix: "pac/b.MPF" becomes ".\pac\b.mpf".
  EXPECT_EQ(engine.packs->archives, (std::vector<std::string>{".\\a.mpf", ".\\pac\\b.mpf"}));
  EXPECT_EQ(load_ok("one.txt"), text_bytes(100));
  FileImage image;
  ASSERT_EQ(load("two.png", image), 0);
  EXPECT_EQ(image.data, random_bytes(2000, 2));
  EXPECT_EQ(image.source_kind, SourceKind::pack_entry);
  EXPECT_EQ(image.content_type, ContentType::png);
  // archive_number is the index in the archives list, 1 for the second archive.
  EXPECT_EQ(image.archive_number, 1);
  FileImage missing;
  // Entries in unsearched folders give 0, not found, and no error.
  EXPECT_EQ(find_in_packs(engine, missing, "three.txt"), 0);
  EXPECT_EQ(find_in_packs(engine, missing, "four.txt"), 0);
  EXPECT_FALSE(engine.packs->release_mode);
  EXPECT_TRUE(engine.error_report->numbers.empty());
}

TEST_F(PackArchiveTest, ConfigurationFileInAnArchiveSetsReleaseMode) {
  fs.add_file("data.mpf", make_archive({{"MVBIN\\mvcfg.mbn", text_bytes(50)}}));
  ASSERT_EQ(build_pack_index(engine), 0);
  // An entry named mvbin\mvcfg.mbn, in whatever case, turns release_mode on.
  EXPECT_TRUE(engine.packs->release_mode);
}

TEST_F(PackArchiveTest, RegistrationLimitsAndVersions) {
  // Wrong signature: ignored and no slot taken.
  auto junk = test::header_only(289, 5);
  // header_only takes a version and an entry count. Changing byte 3 breaks the signature, so the
  // file is skipped with 0 and takes no slot.
  junk[3] = 'X';
  fs.add_file("junk.mpf", junk);
  EXPECT_EQ(register_pack_archive(engine, "junk.mpf"), 0);
  // A three-byte file, too short for a header, is skipped the same way.
  fs.add_file("short.mpf", "MPF");
  EXPECT_EQ(register_pack_archive(engine, "short.mpf"), 0);
  EXPECT_TRUE(engine.packs->archives.empty());

  // Version 233 is refused with -1 and error 104120, while 234 and 289 are accepted.
  const std::pair<uint32_t, int> versions[] = {{233, -1}, {234, 0}, {289, 0}};
  for (auto& [version, result] : versions) {
    std::string name = "v" + std::to_string(version) + ".mpf";
    fs.add_file(name, test::header_only(version, 0));
    EXPECT_EQ(register_pack_archive(engine, name), result) << version;
  }
  EXPECT_TRUE(reported(104120));
  // A file that does not exist gives -2 and error 901040.
  EXPECT_EQ(register_pack_archive(engine, "absent.mpf"), -2);
  EXPECT_TRUE(reported(901040));
}

TEST_F(PackArchiveTest, TheHundredAndFirstArchiveIsRefusedBeforeAnythingIsStored) {
  fs.add_file("x.mpf", test::header_only(289, 1));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(register_pack_archive(engine, "x.mpf"), 0);
  EXPECT_FALSE(reported(104130));
  // The 101st archive fails with -1 and error 104130, and neither the list nor the entry total
  // grows.
  EXPECT_EQ(register_pack_archive(engine, "x.mpf"), -1);
  EXPECT_TRUE(reported(104130));
  EXPECT_EQ(engine.packs->archives.size(), 100u);
  EXPECT_EQ(engine.packs->registered_entries, 100u);
}

TEST_F(PackArchiveTest, EntryTotalLimit) {
  // 99999 + 1 = 100000 entries are allowed; one more fails with 104140 and the total stays at
  // 100000.
  fs.add_file("big.mpf", test::header_only(289, 99999));
  fs.add_file("one.mpf", test::header_only(289, 1));
  EXPECT_EQ(register_pack_archive(engine, "big.mpf"), 0);
  EXPECT_EQ(register_pack_archive(engine, "one.mpf"), 0);  // exactly 100000
  EXPECT_EQ(register_pack_archive(engine, "one.mpf"), -1);
  EXPECT_TRUE(reported(104140));
  EXPECT_EQ(engine.packs->registered_entries, 100000u);
}

TEST_F(PackArchiveTest, DuplicateNamesAreRefusedAcrossAndWithinArchives) {
  fs.add_file("a.mpf", make_archive({{"same.txt", text_bytes(10)}}));
  fs.add_file("pac/b.mpf", make_archive({{"SAME.txt", text_bytes(20)}}));
  // Names that differ only in case collide across archives: the build fails with -1 and 104150,
  // and entry_crc is left empty, not half filled.
  EXPECT_EQ(build_pack_index(engine), -1);
  EXPECT_TRUE(reported(104150));
  EXPECT_TRUE(engine.packs->entry_crc.empty());

  // Within one archive: rename the second entry to the first one's name.
  MemoryFileSystem fs2;
  Engine engine2({&clock, &dialogs, &fs2});
  auto archive = make_archive({{"aaa.txt", text_bytes(10)}, {"bbb.txt", text_bytes(10)}});
  auto recs = records_of(archive);
  // The second record gets the first record's name CRC and encoded name, written after its length
  // byte, giving two equal names in one archive.
  store_u32(&archive[recs[1].offset], recs[0].name_crc);
  std::string enc = pack::encode_name("aaa.txt");
  std::copy(enc.begin(), enc.end(), archive.begin() + recs[1].name_position() + 1);
  fs2.add_file("c.mpf", archive);
  EXPECT_EQ(build_pack_index(engine2), -1);
}

TEST_F(PackArchiveTest, NamesSharingACrcAreEachFoundByName) {
  const std::string first = "plumless", second = "buckeroo";
  // The two names share a CRC-32, which the assert confirms. Each must still return its own data,
  // so a lookup cannot stop at the CRC alone.
  ASSERT_EQ(crc32(first), crc32(second));
  fs.add_file("a.mpf", make_archive({{first, text_bytes(30)}}));
  fs.add_file("pac/b.mpf", make_archive({{second, random_bytes(40, 3)}}));
  ASSERT_EQ(build_pack_index(engine), 0);
  EXPECT_EQ(load_ok(first), text_bytes(30));
  EXPECT_EQ(load_ok(second), random_bytes(40, 3));
}

TEST_F(PackArchiveTest, MalformedIndexesAreRefusedAtStartUp) {
  auto good = make_archive({{"a.txt", text_bytes(10)}, {"b.txt", text_bytes(10)}});
  struct Case {
    const char* what;
    uint32_t offset, value;
  };
  // Going by the case descriptions, offset 12 holds the index size and offset 8 the entry count.
  const Case cases[] = {
      {"index larger than the file", 12, 1u << 30},
      {"index too small for its records", 12, 30},
      {"entry count beyond the index", 8, 1000},
  };
  for (const Case& c : cases) {
    MemoryFileSystem f;
    HeadlessDialogs d(false);
    Engine e({&clock, &d, &f});
    auto bad = good;
    store_u32(&bad[c.offset], c.value);
    f.add_file("x.mpf", bad);
    EXPECT_EQ(build_pack_index(e), -1) << c.what;
    // Each malformed index must fail the whole build and report at least one error.
    ASSERT_FALSE(e.error_report->numbers.empty()) << c.what;
  }
}

TEST_F(PackArchiveTest, ReadingAnArchiveThatVanishedReportsIt) {
  fs.add_file("a.mpf", make_archive({{"a.txt", text_bytes(10)}}));
  ASSERT_EQ(build_pack_index(engine), 0);
  fs.remove_file("a.mpf");
  FileImage image;
  // An archive removed after indexing makes the lookup return -2 rather than a stale hit.
  EXPECT_EQ(find_in_packs(engine, image, "a.txt"), -2);
  EXPECT_EQ(image.archive_number, 0);
}

// Damage and repair of stored and deflated entries.
class PackRepairTest : public PackArchiveTest {
 protected:
  std::vector<uint8_t> archive;
  pack::Record rec;
  // Level 0 stores the data and level 6 deflates it, as the repair tests check through
  // rec.compression.
  void make(std::vector<uint8_t> bytes, int level) {
    archive = make_archive({{"e.bin", bytes}}, level);
    rec = records_of(archive)[0];
  }
  int load_damaged(std::vector<uint8_t>& out) {
    fs.add_file("x.mpf", archive);
    // 99 marks a failed index build and cannot be mistaken for a load result.
    if (build_pack_index(engine) != 0) return 99;
    FileImage image;
    int r = load("e.bin", image);
    out = image.data;
    return r;
  }
};

TEST_F(PackRepairTest, OneFlippedByteInAStoredEntryIsRepaired) {
  auto bytes = random_bytes(5000, 4);
  for (uint32_t at : {0u, 1023u, 2500u, 4999u}) {  // first, block edge, middle, last (short block)
    make(bytes, 0);
    // 5000 bytes are four 1024-byte blocks and a 904-byte fifth one, and 4999 falls in that short
    // block.
    archive[rec.data_position + at] ^= 0x5A;
    std::vector<uint8_t> out;
    EXPECT_EQ(load_damaged(out), 0) << at;
    EXPECT_EQ(out, bytes) << at;
  }
  // Each repair is silent: no error is recorded for any of the four positions.
  EXPECT_TRUE(engine.error_report->numbers.empty());
}

TEST_F(PackRepairTest, DamageInTwoBlocksIsReportedNotReturned) {
  auto bytes = random_bytes(5000, 5);
  // 10 and 1034 land in blocks 0 and 1, and 10 and 3000 land in blocks 0 and 2, so each pair
  // damages two blocks.
  const std::pair<uint32_t, uint32_t> hits[] = {{10, 1024 + 10}, {10, 3000}};
  for (auto [a, b] : hits) {
    make(bytes, 0);
    archive[rec.data_position + a] ^= 1;
    archive[rec.data_position + b] ^= 1;
    std::vector<uint8_t> out;
    EXPECT_EQ(load_damaged(out), -2);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(reported(104100));
  }
}

TEST_F(PackRepairTest, DeflatedEntriesAreRepairedOrReported) {
  // Sixteen letters at random: deflates to about half, so the stream spans many blocks.
  auto bytes = random_bytes(40000, 10);
  // b % 16 keeps values 0..15, which become the letters 'a' to 'p'.
  for (auto& b : bytes) b = uint8_t('a' + b % 16);
  make(bytes, 6);
  ASSERT_EQ(rec.compression, pack::kDeflated);
  ASSERT_GT(rec.stored_size, 4096u);
  // A byte in the middle of the compressed stream is repaired before inflating, so the unpacked
  // result matches exactly.
  archive[rec.data_position + rec.stored_size / 2] ^= 0xFF;
  std::vector<uint8_t> out;
  EXPECT_EQ(load_damaged(out), 0);
  EXPECT_EQ(out, bytes);

  make(bytes, 6);
  archive[rec.data_position + 100] ^= 0xFF;
  // Offsets 100 and 2148 fall in two different blocks of the stored stream, so this damage is
  // reported rather than repaired.
  archive[rec.data_position + 2048 + 100] ^= 0xFF;
  EXPECT_EQ(load_damaged(out), -2);
  EXPECT_TRUE(reported(104100));
}

TEST_F(PackRepairTest, ParityRecordsThatDisagreeWithTheEntryAreNotTrusted) {
  auto bytes = random_bytes(3000, 6);
  for (uint32_t field : {0u, 4u}) {  // parity length, block count
    make(bytes, 0);
    uint32_t parity = rec.data_position + rec.stored_size;
    // 0xFFFFFFF0 goes into the parity length (field 0) or the block count (field 4) of the record
    // that starts right after the data. With one data byte also flipped, the read must fail with
    // -2 rather than repair from that record.
    store_u32(&archive[parity + field], 0xFFFFFFF0u);
    archive[rec.data_position + 7] ^= 1;
    std::vector<uint8_t> out;
    EXPECT_EQ(load_damaged(out), -2) << field;
  }
}

TEST_F(PackRepairTest, SizesThatDisagreeAreDamage) {
  struct Case {
    const char* what;
    int level;
    uint32_t field;  // offset inside the detail fields
    uint32_t value;
  };
  // Detail fields: compression @0, unpacked @1, stored @5, position @9.
  const Case cases[] = {
      {"stored entry whose sizes disagree", 0, 1, 2999},
      {"stored size past the end of the file", 0, 5, 1u << 30},
      {"data position past the end", 0, 9, 1u << 30},
      {"deflated entry declaring more than it unpacks to", 6, 1, 20001},
      {"deflated entry declaring less than it unpacks to", 6, 1, 19999},
      {"impossible ratio", 6, 1, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    make(c.level ? text_bytes(20000) : random_bytes(3000, 7), c.level);
    // Each value contradicts the entry: 2999 against 3000 stored bytes, 20001 or 19999 against
    // 20000 unpacked, or positions and sizes past the end of the file.
    store_u32(&archive[rec.detail_position() + c.field], c.value);
    MemoryFileSystem f;
    HeadlessDialogs d(false);
    Engine e({&clock, &d, &f});
    f.add_file("x.mpf", archive);
    // Indexing still succeeds; the mismatch only shows when the entry is read, which must fail,
    // leave data empty and report an error.
    ASSERT_EQ(build_pack_index(e), 0);
    FileImage image;
    ASSERT_EQ(find_in_packs(e, image, "e.bin"), 2);
    EXPECT_LT(read_pack_entry(e, image, "e.bin"), 0) << c.what;
    EXPECT_TRUE(image.data.empty()) << c.what;
    EXPECT_FALSE(e.error_report->numbers.empty()) << c.what;
  }
}

// Hostile archives: every truncation of a small archive and random byte flips load or fail
// cleanly (run under the sanitizer build).
TEST_F(PackArchiveTest, TruncatedAndFlippedArchivesNeverCrash) {
  auto archive = make_archive({{"a.txt", text_bytes(3000)}, {"b.bin", random_bytes(1500, 8)}, {"c", {}}});
  auto try_archive = [&](const std::vector<uint8_t>& bytes) {
    MemoryFileSystem f;
    HeadlessDialogs d(false);
    Engine e({&clock, &d, &f});
    f.add_file("x.mpf", bytes);
    // An archive refused at start-up is an accepted outcome; only accepted ones go on to the load
    // checks.
    if (build_pack_index(e) != 0) return;
    for (const char* name : {"a.txt", "b.bin", "c"}) {
      FileImage image;
      if (find_in_packs(e, image, name) != 2) continue;
      if (read_pack_entry(e, image, name) == 0) {
        EXPECT_EQ(size_t(image.size), image.data.size());
      } else {
        EXPECT_TRUE(image.data.empty());
      }
    }
  };
  // Every prefix length from 0 up to one byte short of the whole archive.
  for (size_t cut = 0; cut < archive.size(); ++cut) {
    try_archive(std::vector<uint8_t>(archive.begin(), archive.begin() + cut));
  }
  std::mt19937 rng(9);
  for (int i = 0; i < 3000; ++i) {
    auto bad = archive;
    // 1 to 4 bytes per copy are each XORed with a value from 1 to 255, so every chosen byte
    // changes.
    for (int k = 0; k < 1 + int(rng() % 4); ++k) bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
    try_archive(bad);
  }
}

TEST(PackOnDiskTest, FolderNamesCompareCaseInsensitively) {
  test::TempDir dir;
  // PAC is taken as the pac folder whatever its case, while the nested PAC/pac is not searched.
  std::filesystem::create_directories(dir / "PAC/pac");
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write(dir / "PAC/Data.MPF", make_archive({{"x.txt", text_bytes(64)}}));
  write(dir / "PAC/pac/deep.mpf", make_archive({{"y.txt", text_bytes(64)}}));
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  DiskFileSystem fs(dir.path());
  Engine engine({&clock, &dialogs, &fs});
  ASSERT_EQ(build_pack_index(engine), 0);
  ASSERT_EQ(engine.packs->archives.size(), 1u);
  EXPECT_EQ(engine.packs->archives[0], ".\\pac\\data.mpf");
  FileImage image;
  ASSERT_EQ(find_in_packs(engine, image, "x.txt"), 2);
  ASSERT_EQ(read_pack_entry(engine, image, "x.txt"), 0);
  EXPECT_EQ(image.data, text_bytes(64));
}

}  // namespace
}  // namespace mv
