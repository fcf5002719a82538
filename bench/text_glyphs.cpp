// Glyph drawing under ＭＳ ゴシック (IPAGothic standing in) at 20 px over a page of 448
// characters, against FreeType alone on the same glyphs: an uncached smoothed draw_glyph (a
// one-bit render at 80 px, metrics, reduction and blend) beside FreeType's hinted one-bit render
// at 80 px, and a cached blend-1 draw beside FreeType's antialiased render at 20 px. The page is
// also timed whole, cold (empty cache) and warm.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/font_source.h"
#include "platform/text_codec.h"
#include "text/font_list.h"
#include "text/glyph_renderer.h"
#include "text/text_state.h"

namespace {

constexpr const char* kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int32_t kSize = 20;
constexpr size_t kPageCharacters = 448;
// Were every advance kSize, a line would take 32 characters before x + kSize passes 640, so the
// 448-character page would need 14 lines, 280 px.
constexpr int32_t kPageWidth = 640, kPageHeight = 480;

const char kPassage[] =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。しかもあとで"
    "聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生というのは時々我々を捕えて"
    "煮て食うという話である。しかしその当時は何という考もなかったから別段恐しいとも思わなかった。";

// The page's characters (CP932, one or two bytes each) and their code points.
struct Page {
  std::vector<std::string> characters;
  std::vector<uint32_t> code_points;
};

// Decodes only the first UTF-8 character, from a one-, two- or three-byte sequence: あ, bytes E3 81
// 82, gives 3 << 12 | 1 << 6 | 2 = 0x3042.
uint32_t first_code_point(const std::string& utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (s[0] < 0x80) return s[0];
  if (s[0] < 0xE0) return uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
}

Page make_page() {
  Page p;
  std::string text = mv::utf8_to_cp932(kPassage);
  // Walks the CP932 text one character at a time, the index wrapping modulo the text's size, so
  // the passage repeats until 448 characters are taken.
  for (size_t i = 0; p.characters.size() < kPageCharacters; i = (i + mv::char_length_at(text, i)) % text.size()) {
    std::string c = text.substr(i, mv::char_length_at(text, i));
    p.characters.push_back(c);
    // Each character goes back to UTF-8 to get the code point that the FreeType benchmarks load.
    p.code_points.push_back(first_code_point(mv::cp932_to_utf8(c)));
  }
  return p;
}

// Fixture shared by every benchmark; fonts, clock, dialogs and files are declared before engine,
// which holds pointers to them, so they are destroyed after it.
struct Setup {
  std::unique_ptr<mv::FontSource> fonts;
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs{false};
  mv::MemoryFileSystem files;
  std::unique_ptr<mv::Engine> engine;
  mv::DisplayObject* target = nullptr;
  Page page = make_page();
  std::string error;

  Setup() {
    fonts = mv::open_font_files({kGothic}, &error);
    if (!fonts) return;
    engine = std::make_unique<mv::Engine>(mv::PlatformServices{&clock, &dialogs, &files});
    engine->platform.fonts = fonts.get();
    mv::enumerate_fonts(*engine);
    mv::FontList& list = mv::text_state(*engine).fonts;
    // A failed lookup of the Windows name only sets error; ready() then skips every benchmark.
    if (!mv::select_font_by_name(list, mv::utf8_to_cp932("ＭＳ ゴシック"))) error = "no stand-in for the Windows name";
    mv::create_startup_display_tree(*engine, kPageWidth, kPageHeight);
    target = mv::create_image_object(*engine, "W0/page", 1);
    mv::allocate_pixels(*target, kPageWidth, kPageHeight);
  }
};

// Built once on first use and kept for the whole run, so glyph cache state left by one benchmark
// is seen by the next.
Setup& setup() {
  static Setup s;
  return s;
}

bool ready(benchmark::State& state) {
  Setup& s = setup();
  // A missing font leaves fonts null; with no error text the skip message names the font.
  if (!s.fonts || !s.error.empty()) {
    state.SkipWithError(s.error.empty() ? "IPAGothic not installed" : s.error.c_str());
    return false;
  }
  return true;
}

// Draws the page line by line; returns the number of characters drawn.
size_t draw_page(Setup& s, int32_t blend) {
  int64_t x = 0, y = 0;
  for (const std::string& c : s.page.characters) {
    if (x + kSize > kPageWidth) {
      x = 0;
      y += kSize;
    }
    // The return value of draw_glyph is the advance added to x.
    x += mv::draw_glyph(*s.engine, c, 0xFFFFFF, kSize, false, 1, x, y, blend, s.target);
  }
  return s.page.characters.size();
}

void glyphs(benchmark::State& state, bool cached, int32_t blend) {
  if (!ready(state)) return;
  Setup& s = setup();
  mv::GlyphRendererState& g = mv::text_state(*s.engine).glyphs;
  g.use_cache = cached;
  // An untimed pass first, so the cached case starts with every page glyph already in the cache.
  draw_page(s, blend);
  size_t n = 0;
  for (auto _ : state) n += draw_page(s, blend);
  state.SetItemsProcessed(int64_t(n));
  // Restores caching for later benchmarks on the shared setup.
  g.use_cache = true;
}

void BM_DrawGlyphUncachedSmooth(benchmark::State& state) { glyphs(state, false, 0); }
void BM_DrawGlyphCachedBlend1(benchmark::State& state) { glyphs(state, true, 1); }

void page(benchmark::State& state, bool cold) {
  if (!ready(state)) return;
  Setup& s = setup();
  mv::GlyphRendererState& g = mv::text_state(*s.engine).glyphs;
  // Warms the cache once; the warm case then draws from a full cache on each iteration.
  draw_page(s, 1);
  for (auto _ : state) {
    if (cold) {
      // The cold case empties the cache and zeroes its byte count together, so each glyph is
      // rendered again.
      g.cache.clear();
      g.cache_bytes = 0;
    }
    draw_page(s, 1);
  }
}

void BM_PageCold(benchmark::State& state) { page(state, true); }
void BM_PageWarm(benchmark::State& state) { page(state, false); }

// FreeType alone: the same characters loaded and rendered at one pixel size.
void freetype(benchmark::State& state, int pixels, FT_Int32 flags) {
  if (!ready(state)) return;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kGothic, 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open the face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  // ready() also built the shared setup, whose page supplies the same 448 code points.
  const std::vector<uint32_t>& code_points = setup().page.code_points;
  size_t n = 0;
  for (auto _ : state) {
    for (uint32_t c : code_points) {
      // FT_LOAD_RENDER leaves the rendered bitmap in face->glyph; its buffer goes to DoNotOptimize
      // so the load is kept.
      FT_Load_Char(face, c, flags);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    n += code_points.size();
  }
  state.SetItemsProcessed(int64_t(n));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// 4 * kSize = 80 px, the size at which the uncached draw renders before reducing.
void BM_FreeTypeMono80(benchmark::State& state) { freetype(state, 4 * kSize, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO); }
void BM_FreeTypeAntialiased20(benchmark::State& state) { freetype(state, kSize, FT_LOAD_RENDER); }

BENCHMARK(BM_DrawGlyphUncachedSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeMono80)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGlyphCachedBlend1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeAntialiased20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
