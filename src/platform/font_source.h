#pragma once
// The installed font families and the rasteriser that draws one engine character into a
// one-bit cell. The engine reduces and blends the cell itself; the source only puts ink down.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// One family as the font system lists it (names in UTF-8).
struct FontFamilyInfo {
  std::string name;           // the family's own name, by which it is drawn
  std::string japanese_name;  // its name in Japanese, empty when it has none
  bool japanese = false;      // its languages include Japanese
  bool fixed_pitch = false;   // monospaced or dual-spaced (full width twice the half width)
};

// A square one-bit cell: top-down rows of `stride` bytes, the leftmost pixel in the high bit.
// A set bit is background, a clear bit ink; the caller fills it with 0xFF before drawing.
struct GlyphCell {
  uint8_t* bits = nullptr;
  int32_t side = 0;
  int32_t stride = 0;
};

struct GlyphStyle {
  int32_t family = 0;        // index into families()
  int32_t pixel_height = 0;  // the font's cell height (ascent + descent) in cell pixels
  bool bold = false;
  // The face stands in for a Windows Japanese font, whose em is its cell height: em = height
  // and the baseline at the face's own ascender, instead of scaling the face's cell to height.
  bool em_is_height = false;
  int32_t output_scale = 1;  // cell pixels per output pixel: emboldening adds about one output pixel
};

class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual const std::vector<FontFamilyInfo>& families() const = 0;
  // Draws one engine character (one or two CP932 bytes; two bytes may decode to two characters,
  // drawn one after the other) on the baseline from the cell's top-left corner. Characters no
  // face has leave no ink. false when the face cannot be opened or sized (nothing is drawn).
  virtual bool draw(const GlyphStyle& style, std::string_view cp932, GlyphCell& cell) = 0;
};

// A font made up for tests and headless runs, with exactly known glyphs at every height h:
// a character drawn half width (single byte) or full width (a code-page lead byte and its
// partner) is a solid box inset by h / 8 on every side, bold one output pixel wider to the
// right; spaces (0x20 and 0x8140) and control bytes leave no ink. Families:
//   0 "Synthetic Mono", Japanese name "シンセ等幅", Japanese, fixed pitch;
//   1 "Synthetic Sans", proportional, not Japanese.
class SyntheticFontSource final : public FontSource {
 public:
  SyntheticFontSource();
  explicit SyntheticFontSource(std::vector<FontFamilyInfo> families) : families_(std::move(families)) {}

  const std::vector<FontFamilyInfo>& families() const override { return families_; }
  bool draw(const GlyphStyle& style, std::string_view cp932, GlyphCell& cell) override;

  // Replaces the glyph of the character with these bytes by a fixed pattern at every height:
  // rows of '#' (ink) and anything else (background) from the cell's top-left corner.
  void set_pattern(const std::string& cp932, std::vector<std::string> rows) { patterns_[cp932] = std::move(rows); }
  // Makes every draw fail, as a face that cannot be opened does.
  void set_failing(bool failing) { failing_ = failing; }
  // Draw calls so far (tests of the glyph cache count them).
  int64_t draw_count() const { return draw_count_; }

 private:
  std::vector<FontFamilyInfo> families_;
  std::map<std::string, std::vector<std::string>> patterns_;
  bool failing_ = false;
  int64_t draw_count_ = 0;
};

// fontconfig and FreeType over the fonts installed on the machine. Null, with the reason in
// `error`, when the font system cannot be set up.
std::unique_ptr<FontSource> open_system_fonts(std::string* error = nullptr);
// The same over exactly these font files (tests pin their fonts this way).
std::unique_ptr<FontSource> open_font_files(const std::vector<std::string>& paths, std::string* error = nullptr);

}  // namespace mv
