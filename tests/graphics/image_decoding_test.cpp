// Decoders on small files built here, where the fault shows in a few pixels: header sizes and
// offsets, palettes, cut data, GIF frames and their running values, and the name rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "graphics/image_decoding.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }

// A BMP with an information header of the given size, the palette bytes right after it, an
// optional gap of filler bytes, then the pixel rows starting at the offset the file header gives.
Bytes make_bmp(uint32_t info_size, int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& palette,
               uint32_t colours_used, const Bytes& rows, size_t gap = 0) {
  Bytes b = {'B', 'M'};
  const uint32_t offset = uint32_t(14 + info_size + palette.size() + gap);
  put32(b, uint32_t(offset + rows.size()));
  put32(b, 0);
  put32(b, offset);
  if (info_size == 12) {
    put32(b, 12);
    put16(b, uint16_t(w));
    put16(b, uint16_t(h));
    put16(b, 1);
    put16(b, bits);
  } else {
    put32(b, info_size);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours_used);
    put32(b, 0);
    b.resize(14 + info_size, 0);
  }
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), gap, 0xEE);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Decodes from an exact-size heap copy, so a read past the end is caught by the sanitizer build.
uint32_t decode(ContentType type, const Bytes& file, DecodedImage& out) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() + (file.empty() ? 1 : 0)]);
  std::copy(file.begin(), file.end(), copy.get());
  return decode_image(type, copy.get(), file.size(), out);
}

// Pixel (x, y) from the top-left as blue, green, red, alpha.
std::array<int, 4> px(const DecodedImage& img, int x, int y) {
  const uint8_t* p = img.pixels.get() + (size_t(img.height - 1 - y) * img.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}
using Px = std::array<int, 4>;

// Four palette entries (blue, green, red, pad): 0 red, 1 green, 2 blue, 3 white.
const Bytes kPalette4 = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};

TEST(BmpDecoder, PaletteFollowsTheRealHeaderAndRowsStartAtTheFileOffset) {
  // 2 x 2, 8-bit: bottom row indices 0 1, top row 2 3 (rows padded to 4 bytes).
  const Bytes rows = {0, 1, 0, 0, 2, 3, 0, 0};
  for (uint32_t info_size : {40u, 108u, 124u}) {
    for (size_t gap : {size_t(0), size_t(6)}) {
      DecodedImage img;
      ASSERT_EQ(decode(ContentType::bmp, make_bmp(info_size, 2, 2, 8, 0, kPalette4, 4, rows, gap), img), 0u);
      SCOPED_TRACE(testing::Message() << "header " << info_size << " gap " << gap);
      EXPECT_EQ(px(img, 0, 1), (Px{0, 0, 255, 255}));
      EXPECT_EQ(px(img, 1, 1), (Px{0, 255, 0, 255}));
      EXPECT_EQ(px(img, 0, 0), (Px{255, 0, 0, 255}));
      EXPECT_EQ(px(img, 1, 0), (Px{255, 255, 255, 255}));
      EXPECT_EQ(img.has_alpha, 0);
    }
  }
}

TEST(BmpDecoder, Os2CoreHeaderHasThreeBytePaletteEntries) {
  // 9 x 1, 1-bit: pixels 1 0 0 0 0 0 0 0 1 (the ninth in the second byte); row padded to 4.
  const Bytes palette = {0, 0, 0, 255, 255, 255};  // black, white
  DecodedImage img;
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(12, 9, 1, 1, 0, palette, 0, {0x80, 0x80, 0, 0}), img), 0u);
  EXPECT_EQ(img.width, 9);
  EXPECT_EQ(px(img, 0, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(img, 1, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(px(img, 8, 0), (Px{255, 255, 255, 255}));
}

TEST(BmpDecoder, IndexBeyondThePaletteIsOpaqueBlack) {
  // Two palette entries, but index 200 in the data; the 4-bit high nibble too.
  DecodedImage img;
  Bytes two = {10, 20, 30, 0, 40, 50, 60, 0};
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(40, 2, 1, 8, 0, two, 2, {1, 200, 0, 0}), img), 0u);
  EXPECT_EQ(px(img, 0, 0), (Px{40, 50, 60, 255}));
  EXPECT_EQ(px(img, 1, 0), (Px{0, 0, 0, 255}));
}

TEST(BmpDecoder, DepthsTopDownAndCutPixelData) {
  // 32-bit keeps its fourth byte as alpha; 24-bit is opaque.
  DecodedImage a;
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(40, 1, 1, 32, 0, {}, 0, {1, 2, 3, 77}), a), 0u);
  EXPECT_EQ(px(a, 0, 0), (Px{1, 2, 3, 77}));
  EXPECT_EQ(a.has_alpha, 1);

  // Negative height: rows are stored top-down.
  DecodedImage t;
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(40, 1, -2, 24, 0, {}, 0, {1, 1, 1, 0, 9, 9, 9, 0}), t), 0u);
  EXPECT_EQ(t.height, 2);
  EXPECT_EQ(px(t, 0, 0), (Px{1, 1, 1, 255}));
  EXPECT_EQ(px(t, 0, 1), (Px{9, 9, 9, 255}));

  // The file ends inside the second (top) row: missing bytes read as zero.
  DecodedImage c;
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(40, 2, 2, 24, 0, {}, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8}), c), 0u);
  EXPECT_EQ(px(c, 1, 1), (Px{4, 5, 6, 255}));
  EXPECT_EQ(px(c, 0, 0), (Px{7, 8, 0, 255}));
  EXPECT_EQ(px(c, 1, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(a.gif_frames.size(), 0u);
}

TEST(BmpDecoder, RefusesWithTheRightNumber) {
  const Bytes row8 = {0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes file;
    uint32_t error;
  } cases[] = {
      {"RLE8", make_bmp(40, 1, 1, 8, 1, kPalette4, 4, row8), image_error::bmp_compression},
      {"RLE4", make_bmp(40, 1, 1, 4, 2, kPalette4, 4, row8), image_error::bmp_compression},
      {"too wide", make_bmp(40, 8193, 1, 24, 0, {}, 0, row8), image_error::too_large},
      {"height INT_MIN", make_bmp(40, 1, INT32_MIN, 24, 0, {}, 0, row8), image_error::too_large},
      {"zero width", make_bmp(40, 0, 1, 24, 0, {}, 0, row8), image_error::too_large},
      {"header size past the end", [&] { Bytes b = make_bmp(40, 1, 1, 24, 0, {}, 0, row8); b[14] = 200; return b; }(),
       image_error::bad_bmp_offset},
      {"header size 0", [&] { Bytes b = make_bmp(40, 1, 1, 24, 0, {}, 0, row8); b[14] = 0; return b; }(),
       image_error::bad_bmp_offset},
      {"offset 10", [&] { Bytes b = make_bmp(40, 1, 1, 24, 0, {}, 0, row8); b[10] = 10; return b; }(),
       image_error::bad_bmp_offset},
      {"signature BA", [&] { Bytes b = make_bmp(40, 1, 1, 24, 0, {}, 0, row8); b[1] = 'A'; return b; }(),
       image_error::not_bmp},
      {"empty", {}, image_error::not_bmp},
  };
  for (const Case& c : cases) {
    DecodedImage img;
    EXPECT_EQ(decode(ContentType::bmp, c.file, img), c.error) << c.what;
    EXPECT_FALSE(img.pixels) << c.what;
  }
}

// ---- GIF ------------------------------------------------------------------------------------

// Writes GIF files whose image data uses only literal codes with a clear code after every two,
// so the code width stays at 3 bits for a 2-bit minimum code size (colour indices 0 ... 3).
class GifWriter {
 public:
  GifWriter(int w, int h, const Bytes& rgb_palette4 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}) {
    bytes_ = {'G', 'I', 'F', '8', '9', 'a'};
    put16(bytes_, uint16_t(w));
    put16(bytes_, uint16_t(h));
    bytes_.push_back(0x81);  // global table of 4 entries
    bytes_.push_back(0);
    bytes_.push_back(0);
    bytes_.insert(bytes_.end(), rgb_palette4.begin(), rgb_palette4.end());
  }
  GifWriter& control(bool transparent, int delay, int index, int disposal = 0) {
    Bytes b = {'!', 0xF9, 4, uint8_t(disposal << 2 | (transparent ? 1 : 0))};
    put16(b, uint16_t(delay));
    b.push_back(uint8_t(index));
    b.push_back(0);
    return raw(b);
  }
  GifWriter& extension(uint8_t label, const std::vector<Bytes>& sub_blocks) {
    Bytes b = {'!', label};
    for (const Bytes& s : sub_blocks) {
      b.push_back(uint8_t(s.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(0);
    return raw(b);
  }
  GifWriter& loop(int count) {
    Bytes id = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    return extension(0xFF, {id, {1, uint8_t(count), uint8_t(count >> 8)}});
  }
  GifWriter& image(int left, int top, int w, int h, const Bytes& indices, bool interlaced = false,
                   int min_size = 2, Bytes codes = {}) {
    Bytes b = {','};
    put16(b, uint16_t(left));
    put16(b, uint16_t(top));
    put16(b, uint16_t(w));
    put16(b, uint16_t(h));
    b.push_back(interlaced ? 0x40 : 0);
    b.push_back(uint8_t(min_size));
    if (codes.empty()) {
      codes.push_back(4);
      for (size_t i = 0; i < indices.size(); ++i) {
        if (i && i % 2 == 0) codes.push_back(4);
        codes.push_back(indices[i]);
      }
      codes.push_back(5);
    }
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t c : codes) {
      acc |= uint32_t(c) << bits;
      bits += 3;
      while (bits >= 8) {
        packed.push_back(uint8_t(acc));
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits) packed.push_back(uint8_t(acc));
    for (size_t at = 0; at < packed.size(); at += 255) {  // sub-blocks of at most 255 bytes
      size_t n = std::min<size_t>(255, packed.size() - at);
      b.push_back(uint8_t(n));
      b.insert(b.end(), packed.begin() + at, packed.begin() + at + n);
    }
    b.push_back(0);
    return raw(b);
  }
  GifWriter& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes done() {
    Bytes b = bytes_;
    b.push_back(';');
    return b;
  }

 private:
  Bytes bytes_;
};

const Px kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

TEST(GifDecoder, LaterFramesDrawOverEarlierOnesWithTheirRunningValues) {
  Bytes file = GifWriter(4, 2)
                   .loop(3)
                   .control(false, 7, 0)
                   .image(0, 0, 4, 2, {0, 0, 0, 0, 1, 1, 1, 1})
                   .image(1, 0, 2, 1, {2, 3})  // no control block of its own: inherits delay 7
                   .control(true, 9, 3, 2)
                   .image(2, 1, 2, 1, {3, 2})
                   .done();
  DecodedImage img;
  ASSERT_EQ(decode(ContentType::gif, file, img), 0u);
  EXPECT_EQ(img.width, 4);
  EXPECT_EQ(img.frame_count, 3);
  EXPECT_EQ(img.has_alpha, 1);  // the last control block declared transparency
  ASSERT_EQ(img.gif_frames.size(), 3u);
  EXPECT_EQ(img.gif_frames[1]->delay, 7);
  EXPECT_EQ(img.gif_frames[1]->transparent, 0);
  EXPECT_EQ(img.gif_frames[1]->loop_count, 3);
  EXPECT_EQ(img.gif_frames[2]->delay, 9);
  EXPECT_EQ(img.gif_frames[2]->disposal, 2);
  EXPECT_EQ(img.gif_frames[2]->transparent_index, 3);
  EXPECT_EQ(px(img, 1, 0), kRed);  // frame 0 only
  EXPECT_EQ(px(img, 3, 1), kGreen);

  DisplayObject object;
  adopt_decoded_image(object, std::move(img));
  draw_gif_frame(object, 1);
  draw_gif_frame(object, 2);
  auto at = [&](int x, int y) {
    const uint8_t* p = object.pixel_at(x, y);
    return Px{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), kRed);  // outside frames 1 and 2: kept
  EXPECT_EQ(at(1, 0), kBlue);
  EXPECT_EQ(at(2, 0), kWhite);
  EXPECT_EQ(at(2, 1), (Px{255, 255, 255, 0}));  // the transparent index: alpha 0
  EXPECT_EQ(at(3, 1), kBlue);
  draw_gif_frame(object, 3);  // no such frame: nothing happens
  draw_gif_frame(object, -1);
}

TEST(GifDecoder, ExtensionsOfSeveralSubBlocksAreSkippedWhole) {
  Bytes file = GifWriter(2, 1)
                   .extension(0xFE, {{'a', 'b'}, {'c', ',', ';'}})  // comment of two sub-blocks
                   .extension(0xFF, {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, {'<', 'x'}, {'!'}})
                   .extension(0x01, {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'h', 'i'}, {'!'}})
                   .image(0, 0, 2, 1, {1, 2})
                   .done();
  DecodedImage img;
  ASSERT_EQ(decode(ContentType::gif, file, img), 0u);
  EXPECT_EQ(img.frame_count, 1);
  EXPECT_EQ(img.gif_frames[0]->loop_count, 1);  // an application block without a loop sub-block
  EXPECT_EQ(px(img, 0, 0), kGreen);
  EXPECT_EQ(px(img, 1, 0), kBlue);
}

TEST(GifDecoder, InterlacedRowsAndFramesReachingOutsideTheScreen) {
  // Rows in the file: 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9 for a 1 x 10 image; index = row % 4.
  Bytes order = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  Bytes indices;
  for (uint8_t r : order) indices.push_back(r % 4);
  DecodedImage img;
  ASSERT_EQ(decode(ContentType::gif, GifWriter(1, 10).image(0, 0, 1, 10, indices, true).done(), img), 0u);
  const Px colours[4] = {kRed, kGreen, kBlue, kWhite};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(px(img, 0, y), colours[y % 4]) << "row " << y;

  DecodedImage clipped;
  ASSERT_EQ(decode(ContentType::gif, GifWriter(2, 2).image(1, 1, 3, 3, Bytes(9, 3)).done(), clipped), 0u);
  EXPECT_EQ(px(clipped, 1, 1), kWhite);
  EXPECT_EQ(px(clipped, 0, 0), (Px{0, 0, 0, 0}));  // not covered by frame 0: transparent black
}

TEST(GifDecoder, BadCodesAndCutDataEndTheFrameWithIndexZero) {
  // clear, 1, then code 7 while the next free code is 6: the data ends there.
  DecodedImage img;
  ASSERT_EQ(decode(ContentType::gif, GifWriter(4, 1).image(0, 0, 4, 1, {}, false, 2, {4, 1, 7, 2, 5}).done(), img),
            0u);
  EXPECT_EQ(px(img, 0, 0), kGreen);
  EXPECT_EQ(px(img, 1, 0), kRed);
  EXPECT_EQ(px(img, 3, 0), kRed);

  // A minimum code size the dictionary cannot hold: the frame is all index 0.
  DecodedImage big;
  ASSERT_EQ(decode(ContentType::gif, GifWriter(2, 1).image(0, 0, 2, 1, {3, 3}, false, 12).done(), big), 0u);
  EXPECT_EQ(px(big, 1, 0), kRed);
}

TEST(GifDecoder, RefusesWithTheRightNumber) {
  Bytes good = GifWriter(2, 1).image(0, 0, 2, 1, {1, 2}).done();
  Bytes no_trailer(good.begin(), good.end() - 1);
  Bytes unknown = GifWriter(2, 1).extension(0x42, {{1}}).image(0, 0, 2, 1, {1, 2}).done();
  Bytes wide = GifWriter(8193, 1).done();
  Bytes empty_screen = GifWriter(0, 1).done();
  GifWriter many(1, 1);
  for (int i = 0; i < kMaxGifFrames + 1; ++i) many.image(0, 0, 1, 1, {1});
  Bytes too_many = many.done();
  // A frame of 65535 x 65535 indices in a few bytes: refused before anything is allocated.
  Bytes huge_frame = GifWriter(1, 1).image(0, 0, 65535, 65535, {1}).done();
  struct Case {
    const char* what;
    const Bytes& file;
    uint32_t error;
  } cases[] = {{"no trailer", no_trailer, image_error::gif_failed},
               {"unknown extension", unknown, image_error::gif_failed},
               {"too wide", wide, image_error::too_large},
               {"empty screen", empty_screen, image_error::too_large},
               {"more frames than the table holds", too_many, image_error::gif_failed},
               {"frame too big to hold", huge_frame, image_error::out_of_memory}};
  for (const Case& c : cases) {
    DecodedImage img;
    EXPECT_EQ(decode(ContentType::gif, c.file, img), c.error) << c.what;
  }
}

TEST(ImageObject, StillImageReplacesGifFrames) {
  DecodedImage gif;
  ASSERT_EQ(decode(ContentType::gif, GifWriter(2, 1).image(0, 0, 2, 1, {1, 2}).image(0, 0, 1, 1, {0}).done(), gif),
            0u);
  DisplayObject object;
  adopt_decoded_image(object, std::move(gif));
  object.frame_index = 1;
  EXPECT_EQ(object.frame_count, 2);
  EXPECT_EQ(object.gif_frames.size(), 2u);

  DecodedImage bmp;
  ASSERT_EQ(decode(ContentType::bmp, make_bmp(40, 3, 1, 32, 0, {}, 0, Bytes(12, 0x40)), bmp), 0u);
  adopt_decoded_image(object, std::move(bmp));
  EXPECT_TRUE(object.gif_frames.empty());
  EXPECT_EQ(object.frame_count, 1);
  EXPECT_EQ(object.frame_index, 0);
  EXPECT_EQ(object.width, 3);
  EXPECT_EQ(object.has_alpha, 1);
  draw_gif_frame(object, 0);  // no frames any more: nothing happens
}

// ---- PSD, JPEG and cut files ---------------------------------------------------------------

Bytes read_media(const std::string& rel) {
  std::ifstream in(test::testmedia_dir() + "/" + rel, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PsdFiles, AreRefusedWithTheSizeReadOnlyWhereTheHeaderHasIt) {
  Bytes header = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 40, 0, 0, 0, 61, 0, 8};
  uint32_t w = 1, h = 1;
  EXPECT_EQ(refuse_psd(header.data(), header.size(), w, h), image_error::psd_refused);
  EXPECT_EQ(w, 61u);
  EXPECT_EQ(h, 40u);
  for (size_t cut : {0, 10, 17, 20}) {
    Bytes part(header.begin(), header.begin() + cut);
    EXPECT_EQ(refuse_psd(part.data(), part.size(), w, h), image_error::psd_refused);
    EXPECT_EQ(h, cut >= 18 ? 40u : 0u) << cut;
    EXPECT_EQ(w, 0u) << cut;
  }
}

// libjpeg's own RGB output of a file, rows top to bottom.
Bytes libjpeg_rgb(const Bytes& file, int& w, int& h, int& components) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  w = int(cinfo.output_width);
  h = int(cinfo.output_height);
  components = cinfo.output_components;
  Bytes out(size_t(w) * h * components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out[size_t(cinfo.output_scanline) * w * components];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

TEST(JpegDecoder, MatchesTheLibrarysOwnOutputInBgraBottomUp) {
  if (std::string missing = test::testmedia_missing(); !missing.empty()) GTEST_SKIP() << missing;
  for (const char* rel : {"images/jpeg/libjpeg-turbo/testorig.jpg", "images/jpeg/libjpeg-turbo/testimggray.jpg",
                          "images/jpeg/libjpeg-turbo/testimgp.jpg"}) {
    Bytes file = read_media(rel);
    ASSERT_FALSE(file.empty()) << rel;
    int w = 0, h = 0, n = 0;
    Bytes ref = libjpeg_rgb(file, w, h, n);
    DecodedImage img;
    ASSERT_EQ(decode(ContentType::jpeg, file, img), 0u) << rel;
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    EXPECT_EQ(img.has_alpha, 0);
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = &ref[(size_t(y) * w + x) * n];
        Px want = n == 3 ? Px{q[2], q[1], q[0], 255} : Px{q[0], q[0], q[0], 255};
        differ += px(img, x, y) != want;
      }
    EXPECT_EQ(differ, 0) << rel;
  }
}

// Every prefix of a good file decodes or is refused cleanly (run it under the sanitizers).
TEST(CutFiles, EveryPrefixDecodesOrFailsCleanly) {
  if (std::string missing = test::testmedia_missing(); !missing.empty()) GTEST_SKIP() << missing;
  struct Source {
    const char* rel;
    ContentType type;
  } sources[] = {
      {"images/bmp/bmpsuite/g/pal8v5.bmp", ContentType::bmp},
      {"images/bmp/bmpsuite/g/pal8os2.bmp", ContentType::bmp},
      {"images/png/pngsuite/basi3p02.png", ContentType::png},
      {"images/png/pngsuite/basn6a16.png", ContentType::png},
      {"images/jpeg/libjpeg-turbo/testimgp.jpg", ContentType::jpeg},
      {"images/gif/tools/gifsicle-anim-interlaced-60x40.gif", ContentType::gif},
  };
  for (const Source& s : sources) {
    Bytes file = read_media(s.rel);
    ASSERT_FALSE(file.empty()) << s.rel;
    size_t step = std::max<size_t>(1, file.size() / 400);
    for (size_t n = 0; n < file.size(); n += step) {
      Bytes part(file.begin(), file.begin() + n);
      DecodedImage img;
      uint32_t err = decode(s.type, part, img);
      if (err == 0) {
        ASSERT_TRUE(img.pixels) << s.rel << " cut at " << n;
        EXPECT_GE(img.width, 1);
      } else {
        EXPECT_FALSE(img.pixels) << s.rel << " cut at " << n;
      }
    }
  }
}

TEST(ImageNames, NormaliseAndClassify) {
  struct Case {
    const char* in;
    const char* out;
    ContentType type;
  } cases[] = {
      {"BG/Title.PNG", "bg\\title.png", ContentType::png},
      {"./a/../b.BMP", "b.bmp", ContentType::bmp},
      {":W0/x/./Y.jpe", "w0\\x\\y.jpe", ContentType::jpeg},
      {"pic.JPEG", "pic.jpeg", ContentType::jpeg},
      {"pic.psd", "pic.psd", ContentType::none},
      {"anim.gif", "anim.gif", ContentType::gif},
      {"movie.avi", "movie.avi", ContentType::avi},
      {"bg", "bg", ContentType::none},
      // A double-byte character whose second byte is '\' is not a separator and is not lowered.
      {"\x83\x5C" "A.png", "\x83\x5C" "a.png", ContentType::png},
      {"\x82\x60/B.gif", "\x82\x60\\b.gif", ContentType::gif},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_image_name(c.in), c.out) << c.in;
    EXPECT_EQ(image_type_from_name(normalize_image_name(c.in)), c.type) << c.in;
  }
}

}  // namespace
}  // namespace mv
