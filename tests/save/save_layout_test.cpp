// The bytes of save files written by real games, read back by a reader written here from the
// format alone (not the engine's): header, table, record order, sizes and payloads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "graphics/screenshot.h"
#include "save/save_state.h"
#include "save_game.h"
#include "script/named_tree.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t u32_at(const Bytes& b, size_t at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Record {
  uint32_t offset = 0, number = 0, stored = 0, unpacked = 0;
  uint8_t kind = 0;
  Bytes stream, payload;
};

// A save file as the format tables describe it.
struct ParsedFile {
  uint32_t count = 0;
  std::vector<uint32_t> table;
  std::vector<Record> records;  // in file order
};

ParsedFile parse(const Bytes& file) {
  ParsedFile p;
  EXPECT_GE(file.size(), 4112u);
  if (file.size() < 4112) return p;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MVSD");
  EXPECT_EQ(u32_at(file, 4), 192u);
  p.count = u32_at(file, 8);
  EXPECT_EQ(u32_at(file, 12), 1024u);
  std::map<uint32_t, uint32_t> by_offset;
  for (uint32_t k = 1; k <= 1024; ++k) {
    p.table.push_back(u32_at(file, 16 + 4 * (k - 1)));
    if (p.table.back()) by_offset[p.table.back()] = k;
  }
  EXPECT_EQ(by_offset.size(), p.count);
  // Records back to back from 4112 to the end of the file.
  size_t at = 4112;
  for (const auto& [offset, k] : by_offset) {
    EXPECT_EQ(offset, at) << "block " << k;
    Record r;
    r.offset = offset;
    r.number = u32_at(file, offset);
    EXPECT_EQ(r.number, k);
    r.kind = file[offset + 4];
    EXPECT_EQ(file[offset + 5], 1);
    EXPECT_EQ(file[offset + 6] | file[offset + 7], 0);
    r.stored = u32_at(file, offset + 8);
    r.unpacked = u32_at(file, offset + 12);
    EXPECT_LE(offset + 16 + size_t(r.stored), file.size());
    r.stream.assign(file.begin() + offset + 16, file.begin() + offset + 16 + r.stored);
    r.payload.resize(r.unpacked);
    uLongf length = r.unpacked;
    EXPECT_EQ(uncompress(r.payload.data(), &length, r.stream.data(), r.stored), Z_OK);
    EXPECT_EQ(length, r.unpacked);
    // The stream is what one-call level-1 compression makes of the payload.
    Bytes again(compressBound(r.unpacked));
    uLongf again_length = again.size();
    EXPECT_EQ(compress2(again.data(), &again_length, r.payload.data(), r.unpacked, 1), Z_OK);
    again.resize(again_length);
    EXPECT_EQ(again, r.stream) << "block " << k;
    at = offset + 16 + r.stored;
    p.records.push_back(std::move(r));
  }
  EXPECT_EQ(at, file.size());
  return p;
}

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_real(Bytes& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put64(b, bits);
}

// "あ" in CP932, then the digits of the element's indices; element (1, 3) also holds "ソ",
// whose second byte is a backslash.
std::string text_element(int i, int j) {
  std::string s = "\x82\xa0" + std::to_string(i) + std::to_string(j);
  if (i == 1 && j == 3) s += "\x83\x5c";
  if (i == 2 && j == 4) s.clear();
  return s;
}

// The game: an integer element, a 2 x 3 real array, a 3 x 5 text array and a 3 x 2 picture
// saved as blocks 1 ... 4 of "golden.sd".
std::string golden_source() {
  std::string s =
      "global int n = 0\n"
      "global real r[2, 3] = 0.0\n"
      "global text t[3, 5] = \"\"\n"
      "SYSTEM_START:\n"
      "    n = -42\n"
      "    set_display_object name = \"pic\", image = \"pic.png\", priority = 5\n";
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      s += "    r[" + std::to_string(i) + ", " + std::to_string(j) + "] = " + std::to_string(i * 10 + j) + ".25\n";
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) {
      std::string e = text_element(i, j);
      std::string hex;
      char h[3];
      for (unsigned char c : e) std::snprintf(h, sizeof h, "%02x", c), hex += h;
      s += "    t[" + std::to_string(i) + ", " + std::to_string(j) + "] = x\"" + hex + "\"\n";
    }
  s += "    save_blocks block = 3, variable = ref(t)\n"
       "    save_blocks block = 1, variable = n\n"
       "    save_blocks block = 4, object = \"pic\"\n"
       "    save_blocks block = 2, variable = ref(r), file = \"GOLDEN\"\n"
       "    end_engine\n";
  return s;
}

void add_picture(MemoryFileSystem& files) {
  DisplayObject picture;
  ASSERT_TRUE(allocate_pixels(picture, 3, 2));
  for (int i = 0; i < 3 * 2 * 4; ++i) picture.pixels[size_t(i)] = uint8_t(i * 10 + 5);
  for (int i = 0; i < 6; ++i) picture.pixels[size_t(i * 4 + 3)] = 255;
  Bytes png;
  ASSERT_TRUE(encode_png(picture, false, png));
  files.add_file("pic.png", png);
}

TEST(SaveLayout, GoldenFileReadByAnIndependentReader) {
  MemoryFileSystem files;
  add_picture(files);
  test::SaveGame game(files, golden_source());
  game.run();
  ASSERT_TRUE(game.errors().empty()) << game.errors()[0];
  const Bytes file = test::file_bytes(files, "save/golden.sd");
  ParsedFile p = parse(file);
  ASSERT_EQ(p.count, 4u);
  ASSERT_EQ(p.records.size(), 4u);
  for (uint32_t k = 5; k <= 1024; ++k) EXPECT_EQ(p.table[k - 1], 0u);
  // A new file holds its blocks in ascending number, whatever order they were made in.
  for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(p.records[k - 1].number, k);

  Bytes integer;
  put32(integer, 1), put32(integer, 0), put32(integer, 8), put64(integer, uint64_t(int64_t(-42)));
  EXPECT_EQ(p.records[0].kind, 0);
  EXPECT_EQ(p.records[0].payload, integer);

  Bytes reals;
  put32(reals, 2), put32(reals, 2), put32(reals, 2), put32(reals, 3), put32(reals, 48);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) put_real(reals, i * 10 + j + 0.25);
  EXPECT_EQ(p.records[1].payload, reals);

  Bytes texts, elements;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) {
      std::string e = text_element(i, j);
      put32(elements, uint32_t(e.size()));
      elements.insert(elements.end(), e.begin(), e.end());
    }
  put32(texts, 3), put32(texts, 2), put32(texts, 3), put32(texts, 5), put32(texts, uint32_t(elements.size()));
  texts.insert(texts.end(), elements.begin(), elements.end());
  EXPECT_EQ(p.records[2].payload, texts);

  // The picture: record size, pixel bytes, a 688-byte record that is zero but for width,
  // height and bit depth, then the pixels as the object holds them.
  const Record& image = p.records[3];
  EXPECT_EQ(image.kind, 1);
  ASSERT_EQ(image.payload.size(), 8u + 688 + 24);
  EXPECT_EQ(u32_at(image.payload, 0), 688u);
  EXPECT_EQ(u32_at(image.payload, 4), 24u);
  for (size_t i = 8; i < 8 + 688; ++i) {
    if (i >= 8 + 600 && i < 8 + 608) continue;
    if (i == 8 + 628) continue;
    ASSERT_EQ(image.payload[i], 0) << "record byte " << i - 8;
  }
  EXPECT_EQ(u32_at(image.payload, 8 + 600), 3u);
  EXPECT_EQ(u32_at(image.payload, 8 + 604), 2u);
  EXPECT_EQ(image.payload[8 + 628], 32);
  NamedNode* node = find_node(game.engine, game.engine.trees.display.get(), "W0/pic", 0);
  ASSERT_NE(display_object_of(node), nullptr);
  EXPECT_EQ(Bytes(image.payload.begin() + 696, image.payload.end()),
            Bytes(display_object_of(node)->pixels.get(), display_object_of(node)->pixels.get() + 24));
}

// Appending keeps every old byte and adds the record at the end; replacing rewrites the file
// with the old records in file order, the replaced one in its place, then the new ones.
TEST(SaveLayout, AppendKeepsTheOldBytesAndReplaceRewritesInFileOrder) {
  MemoryFileSystem files;
  add_picture(files);
  test::SaveGame(files, golden_source()).run();
  const Bytes first = test::file_bytes(files, "save/golden.sd");
  ASSERT_FALSE(first.empty());

  test::SaveGame append(files,
                        "global int m = 7\n"
                        "SYSTEM_START:\n"
                        "    save_blocks block = 9, variable = m, file = \"golden\"\n"
                        "    end_engine\n");
  append.run();
  ASSERT_TRUE(append.errors().empty());
  const Bytes second = test::file_bytes(files, "save/golden.sd");
  ParsedFile p2 = parse(second);
  EXPECT_EQ(p2.count, 5u);
  EXPECT_EQ(p2.table[8], first.size());
  EXPECT_TRUE(std::equal(first.begin() + 4112, first.end(), second.begin() + 4112));

  test::SaveGame replace(files,
                         "global int m = 8\n"
                         "SYSTEM_START:\n"
                         "    save_blocks block = 6, variable = m\n"
                         "    save_blocks block = 2, variable = m, file = \"golden.SD\"\n"
                         "    end_engine\n");
  replace.run();
  ASSERT_TRUE(replace.errors().empty());
  ParsedFile p3 = parse(test::file_bytes(files, "save/golden.sd"));
  ASSERT_EQ(p3.records.size(), 6u);
  EXPECT_EQ(p3.count, 6u);
  const uint32_t order[] = {1, 2, 3, 4, 9, 6};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p3.records[i].number, order[i]);
  // Unchanged records are copied as they were; block 2 now holds the integer 8.
  for (size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(p3.records[i].stream, p2.records[i].stream);
  Bytes eight;
  put32(eight, 1), put32(eight, 0), put32(eight, 8), put64(eight, 8);
  EXPECT_EQ(p3.records[1].payload, eight);
  EXPECT_EQ(p3.records[5].payload, eight);
}

// The engine's reset stream gives the bytes of one-call level-1 compression, and incompressible
// payloads fit (a buffer of 11/10 of the payload did not hold them).
TEST(SaveLayout, ResetDeflateStreamMatchesOneCallCompression) {
  BlockDeflater deflater;
  std::vector<Bytes> payloads = {Bytes(80, 0x90), Bytes(1, 0), Bytes(100000, 7)};
  Bytes noise(70000);
  uint32_t x = 1;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  payloads.push_back(noise);
  Bytes high(80);
  for (size_t i = 0; i < high.size(); ++i) high[i] = uint8_t(0x90 + (i * 37) % 0x70);
  payloads.push_back(high);
  for (const Bytes& payload : payloads) {
    SCOPED_TRACE(payload.size());
    Bytes block;
    bool too_large = true;
    ASSERT_TRUE(deflater.compress(BlockKind::variable, payload.data(), payload.size(), block, too_large));
    EXPECT_FALSE(too_large);
    Bytes expected(compressBound(payload.size()));
    uLongf length = expected.size();
    ASSERT_EQ(compress2(expected.data(), &length, payload.data(), payload.size(), 1), Z_OK);
    expected.resize(length);
    ASSERT_EQ(block.size(), 12 + length);
    EXPECT_EQ(Bytes(block.begin() + 12, block.end()), expected);
    EXPECT_EQ(u32_at(block, 4), length);
    EXPECT_EQ(u32_at(block, 8), payload.size());
  }
}

}  // namespace
}  // namespace mv
