// fontconfig lists the families and sorts the fallback faces; FreeType rasterises hinted
// one-bit glyphs into the engine's cell. Used on the thread that runs the frames only.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <iconv.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/font_source.h"

namespace mv {
namespace {

// The target weights that scoring in list_families measures each face against.
constexpr int kRegularWeight = FC_WEIGHT_REGULAR;
constexpr int kBoldWeight = FC_WEIGHT_BOLD;

// One face file opened on first use, with the character size it was last set to.
struct Face {
  // Path of the face file; with `index` it names one face and is the key that face_id deduplicates
  // on.
  std::string file;
  int index = 0;
  // Null until open() first succeeds; the destructor releases it before the library.
  FT_Face ft = nullptr;
  // Set when FT_New_Face failed, so open() reports the failure again without retrying the file.
  bool open_failed = false;
  // The 26.6 character size last given to FT_Set_Char_Size; -1 means never sized, so the first
  // draw always sizes the face.
  FT_F26Dot6 em = -1;
};

// A listed family: its best regular and bold faces as indices into faces_ (-1 when none), and the
// scores that chose them, which start high so the first face seen always wins.
struct Family {
  int regular = -1, bold = -1;
  int regular_score = 1 << 30, bold_score = 1 << 30;
  bool fixed_pitch = false;
  // Set before the fallback sort runs, so the sort happens once per family even when it finds
  // nothing.
  bool fallback_ready = false;
  std::vector<std::pair<int, FcCharSet*>> fallback;  // faces in fontconfig's order, with their characters
};

// Where a face draws at one cell height: its character size and its baseline.
struct Placement {
  FT_F26Dot6 em = 0;
  int32_t baseline = 0;
};

// Rounds a / b to the nearest integer for non-negative a; 0 when b is not positive.
int64_t round_div(int64_t a, int64_t b) { return b > 0 ? (a + b / 2) / b : 0; }

// With em_is_height the em is the cell height and the baseline the face's ascender scaled to it:
// height 16, 2048 units, ascender 1802 gives em 16 px (1024 in 26.6) and baseline (28832 + 1024) /
// 2048 = 14.
Placement place(FT_Face face, int32_t height, bool em_is_height) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int64_t units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  Placement p;
  if (em_is_height) {
    p.em = FT_F26Dot6(int64_t(height) * 64);
    p.baseline = int32_t(round_div(int64_t(height) * face->ascender, units));
    return p;
  }
  // Otherwise the OS/2 Windows ascent and descent define the cell when that table is present, else
  // the face's own ascender and descender.
  int64_t ascent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
  int64_t descent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -int64_t(face->descender);
  int64_t cell = ascent + descent;
  // A cell of zero or less falls back to one em with the baseline at its bottom, so em = height
  // and baseline = height.
  if (cell <= 0) {
    ascent = units;
    cell = units;
  }
  // Scales the cell to the height: 2048 units with win ascent 1900 and descent 500 (cell 2400) at
  // height 16 gives em (2097152 + 1200) / 2400 = 874 (about 13.7 px) and baseline (30400 + 1200) /
  // 2400 = 13.
  p.em = FT_F26Dot6(round_div(int64_t(height) * 64 * units, cell));
  p.baseline = int32_t(round_div(int64_t(height) * ascent, cell));
  return p;
}

// Clears the cell bits under the set bits of a one-bit bitmap placed at (x0, y0).
void blit_mono(const FT_Bitmap& bm, int32_t x0, int32_t y0, GlyphCell& cell) {
  const int32_t width = int32_t(bm.width), rows = int32_t(bm.rows);
  // A negative pitch is read with the rows reversed (row r at rows - 1 - r) so r always counts
  // from the top.
  const int32_t pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
  // When the bitmap lies wholly within the cell horizontally, whole bytes are shifted into place;
  // otherwise every pixel is clipped one by one.
  const bool inside = x0 >= 0 && int64_t(x0) + width <= cell.side;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t y = y0 + r;
    // Rows above or below the cell are dropped.
    if (y < 0 || y >= cell.side) continue;
    const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(r) * size_t(pitch) : bm.buffer + size_t(rows - 1 - r) * size_t(pitch);
    uint8_t* dst = cell.bits + size_t(y) * size_t(cell.stride);
    if (inside) {
      // x0 = 10 gives shift 2 and base 1: a source byte 0xFF clears the low six bits of byte 1 and
      // the top two bits of byte 2, the spill skipped past the row's stride.
      const int32_t shift = x0 & 7, base = x0 >> 3, bytes = (width + 7) >> 3;
      for (int32_t j = 0; j < bytes; ++j) {
        uint8_t b = src[j];
        if (!b) continue;
        // Ink clears bits because a set cell bit is background.
        dst[base + j] &= uint8_t(~(b >> shift));
        if (shift && base + j + 1 < cell.stride) dst[base + j + 1] &= uint8_t(~(b << (8 - shift)));
      }
      continue;
    }
    for (int32_t c = 0; c < width; ++c) {
      int32_t x = x0 + c;
      if (x < 0 || x >= cell.side || !(src[c >> 3] & (0x80 >> (c & 7)))) continue;
      dst[x >> 3] &= uint8_t(~(0x80u >> (x & 7)));
    }
  }
}

// The n-th value of a string property, empty when it is missing.
std::string pattern_string(FcPattern* p, const char* object, int n) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, object, n, &s) == FcResultMatch && s ? std::string(reinterpret_cast<char*>(s)) : "";
}

// The first value of an integer property, or `fallback` when it is missing.
int pattern_int(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

class FreeTypeFontSource final : public FontSource {
 public:
  // Frees the fallback character sets, then the faces before the FreeType library they came from,
  // then the converter and the configuration.
  ~FreeTypeFontSource() override {
    for (Family& f : families_)
      for (auto& entry : f.fallback) FcCharSetDestroy(entry.second);
    for (Face& f : faces_)
      if (f.ft) FT_Done_Face(f.ft);
    if (library_) FT_Done_FreeType(library_);
    if (decoder_ != iconv_t(-1)) iconv_close(decoder_);
    if (config_) FcConfigDestroy(config_);
  }

  // Takes over the configuration. false with the reason in `error`.
  bool init(FcConfig* config, std::string* error) {
    // Stored before anything can fail, so the destructor frees the configuration even when init
    // returns false.
    config_ = config;
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      if (error) *error = "FreeType cannot be initialised";
      return false;
    }
    // CP932 bytes become UTF-32 code points, which draw reads as uint32_t values.
    decoder_ = iconv_open("UTF-32LE", "CP932");
    if (decoder_ == iconv_t(-1)) {
      if (error) *error = "no CP932 conversion";
      return false;
    }
    list_families();
    return true;
  }

  const std::vector<FontFamilyInfo>& families() const override { return infos_; }

  bool draw(const GlyphStyle& style, std::string_view cp932, GlyphCell& cell) override {
    if (style.family < 0 || size_t(style.family) >= families_.size()) return false;
    Family& family = families_[size_t(style.family)];
    // A family without a bold face of its own draws bold by emboldening its regular face's
    // outlines.
    const bool own_bold = style.bold && family.bold >= 0;
    const int primary = own_bold ? family.bold : family.regular;
    if (!open(primary)) return false;
    // A height of zero or less draws nothing yet counts as success once the face opens.
    if (style.pixel_height <= 0) return true;
    const Placement at = place(faces_[size_t(primary)].ft, style.pixel_height, style.em_is_height);
    // 64 × output_scale in 26.6 is output_scale cell pixels, one output pixel; it widens glyphs
    // horizontally only and is added to each advance.
    const FT_Pos embolden = style.bold && !own_bold ? FT_Pos(64) * std::max(style.output_scale, 1) : 0;
    int64_t pen = 0;  // 26.6
    for (uint32_t c : decode(cp932)) {
      int face_index = primary;
      FT_UInt glyph = FT_Get_Char_Index(faces_[size_t(primary)].ft, c);
      // Every character sits on the primary face's baseline; a fallback face is sized by its own
      // cell, never by em_is_height.
      Placement size = at;
      if (glyph == 0) {
        face_index = fallback_face(style.family, c);
        if (face_index < 0 || !open(face_index)) continue;
        size = place(faces_[size_t(face_index)].ft, style.pixel_height, false);
        glyph = FT_Get_Char_Index(faces_[size_t(face_index)].ft, c);
        if (glyph == 0) continue;
      }
      Face& face = faces_[size_t(face_index)];
      // Resizing only when the cached size differs spares a FreeType call per character; 72 dpi
      // makes the 26.6 size count pixels, and 1 is the smallest size set.
      if (face.em != size.em) {
        if (FT_Set_Char_Size(face.ft, 0, std::max<FT_F26Dot6>(size.em, 1), 72, 72) != 0) return false;
        face.em = size.em;
      }
      // Emboldening needs outlines, so embedded bitmaps are refused then.
      FT_Int32 flags = FT_LOAD_TARGET_MONO | (embolden ? FT_LOAD_NO_BITMAP : 0);
      // A glyph that does not load is skipped without advancing the pen; one that renders to
      // anything but a one-bit bitmap still advances it.
      if (FT_Load_Glyph(face.ft, glyph, flags) != 0) continue;
      FT_GlyphSlot slot = face.ft->glyph;
      if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_EmboldenXY(&slot->outline, embolden, 0);
      if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
      if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        blit_mono(slot->bitmap, int32_t((pen >> 6) + slot->bitmap_left), at.baseline - slot->bitmap_top, cell);
      pen += slot->advance.x + embolden;
    }
    return true;
  }

 private:
  std::vector<uint32_t> decode(std::string_view cp932) {
    std::vector<uint32_t> out;
    char* src = const_cast<char*>(cp932.data());
    size_t left = cp932.size();
    while (left > 0) {
      // Converts in chunks of eight code points; E2BIG only means the chunk filled, and the loop
      // goes on from where iconv stopped.
      uint32_t buffer[8];
      char* dst = reinterpret_cast<char*>(buffer);
      size_t room = sizeof buffer;
      size_t r = iconv(decoder_, &src, &left, &dst, &room);
      size_t produced = (sizeof buffer - room) / 4;
      out.insert(out.end(), buffer, buffer + produced);
      if (r == size_t(-1) && errno != E2BIG) {
        // A byte that is no character draws nothing; the rest is decoded on its own.
        ++src;
        --left;
      }
      // Resets the converter's shift state between calls so a skipped byte leaves nothing pending.
      iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

  // Gives each (file, index) pair one stable slot in faces_; the face is opened only when open()
  // first needs it.
  int face_id(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = face_ids_.find(key);
    if (it != face_ids_.end()) return it->second;
    faces_.push_back({file, index});
    face_ids_[key] = int(faces_.size() - 1);
    return int(faces_.size() - 1);
  }

  bool open(int id) {
    if (id < 0 || size_t(id) >= faces_.size()) return false;
    Face& f = faces_[size_t(id)];
    if (f.ft) return true;
    if (f.open_failed) return false;
    if (FT_New_Face(library_, f.file.c_str(), f.index, &f.ft) != 0) {
      f.ft = nullptr;
      f.open_failed = true;
      return false;
    }
    // Unicode charmap, since decode yields Unicode code points; the result is not checked.
    FT_Select_Charmap(f.ft, FT_ENCODING_UNICODE);
    return true;
  }

  // Families by their own name (the last name that is not the Japanese one, as the face's
  // legacy family name comes after its typographic one), scalable faces only.
  void list_families() {
    // An empty pattern lists every installed face with just these properties.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_LANG, FC_WEIGHT, FC_SLANT,
                                            FC_FILE, FC_INDEX, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(config_, all, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::map<std::string, size_t> by_name;
    std::vector<FontFamilyInfo> infos;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcBool scalable = FcFalse;
      if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
      std::string file = pattern_string(p, FC_FILE, 0);
      if (file.empty()) continue;
      std::string name, japanese;
      for (int n = 0;; ++n) {
        std::string family = pattern_string(p, FC_FAMILY, n);
        if (family.empty()) break;
        std::string lang = pattern_string(p, FC_FAMILYLANG, n);
        if (lang == "ja") {
          if (japanese.empty()) japanese = family;
        } else {
          name = family;
        }
      }
      // A face with only a Japanese name is listed under that name; one with no name at all is
      // skipped.
      if (name.empty()) name = japanese;
      if (name.empty()) continue;
      // Faces sharing a name merge into one family; infos and families_ grow together, so an index
      // means the same family in both.
      auto [it, added] = by_name.emplace(name, infos.size());
      if (added) {
        infos.push_back({name, japanese, false, false});
        families_.emplace_back();
      }
      FontFamilyInfo& info = infos[it->second];
      Family& family = families_[it->second];
      if (info.japanese_name.empty()) info.japanese_name = japanese;
      FcLangSet* langs = nullptr;
      // Any match other than a different language, so a Japanese territory variant counts too.
      if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch &&
          FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang)
        info.japanese = true;
      const int weight = pattern_int(p, FC_WEIGHT, kRegularWeight);
      // A slanted face scores 10000 more, so an upright face wins over a slanted one whenever
      // their weight distances differ by less than that; equal scores keep the earlier face.
      const int slant_penalty = pattern_int(p, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN ? 0 : 10000;
      const int face = face_id(file, pattern_int(p, FC_INDEX, 0));
      const int regular_score = slant_penalty + std::abs(weight - kRegularWeight);
      if (regular_score < family.regular_score) {
        family.regular_score = regular_score;
        family.regular = face;
        // Fixed pitch comes from the chosen regular face; spacing at FC_DUAL or above counts as
        // dual-spaced or monospaced.
        family.fixed_pitch = pattern_int(p, FC_SPACING, FC_PROPORTIONAL) >= FC_DUAL;
      }
      // Only faces at or above bold weight qualify, the least heavy upright one winning.
      if (weight >= kBoldWeight && slant_penalty + weight - kBoldWeight < family.bold_score) {
        family.bold_score = slant_penalty + weight - kBoldWeight;
        family.bold = face;
      }
    }
    if (set) FcFontSetDestroy(set);
    // Copied after the loop because the regular face, and with it the spacing, can change as later
    // faces arrive.
    for (size_t i = 0; i < infos.size(); ++i) infos[i].fixed_pitch = families_[i].fixed_pitch;
    infos_ = std::move(infos);
  }

  // The first face of fontconfig's sort for the family, asked in Japanese, that has `c`.
  int fallback_face(int family_index, uint32_t c) {
    Family& family = families_[size_t(family_index)];
    if (!family.fallback_ready) {
      family.fallback_ready = true;
      FcPattern* p = FcPatternCreate();
      FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(infos_[size_t(family_index)].name.c_str()));
      FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
      // Configuration and default substitution fill in the pattern before sorting, so the order
      // follows the machine's fontconfig rules.
      FcConfigSubstitute(config_, p, FcMatchPattern);
      FcDefaultSubstitute(p);
      FcResult result = FcResultNoMatch;
      // Trimming drops faces that add no characters beyond those sorted before them.
      FcFontSet* sorted = FcFontSort(config_, p, FcTrue, nullptr, &result);
      FcPatternDestroy(p);
      for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcPattern* f = sorted->fonts[i];
        FcCharSet* chars = nullptr;
        std::string file = pattern_string(f, FC_FILE, 0);
        if (file.empty() || FcPatternGetCharSet(f, FC_CHARSET, 0, &chars) != FcResultMatch) continue;
        // Copies the character set because the sorted set and its patterns are destroyed below.
        family.fallback.emplace_back(face_id(file, pattern_int(f, FC_INDEX, 0)), FcCharSetCopy(chars));
      }
      if (sorted) FcFontSetDestroy(sorted);
    }
    // The first face in sort order covering c; -1 when none does, and draw then leaves no ink for
    // it.
    for (const auto& [face, chars] : family.fallback)
      if (FcCharSetHasChar(chars, c)) return face;
    return -1;
  }

  FcConfig* config_ = nullptr;
  FT_Library library_ = nullptr;
  iconv_t decoder_ = iconv_t(-1);
  std::vector<Face> faces_;
  std::map<std::pair<std::string, int>, int> face_ids_;
  std::vector<Family> families_;
  std::vector<FontFamilyInfo> infos_;
};

std::unique_ptr<FontSource> make_source(FcConfig* config, std::string* error) {
  auto source = std::make_unique<FreeTypeFontSource>();
  // On failure the source is destroyed here, taking the configuration with it.
  if (!source->init(config, error)) return nullptr;
  return source;
}

}  // namespace

std::unique_ptr<FontSource> open_system_fonts(std::string* error) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    if (error) *error = "fontconfig cannot load its configuration";
    return nullptr;
  }
  return make_source(config, error);
}

std::unique_ptr<FontSource> open_font_files(const std::vector<std::string>& paths, std::string* error) {
  FcConfig* config = FcConfigCreate();
  if (!config) {
    if (error) *error = "fontconfig cannot create a configuration";
    return nullptr;
  }
  for (const std::string& path : paths) {
    // An empty configuration given only these files, so no installed font can take part; on
    // failure it has not been handed over yet and is destroyed here.
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
      if (error) *error = "cannot read the font file " + path;
      FcConfigDestroy(config);
      return nullptr;
    }
  }
  return make_source(config, error);
}

}  // namespace mv
