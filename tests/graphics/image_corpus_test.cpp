// Every image of the shared media corpus through the decoders: size, alpha flag, frame count
// or error number as the manifest and the loader's rules give them, and the pixels of the
// lossless files against Pillow's reading of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"
#include "support/test_paths.h"

namespace mv {
namespace {

struct Expectation {
  uint32_t error = 0;  // 0: the file decodes
  int32_t width = 0, height = 0;
  int32_t frames = 1;
  int has_alpha = -1;  // -1: not checked
  int loop = -1;       // GIF loop count of frame 0; -1: not checked
};

struct CorpusCase {
  std::string path;  // relative to the corpus folder
  std::string kind;
  std::string notes;
  Expectation expect;
  bool have_expectation = false;
  int oracle_index = -1;
};

std::string note(const std::string& notes, const std::string& key) {
  size_t at = 0;
  while ((at = notes.find(key, at)) != std::string::npos) {
    if (at == 0 || notes[at - 1] == ' ' || notes[at - 1] == ';') {
      size_t end = notes.find(';', at);
      return notes.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    at += key.size();
  }
  return {};
}

bool has_note(const std::string& notes, const std::string& key) { return notes.find(key) != std::string::npos; }

// Where the decoders' rules give something the manifest does not state (or something other
// than Pillow's opinion), with the reason.
const std::map<std::string, Expectation>& overrides() {
  static const std::map<std::string, Expectation> table = {
      // BMP files too short for the fields the manifest shows.
      {"broken/bmp/header-only-14-bytes.bmp", {100080}},  // no information header
      {"broken/bmp/zero-length.bmp", {100070}},
      // PNG: cut or damaged data, no IDAT.
      {"broken/png/zero-length.png", {100200}},
      {"broken/png/signature-only.png", {100200}},
      {"broken/png/truncated-after-ihdr-basn2c08.png", {100200}},
      {"broken/png/truncated-half-basn6a08.png", {100200}},
      {"broken/png/truncated-mid-idat-interlaced-basi6a08.png", {100200}},
      {"broken/png/idat-deflate-garbage-crc-ok-basn0g08.png", {100200}},
      {"images/png/small/png-truncated.png", {100200}},  // cut inside the IDAT checksum
      // JPEG.
      {"broken/jpeg/zero-length.jpg", {100210}},
      {"broken/jpeg/soi-only.jpg", {100210}},
      {"broken/jpeg/truncated-before-sos.jpg", {100210}},
      {"broken/jpeg/sof-height-0.jpg", {100210}},
      // GIF: screens of zero pixels; files whose walk meets a zero or unknown byte.
      {"images/gif/pygif-suite/zero-size.gif", {100091}},
      {"images/gif/pygif-suite/zero-width.gif", {100091}},
      {"images/gif/pygif-suite/zero-height.gif", {100091}},
      {"images/gif/pygif-suite/max-size.gif", {100091}},
      {"images/gif/small/gif.gif", {0, 1, 1, 0, 0}},             // no image: no frames
      {"images/gif/pygif-suite/no-data.gif", {0, 1, 1, 0, 0}},  // likewise
      {"images/gif/pygif-suite/image-zero-size.gif", {100215}},
      {"images/gif/pygif-suite/image-zero-height.gif", {100215}},
      {"images/gif/pygif-suite/image-zero-width.gif", {100215}},
      {"broken/gif/zero-length.gif", {100215}},
      // The loop sub-block counts whatever the application identifier (here ANIMEXTS1.0).
      {"images/gif/pygif-suite/loop-animexts.gif", {0, 1, 1, 1, 0, 0}},
  };
  return table;
}

int64_t note_int(const std::string& notes, const std::string& key, int64_t fallback = INT64_MIN) {
  std::string v = note(notes, key);
  return v.empty() ? fallback : std::stoll(v);
}

// BMP outcomes follow from the header fields the manifest lists: signature, pixel offset,
// compression of 4- and 8-bit files, the offset against the file size, and the size limits.
Expectation derive_bmp(const CorpusCase& c, bool& known) {
  Expectation e;
  if (note(c.notes, "sig=") != "BM") return Expectation{image_error::not_bmp};
  int64_t offset = note_int(c.notes, "offbits="), bpp = note_int(c.notes, "bpp="), comp = note_int(c.notes, "comp=");
  int64_t w = note_int(c.notes, "hdrw="), h = note_int(c.notes, "hdrh="), bytes = note_int(c.notes, "bytes=");
  if (offset == INT64_MIN || bpp == INT64_MIN || w == INT64_MIN || h == INT64_MIN) {
    known = false;
    return e;
  }
  if (offset < 11) return Expectation{image_error::bad_bmp_offset};
  if ((bpp == 4 || bpp == 8) && comp != 0) return Expectation{image_error::bmp_compression};
  if (offset > bytes) return Expectation{image_error::bad_bmp_offset};
  if (h < 0) h = -h;
  if (w < 1 || h < 1 || w > kMaxObjectSide || h > kMaxObjectSide) return Expectation{image_error::too_large};
  return Expectation{0, int32_t(w), int32_t(h), 1, bpp == 32};
}

Expectation derive(const CorpusCase& c, bool& known) {
  known = true;
  auto it = overrides().find(c.path);
  if (it != overrides().end()) return it->second;
  if (c.kind == "bmp") return derive_bmp(c, known);
  Expectation e;
  if (c.kind == "psd") return Expectation{image_error::psd_refused};
  // PngSuite's x files are corrupt on purpose: bad signature, CRC, colour type, depth or data.
  if (c.path.find("pngsuite/x") != std::string::npos) return Expectation{image_error::png_failed};
  if (c.kind == "png" || c.kind == "jpeg") {
    int64_t w = note_int(c.notes, "hdrw=", 1), h = note_int(c.notes, "hdrh=", 1);
    if (w > kMaxObjectSide || h > kMaxObjectSide) return Expectation{image_error::too_large};
    // An 8-bit libjpeg refuses 12-bit samples and cannot turn CMYK into RGB.
    if (c.kind == "jpeg" && (note(c.notes, "precision=") == "12" || note(c.notes, "components=") == "4"))
      return Expectation{image_error::jpeg_failed};
    return e;
  }
  if (c.kind == "gif") {
    std::string screen = note(c.notes, "screen=");
    if (std::sscanf(screen.c_str(), "%dx%d", &e.width, &e.height) != 2) known = false;
    // The manifest's walk of the blocks by the reader's rules (its key ends in "walk=").
    size_t walk_at = c.notes.find("walk=");
    std::string walk = walk_at == std::string::npos ? "" : c.notes.substr(walk_at + 5, c.notes.find(';', walk_at) - walk_at - 5);
    int frames = 0, loop = 0, alpha = 0;
    long fail_at = -1;
    if (std::sscanf(walk.c_str(), "ok frames=%d loop=%d alpha=%d", &frames, &loop, &alpha) == 3) {
      e.frames = frames;
      e.has_alpha = alpha;
      e.loop = loop;
    } else if (e.width > kMaxObjectSide || e.height > kMaxObjectSide) {
      e.error = image_error::too_large;
    } else if (has_note(walk, "(label 0x")) {
      e.error = image_error::gif_failed;  // an extension label the reader does not know
    } else if (has_note(walk, "(eof") ||
               (std::sscanf(walk.c_str(), "fail@%ld", &fail_at) == 1 && fail_at >= note_int(c.notes, "bytes="))) {
      e.error = image_error::gif_failed;  // cut file: the next introducer reads as zero
    } else {
      // An extension of several sub-blocks, which the reader skips whole: Pillow's frame count.
      e.frames = -1;
      e.loop = int(note_int(c.notes, "pil_loop=", 1));
    }
    return e;
  }
  return e;
}

std::vector<CorpusCase> load_corpus() {
  std::vector<CorpusCase> cases;
  std::ifstream in(test::testmedia_dir() + "/manifest.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() < 9) continue;
    const std::string& kind = cols[1];
    if (kind != "bmp" && kind != "png" && kind != "jpeg" && kind != "gif" && kind != "psd") continue;
    CorpusCase c;
    c.path = cols[0];
    c.kind = kind;
    c.notes = cols[8];
    bool known = false;
    c.expect = derive(c, known);
    if (c.expect.error == 0 && (c.kind == "png" || c.kind == "jpeg") && overrides().count(c.path) == 0) {
      // Pillow's size; the alpha flag follows from the header.
      if (cols[2].empty()) {
        known = false;
      } else {
        c.expect.width = int32_t(std::stoll(cols[2]));
        c.expect.height = int32_t(std::stoll(cols[3]));
        // Only grey-alpha and RGBA files (colour types 4 and 6) carry alpha; tRNS does not count.
        if (c.kind == "png") c.expect.has_alpha = note(c.notes, "ct=") == "4" || note(c.notes, "ct=") == "6";
        if (c.kind == "jpeg") c.expect.has_alpha = 0;
      }
    }
    if (c.expect.error == 0 && c.kind == "gif" && c.expect.frames == -1) {
      if (cols[4].empty()) known = false;
      else c.expect.frames = std::stoi(cols[4]);
    }
    c.have_expectation = known;
    cases.push_back(c);
  }
  return cases;
}

const std::vector<CorpusCase>& corpus() {
  static const std::vector<CorpusCase> cases = load_corpus();
  return cases;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ContentType type_of(const std::string& kind) {
  if (kind == "bmp") return ContentType::bmp;
  if (kind == "png") return ContentType::png;
  if (kind == "jpeg") return ContentType::jpeg;
  if (kind == "gif") return ContentType::gif;
  return ContentType::psd;
}

// Pillow's pixels of every lossless file, written once per test program into a temp folder.
struct Reference {
  uint32_t width = 0, height = 0;
  uint8_t tolerance = 255;
  std::vector<uint8_t> rgba;  // top-down
};

class PillowOracle {
 public:
  explicit PillowOracle(const std::string& kind) {
    std::string cmd = "/usr/bin/python3 " + test::source_root() + "/tests/graphics/pil_oracle.py " + dir_.path();
    for (const auto& c : corpus()) {
      if (!lossless(c) || c.kind != kind) continue;
      index_[c.path] = int(order_.size());
      order_.push_back(c.path);
      cmd += " '" + test::testmedia_dir() + "/" + c.path + "'";
    }
    available_ = std::system((cmd + " 2>/dev/null").c_str()) == 0;
  }
  static bool lossless(const CorpusCase& c) { return c.kind == "bmp" || c.kind == "png" || c.kind == "gif"; }
  bool available() const { return available_; }
  std::optional<Reference> get(const std::string& path) const {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    std::vector<uint8_t> raw = read_file(dir_ / (std::to_string(it->second) + ".rgba"));
    if (raw.size() < 9) return std::nullopt;
    Reference r;
    std::memcpy(&r.width, raw.data(), 4);
    std::memcpy(&r.height, raw.data() + 4, 4);
    r.tolerance = raw[8];
    r.rgba.assign(raw.begin() + 9, raw.end());
    if (r.tolerance == 255 || r.rgba.size() != size_t(r.width) * r.height * 4) return std::nullopt;
    return r;
  }

 private:
  test::TempDir dir_;
  std::vector<std::string> order_;
  std::map<std::string, int> index_;
  bool available_ = false;
};

// One Pillow run per format, on first use.
const PillowOracle& oracle(const std::string& kind) {
  static std::map<std::string, std::unique_ptr<PillowOracle>> by_kind;
  auto& slot = by_kind[kind];
  if (!slot) slot = std::make_unique<PillowOracle>(kind);
  return *slot;
}

// Which pixels are comparable: BMP depths the decoder draws without compression (32-bit: colour
// only, Pillow ignores the fourth byte); GIF within frame 0's rectangle.
bool bmp_pixels_comparable(const CorpusCase& c, bool& colour_only) {
  std::string bpp = note(c.notes, "bpp=");
  std::string comp = note(c.notes, "comp=");
  colour_only = bpp == "32";
  if (c.path.find("/b/") != std::string::npos || c.path.rfind("broken/", 0) == 0) return false;
  if (bpp == "32") return comp == "0";
  return (bpp == "1" || bpp == "4" || bpp == "8" || bpp == "24") && comp == "0";
}

std::string compare_pixels(const DecodedImage& img, const Reference& ref, int x0, int y0, int x1, int y1,
                           bool colour_only, bool skip_transparent) {
  if (int64_t(ref.width) != img.width || int64_t(ref.height) != img.height) return "reference size differs";
  int mismatches = 0;
  std::string first;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = img.pixels.get() + size_t(img.height - 1 - y) * img.width * 4;
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = row + x * 4;  // B G R A
      const uint8_t* q = &ref.rgba[(size_t(y) * ref.width + x) * 4];
      if (skip_transparent && (p[3] == 0 || q[3] == 0)) {
        if (p[3] != q[3]) ++mismatches;
        continue;
      }
      int diff = std::max({std::abs(p[2] - q[0]), std::abs(p[1] - q[1]), std::abs(p[0] - q[2]),
                           colour_only ? 0 : std::abs(p[3] - q[3])});
      if (diff > ref.tolerance) {
        if (mismatches++ == 0) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "first at (%d,%d): got BGRA %d %d %d %d, Pillow RGBA %d %d %d %d", x, y,
                        p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
          first = buf;
        }
      }
    }
  }
  return mismatches ? std::to_string(mismatches) + " pixels differ, " + first : "";
}

// Files whose pixels Pillow reads by other rules than the engine.
bool no_pixel_reference(const std::string& path) {
  static const char* const paths[] = {
      // Indices past the colour table: Pillow invents colours, the engine shows black.
      "images/gif/pygif-suite/invalid-colors.gif",
  };
  for (const char* p : paths)
    if (path == p) return true;
  // Grey PNGs of less than 8 bits with tRNS: Pillow compares the unscaled value and misses it.
  return path.find("pngsuite/tb") != std::string::npos && path.find("0g0") != std::string::npos;
}

void check_case(const CorpusCase& c) {
  ASSERT_TRUE(c.have_expectation) << c.path << ": no expected outcome known for this file";
  std::vector<uint8_t> bytes = read_file(test::testmedia_dir() + "/" + c.path);
  DecodedImage img;
  uint32_t err = decode_image(type_of(c.kind), bytes.data(), bytes.size(), img);
  const Expectation& e = c.expect;
  ASSERT_EQ(err, e.error) << c.path << ": error number";
  if (err) return;
  ASSERT_TRUE(img.pixels) << c.path;
  EXPECT_EQ(img.width, e.width) << c.path;
  EXPECT_EQ(img.height, e.height) << c.path;
  if (e.has_alpha >= 0) {
    EXPECT_EQ(img.has_alpha, e.has_alpha) << c.path;
  }
  if (c.kind == "gif") {
    EXPECT_EQ(img.frame_count, e.frames) << c.path;
    EXPECT_EQ(img.gif_frames.size(), size_t(img.frame_count)) << c.path;
    if (e.loop >= 0 && !img.gif_frames.empty()) {
      EXPECT_EQ(img.gif_frames[0]->loop_count, e.loop) << c.path;
    }
  } else {
    EXPECT_TRUE(img.gif_frames.empty());
  }

  if (!PillowOracle::lossless(c) || no_pixel_reference(c.path)) return;
  if (!oracle(c.kind).available()) return;  // reported once by the test
  std::optional<Reference> ref = oracle(c.kind).get(c.path);
  if (!ref) return;
  bool colour_only = false;
  std::string diff;
  if (c.kind == "bmp") {
    if (!bmp_pixels_comparable(c, colour_only)) return;
    diff = compare_pixels(img, *ref, 0, 0, img.width, img.height, colour_only, false);
  } else if (c.kind == "png") {
    diff = compare_pixels(img, *ref, 0, 0, img.width, img.height, false, false);
  } else {
    if (img.gif_frames.empty() || int64_t(ref->width) != img.width || int64_t(ref->height) != img.height) return;
    const GifFrame& f = *img.gif_frames[0];
    diff = compare_pixels(img, *ref, f.left, f.top, std::min(img.width, f.left + f.width),
                          std::min(img.height, f.top + f.height), false, true);
  }
  EXPECT_EQ(diff, "") << c.path;
}

// One test per format over all its files; every failure names the file.
class ImageCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ImageCorpus, EveryFileDecodesAsExpected) {
  if (std::string missing = test::testmedia_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string& kind = GetParam();
  int files = 0;
  for (const CorpusCase& c : corpus()) {
    if (c.kind != kind) continue;
    ++files;
    check_case(c);
  }
  EXPECT_GT(files, 0) << "no " << kind << " files in the corpus manifest";
  if (kind != "jpeg" && kind != "psd" && !oracle(kind).available())
    ADD_FAILURE() << "Pillow (/usr/bin/python3 with PIL) did not run: pixels not compared";
}

INSTANTIATE_TEST_SUITE_P(Media, ImageCorpus, ::testing::Values("bmp", "png", "jpeg", "gif", "psd"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace mv
