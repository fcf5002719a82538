// Damaged save files: each check of a load, a row of a table that builds the file here, loads
// it into a target and expects the check's report (or the "Load Error." box) with every
// target as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "graphics/display_tree.h"
#include "graphics/screenshot.h"
#include "save_game.h"
#include "script/named_tree.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends v little-endian, low byte first: 192 becomes C0 00 00 00.
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes in place, also little-endian; they must already exist, so rows use it only
// on built files or payloads.
void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Compresses at level 1 into a buffer sized by compressBound, then trims it to the length
// compress2 reports; a failed call fails the current test through EXPECT_EQ without stopping it.
Bytes deflate1(const Bytes& payload) {
  Bytes out(compressBound(payload.size()));
  uLongf length = out.size();
  EXPECT_EQ(compress2(out.data(), &length, payload.data(), payload.size(), 1), Z_OK);
  out.resize(length);
  return out;
}

// A file of one block written from the format tables: block 1 at 4112.
Bytes one_block_file(uint8_t kind, const Bytes& payload) {
  // Signature, then version 192 at offset 4, entry count 1 at 8, table length 1024 at 12, and the
  // table from 16 whose first entry is 4112; 16 + 1024 x 4 = 4112, so the record starts right
  // after the table.
  Bytes f = {'M', 'V', 'S', 'D'};
  put32(f, 192), put32(f, 1), put32(f, 1024);
  put32(f, 4112);
  // The zero fill leaves the other 1023 table entries zero.
  f.resize(4112, 0);
  const Bytes stream = deflate1(payload);
  // Record header: block number at 4112, four bytes starting with the kind at 4116, stored size at
  // 4120 (kRecord + 8), unpacked size at 4124 (kRecord + 12), then the stream from 4128.
  put32(f, 1);
  f.insert(f.end(), {kind, 1, 0, 0});
  put32(f, uint32_t(stream.size())), put32(f, uint32_t(payload.size()));
  f.insert(f.end(), stream.begin(), stream.end());
  return f;
}

// Payloads by the format tables.
Bytes numbers(uint32_t type, std::vector<uint32_t> dims, uint32_t byte_count, std::vector<uint64_t> values) {
  // Writes type, dimension count, each extent, the byte count exactly as passed, then each value
  // in 8 bytes; the count is not derived from the values, so rows can make them disagree.
  Bytes p;
  put32(p, type), put32(p, uint32_t(dims.size()));
  for (uint32_t d : dims) put32(p, d);
  put32(p, byte_count);
  for (uint64_t v : values) put64(p, v);
  return p;
}
// Type 3 payload: each element is a 4-byte length then its bytes, and the total after the extents
// is their sum plus total_delta; {"abc"} gives 7, and a delta of 1 makes it 8.
Bytes texts(std::vector<uint32_t> dims, std::vector<std::string> elements, int64_t total_delta = 0) {
  Bytes p, data;
  for (const std::string& e : elements) {
    put32(data, uint32_t(e.size()));
    data.insert(data.end(), e.begin(), e.end());
  }
  put32(p, 3), put32(p, uint32_t(dims.size()));
  for (uint32_t d : dims) put32(p, d);
  put32(p, uint32_t(int64_t(data.size()) + total_delta));
  p.insert(p.end(), data.begin(), data.end());
  return p;
}
// record_size and pixel_bytes are written as given, ahead of a 688-byte record with width at 600
// and height at 604, so a row can break any one of them; pixels_present bytes of 0x55 follow
// whatever pixel_bytes claims.
Bytes image(uint32_t record_size, int32_t width, int32_t height, uint32_t pixel_bytes, size_t pixels_present) {
  Bytes p;
  put32(p, record_size), put32(p, pixel_bytes);
  Bytes record(688, 0);
  set32(record, 600, uint32_t(width));
  set32(record, 604, uint32_t(height));
  record[628] = 32;
  p.insert(p.end(), record.begin(), record.end());
  p.resize(p.size() + pixels_present, 0x55);
  return p;
}

// Type 1, no extents, 8 data bytes, value 77: a 20-byte payload for the intact file and for
// good_stored.
const Bytes kGoodInteger = numbers(1, {}, 8, {77});

// Offsets in a one-block file.
constexpr size_t kTable = 16, kRecord = 4112;

// One damaged file per row, built by file() when the row runs; error is the first report expected.
struct Row {
  const char* name;
  std::function<Bytes()> file;
  const char* target;  // the load_block target arguments
  uint32_t error;      // 0: the "Load Error." box
};

// Declared in this order, i, a, s, ts and r are read back as 1000 to 1004 by
// expect_targets_unchanged.
const char kTargets[] =
    "global int i = 5\n"
    "global int a[4] = 3\n"
    "global text s = \"keep\"\n"
    "global text ts[2] = \"keep\"\n"
    "global real r = 1.5\n";

// Checks each global's starting value and that pic still has order key 2, width 2 and first pixel
// 9 from p.png, so one check serves every target a row names.
void expect_targets_unchanged(test::SaveGame& game) {
  EXPECT_EQ(game.integer(1000), 5);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(game.integer(1001, k), 3);
  EXPECT_EQ(game.text(1002), "keep");
  EXPECT_EQ(game.text(1003, 0), "keep");
  EXPECT_EQ(game.text(1003, 1), "keep");
  EXPECT_EQ(game.real(1004), 1.5);
  NamedNode* pic = find_node(game.engine, game.engine.trees.display.get(), "W0/pic", 0);
  ASSERT_NE(display_object_of(pic), nullptr);
  EXPECT_EQ(pic->order_key, 2);
  EXPECT_EQ(display_object_of(pic)->width, 2);
  EXPECT_EQ(display_object_of(pic)->pixels[0], 9);
}

TEST(SaveCorruptFiles, EveryCheckReportsAndLeavesTheTargetAlone) {
  auto good = [] { return one_block_file(0, kGoodInteger); };
  // f comes by value, so each change works on its own copy of the good file.
  auto with = [](std::function<void(Bytes&)> change, Bytes f) {
    change(f);
    return f;
  };
  // Deflate expands at most about 1032 times, so an unpacked size of 1033 times this stream's
  // length is one no stream of that length yields.
  const uint32_t good_stored = uint32_t(deflate1(kGoodInteger).size());
  const std::string long_text(65535, 'x');
  const Row rows[] = {
      // The file's structure.
      {"another signature", [&] { return with([](Bytes& f) { f[0] = 'X'; }, good()); }, "variable = i", 108030},
      {"another version", [&] { return with([](Bytes& f) { set32(f, 4, 193); }, good()); }, "variable = i", 108040},
      {"an empty file", [] { return Bytes(); }, "variable = i", 108030},
      {"a file that ends in its table", [&] { return with([](Bytes& f) { f.resize(2000); }, good()); }, "variable = i", 108030},
      {"another table length", [&] { return with([](Bytes& f) { set32(f, 12, 1000); }, good()); }, "variable = i", 108030},
      {"an offset past the end", [&] { return with([](Bytes& f) { set32(f, kTable, uint32_t(f.size() + 9)); }, good()); },
       "variable = i", 108030},
      {"an offset inside the table", [&] { return with([](Bytes& f) { set32(f, kTable, 4096); }, good()); },
       "variable = i", 108030},
      {"a record header past the end", [&] { return with([](Bytes& f) { set32(f, kTable, uint32_t(f.size() - 8)); }, good()); },
       "variable = i", 108030},
      {"the record of another block", [&] { return with([](Bytes& f) { set32(f, kRecord, 2); }, good()); }, "variable = i", 108030},
      {"a stored size past the end", [&] { return with([](Bytes& f) { set32(f, kRecord + 8, 1000); }, good()); },
       "variable = i", 108030},
      {"an unpacked size deflate cannot give",
       [&] { return with([&](Bytes& f) { set32(f, kRecord + 12, 1033 * good_stored); }, good()); }, "variable = i", 108030},
      {"an unpacked size above the largest payload",
       [&] {
         Bytes f = good();
         const uint32_t stored = 300000;
         // Pads the file so the stored size of 300000 does not reach past its end.
         f.resize(kRecord + 16 + stored, 0);
         set32(f, kRecord + 8, stored);
         // One byte above the largest payload, an 8-byte head, the 688-byte record and 8192 x 8192
         // pixels of 4 bytes: 268,436,153. Since 1033 x 300000 = 309,900,000 lies above it, the
         // deflate ratio alone does not refuse it.
         set32(f, kRecord + 12, 8 + 688 + 8192u * 8192u * 4u + 1u);
         return f;
       },
       "variable = i", 108030},
      {"a damaged stream", [&] { return with([](Bytes& f) { f[kRecord + 18] ^= 0xFF, f[kRecord + 19] ^= 0xFF; }, good()); },
       "variable = i", 0},
      {"a stream shorter than its unpacked size",
       [&] { return with([](Bytes& f) { set32(f, kRecord + 12, uint32_t(kGoodInteger.size() + 1)); }, good()); },
       "variable = i", 0},
      {"a stream longer than its unpacked size",
       [&] { return with([](Bytes& f) { set32(f, kRecord + 12, uint32_t(kGoodInteger.size() - 1)); }, good()); },
       "variable = i", 0},
      // Variable payloads.
      {"a payload shorter than its header", [] { return one_block_file(0, Bytes{1, 0, 0}); }, "variable = i", 0},
      {"type 0", [] { return one_block_file(0, numbers(0, {}, 8, {1})); }, "variable = i", 900000},
      {"type 4", [] { return one_block_file(0, numbers(4, {}, 8, {1})); }, "variable = i", 900000},
      {"a real into an integer", [] { return one_block_file(0, numbers(2, {}, 8, {1})); }, "variable = i", 102120},
      {"nine dimensions", [] { return one_block_file(0, numbers(1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8, {1})); },
       "variable = i", 900000},
      {"more than 40,000,000 data bytes", [] { return one_block_file(0, numbers(1, {}, 40000008, {1})); },
       "variable = i", 108070},
      {"one element with two values", [] { return one_block_file(0, numbers(1, {}, 16, {1, 2})); }, "variable = i", 0},
      {"one element without its value", [] { return one_block_file(0, numbers(1, {}, 8, {})); }, "variable = i", 0},
      {"an array of 4 with 3 values", [] { return one_block_file(0, numbers(1, {4}, 24, {1, 2, 3})); },
       "variable = ref(a)", 0},
      {"an array of 4 with 5 values", [] { return one_block_file(0, numbers(1, {4}, 40, {1, 2, 3, 4, 5})); },
       "variable = ref(a)", 0},
      {"a byte count beyond the values", [] { return one_block_file(0, numbers(1, {4}, 32, {1, 2, 3})); },
       "variable = ref(a)", 0},
      {"another extent", [] { return one_block_file(0, numbers(1, {5}, 40, {1, 2, 3, 4, 5})); }, "variable = ref(a)",
       108090},
      {"another dimension count", [] { return one_block_file(0, numbers(1, {2, 2}, 32, {1, 2, 3, 4})); },
       "variable = ref(a)", 108080},
      {"an array into one element", [] { return one_block_file(0, numbers(1, {4}, 32, {1, 2, 3, 4})); },
       "variable = a[1]", 108080},
      {"a text longer than a text element", [&] { return one_block_file(0, texts({}, {long_text})); }, "variable = s", 0},
      {"a text length past the end", [&] { return one_block_file(0, with([](Bytes& p) { set32(p, 12, 50); }, texts({}, {"abc"}))); },
       "variable = s", 0},
      {"a text total that does not add up", [] { return one_block_file(0, texts({}, {"abc"}, 1)); }, "variable = s", 0},
      {"a text array missing an element", [] { return one_block_file(0, texts({2}, {"abc"})); }, "variable = ref(ts)", 0},
      {"a text array with an element too many", [] { return one_block_file(0, texts({2}, {"a", "b", "c"})); },
       "variable = ref(ts)", 0},
      {"an image block into a variable", [] { return one_block_file(1, image(688, 2, 2, 16, 16)); }, "variable = i",
       108050},
      // Image payloads.
      {"a variable block into an object", [] { return one_block_file(0, kGoodInteger); }, "object = \"pic\"", 108100},
      {"another record size", [] { return one_block_file(1, image(687, 2, 2, 16, 16)); }, "object = \"pic\"", 108110},
      {"width 0", [] { return one_block_file(1, image(688, 0, 2, 0, 0)); }, "object = \"pic\"", 108110},
      {"width 8193", [] { return one_block_file(1, image(688, 8193, 1, 8193 * 4, 8193 * 4)); }, "object = \"pic\"",
       108110},
      {"a negative height", [] { return one_block_file(1, image(688, 2, -2, 16, 16)); }, "object = \"pic\"", 108110},
      {"a pixel count that is not width x 4 x height", [] { return one_block_file(1, image(688, 2, 2, 12, 12)); },
       "object = \"pic\"", 108110},
      // 65536 x 4 x 65536 is 0 in 32 bits.
      {"sides whose product overflows 32 bits", [] { return one_block_file(1, image(688, 65536, 65536, 0, 0)); },
       "object = \"pic\"", 108110},
      {"pixels missing", [] { return one_block_file(1, image(688, 2, 2, 16, 10)); }, "object = \"pic\"", 0},
  };
  // A 2 x 2 picture with every byte 9, saved as p.png and shown as pic in each row, is what
  // expect_targets_unchanged compares.
  DisplayObject picture;
  ASSERT_TRUE(allocate_pixels(picture, 2, 2));
  std::memset(picture.pixels.get(), 9, 16);
  Bytes png;
  ASSERT_TRUE(encode_png(picture, false, png));
  // Each row gets fresh files and a fresh game, so nothing from one row carries into the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryFileSystem files;
    files.add_file("p.png", png);
    // load_block with file = "c" reads this path.
    files.add_file("save/c.sd", row.file());
    test::SaveGame game(files, std::string(kTargets) +
                                   "SYSTEM_START:\n"
                                   "    set_display_object name = \"pic\", image = \"p.png\", priority = 2\n"
                                   "    load_block file = \"c\", block = 1, " + row.target + "\n"
                                   "    end_engine\n");
    game.run();
    // Rows with a report expect it first and no dialog; the others expect no report and exactly
    // one "Load Error." box. Either way nothing loaded may land in a target.
    if (row.error) {
      ASSERT_FALSE(game.errors().empty());
      EXPECT_EQ(game.errors()[0], row.error);
      EXPECT_TRUE(game.dialogs.messages().empty());
    } else {
      EXPECT_TRUE(game.errors().empty()) << game.errors()[0];
      ASSERT_EQ(game.dialogs.messages().size(), 1u);
      EXPECT_EQ(game.dialogs.messages()[0], "Load Error.");
    }
    expect_targets_unchanged(game);
  }
}

// A damaged file is never extended or rewritten: the save reports it and leaves every byte.
TEST(SaveCorruptFiles, SavingIntoADamagedFileLeavesItAlone) {
  auto good = [] { return one_block_file(0, kGoodInteger); };
  // Damages applied to the good file; "two entries" points table entry 2 at 4112 too and raises
  // the count to 2, and "an offset inside the table" points entry 1 at 16.
  const std::pair<const char*, std::function<void(Bytes&)>> damages[] = {
      {"a count that does not match the table", [](Bytes& f) { set32(f, 8, 2); }},
      {"a record past the end", [](Bytes& f) { set32(f, kRecord + 8, 5000); }},
      {"a record of another block", [](Bytes& f) { set32(f, kRecord, 3); }},
      {"two entries for one record", [](Bytes& f) { set32(f, kTable + 4, 4112), set32(f, 8, 2); }},
      {"an offset inside the table", [](Bytes& f) { set32(f, kTable, 16); }},
      {"a short file", [](Bytes& f) { f.resize(4000); }},
      {"another signature", [](Bytes& f) { f[1] = 'X'; }},
  };
  for (const auto& [name, damage] : damages) {
    // Block 1 is already in the file, so saving it rewrites; block 2 is not, so saving it appends;
    // both paths must refuse.
    for (const char* block : {"1", "2"}) {  // rewrite, append
      SCOPED_TRACE(std::string(name) + ", block " + block);
      MemoryFileSystem files;
      Bytes f = good();
      damage(f);
      files.add_file("save/c.sd", f);
      test::SaveGame game(files, std::string("global int i = 1\nSYSTEM_START:\n    save_blocks block = ") + block +
                                     ", variable = i, file = \"c\"\n    end_engine\n");
      game.run();
      ASSERT_FALSE(game.errors().empty());
      EXPECT_EQ(game.errors()[0], 108030u);
      // The file must equal the damaged bytes exactly, so any write, extension or truncation
      // shows.
      EXPECT_EQ(test::file_bytes(files, "save/c.sd"), f);
    }
  }
}

}  // namespace
}  // namespace mv
