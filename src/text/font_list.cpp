/*
 * Builds the list of fonts that scripts choose from and keeps the current choice. build_font_list
 * first matches each fixed Windows name against the installed families, then appends the remaining
 * families sorted by name. default_font_index picks the starting entry, enumerate_fonts stores
 * both in the engine's text state, and the select functions and current_font only move or read the
 * current index.
 */
#include "text/font_list.h"

#include <algorithm>

#include "host/engine_records.h"
#include "platform/text_codec.h"
#include "script/expressions.h"
#include "text/text_state.h"

namespace mv {
namespace {

// The names Windows games ask for (CP932) and the installed family standing for each.
struct WindowsName {
  const char* name;
  const char* stand_in;
};
constexpr WindowsName kWindowsNames[] = {
    {"\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},   // ＭＳ ゴシック
    {"MS Gothic", "IPAGothic"},
    {"\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},       // 標準ゴシック
    {"\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic"},  // ＭＳ Ｐゴシック
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", "IPAMincho"},  // ＭＳ 明朝
    {"MS Mincho", "IPAMincho"},
    {"\x95\x57\x8f\x80\x96\xbe\x92\xa9", "IPAMincho"},      // 標準明朝
    {"\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9", "IPAPMincho"},  // ＭＳ Ｐ明朝
    {"MS PMincho", "IPAPMincho"},
};

// Tried in order for the default font: 黑体 (GBK), 標準ゴシック, 黑体 again, 宋体 (GBK), 標準明朝.
constexpr const char* kDefaultNames[] = {
    "\xBA\xDA\xCC\xE5",
    "\x95\x57\x8F\x80\x83\x53\x83\x56\x83\x62\x83\x4E",
    "\xBA\xDA\xCC\xE5",
    "\xCB\xCE\xCC\xE5",
    "\x95\x57\x8F\x80\x96\xBE\x92\xA9",
};

std::string fit_font_name(std::string name) {
  name.resize(cut_on_char_boundary(name, kFontNameBytes));
  return name;
}

FontEntry entry_for(const FontFamilyInfo& f, int32_t index) {
  FontEntry e;
  // The Japanese name is preferred, and the name is cut to 31 CP932 bytes; entry_for never sets
  // pitch class 255.
  e.name = fit_font_name(utf8_to_cp932(f.japanese_name.empty() ? f.name : f.japanese_name));
  e.non_japanese = f.japanese ? 0 : 1;
  e.pitch_class = f.fixed_pitch ? 0 : 1;
  e.family = index;
  return e;
}

int32_t find_family(const std::vector<FontFamilyInfo>& families, std::string_view cp932_name) {
  for (size_t i = 0; i < families.size(); ++i) {
    const FontFamilyInfo& f = families[i];
    // Either name matches after conversion to CP932, and the first family in source order wins.
    if (utf8_to_cp932(f.name) == cp932_name ||
        (!f.japanese_name.empty() && utf8_to_cp932(f.japanese_name) == cp932_name))
      return int32_t(i);
  }
  return -1;
}

}  // namespace

std::vector<FontEntry> build_font_list(const std::vector<FontFamilyInfo>& families) {
  std::vector<FontEntry> out;
  std::vector<bool> listed(families.size(), false);
  for (const WindowsName& w : kWindowsNames) {
    int32_t real = find_family(families, w.name);
    // A family that really has this name is used under the Windows name and marked listed, so it
    // does not appear again; em_is_height stays false.
    if (real >= 0) {
      FontEntry e = entry_for(families[size_t(real)], real);
      e.name = w.name;
      listed[size_t(real)] = true;
      out.push_back(e);
      continue;
    }
    // Otherwise the first family whose UTF-8 name equals stand_in is used with em_is_height set.
    // It is not marked listed, so it also appears later under its own name, and several Windows
    // names can share it. When neither is found, the Windows name is left out.
    for (size_t i = 0; i < families.size(); ++i) {
      if (families[i].name != w.stand_in) continue;
      FontEntry e = entry_for(families[i], int32_t(i));
      e.name = w.name;
      e.em_is_height = true;
      out.push_back(e);
      break;
    }
  }
  std::vector<FontEntry> rest;
  for (size_t i = 0; i < families.size(); ++i)
    if (!listed[i]) rest.push_back(entry_for(families[i], int32_t(i)));
  // Only the remaining families are sorted, so the Windows names stay first in table order;
  // stable_sort keeps families with equal names in source order.
  std::stable_sort(rest.begin(), rest.end(), [](const FontEntry& a, const FontEntry& b) { return a.name < b.name; });
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

int32_t default_font_index(const std::vector<FontEntry>& entries) {
  // The order of the default names decides, not the order of the list. An empty list gives 0, for
  // which current_font returns null.
  for (const char* name : kDefaultNames)
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return int32_t(i);
  return 0;
}

void enumerate_fonts(Engine& engine) {
  TextState& text = text_state(engine);
  FontList& fonts = text.fonts;
  FontSource* source = platform_fonts(engine);
  // Glyph cache keys hold the list index, and a rebuilt list may give that index to another
  // family.
  fonts.entries = source ? build_font_list(source->families()) : std::vector<FontEntry>{};
  fonts.current = default_font_index(fonts.entries);
  // Cached glyphs belong to the fonts they were drawn with.
  text.glyphs.cache.clear();
  text.glyphs.cache_bytes = 0;
}

bool select_font_by_number(FontList& fonts, int64_t n) {
  if (n < 0 || uint64_t(n) >= fonts.entries.size()) return false;
  fonts.current = int32_t(n);
  return true;
}

bool select_font_by_name(FontList& fonts, std::string_view name) {
  for (size_t i = 0; i < fonts.entries.size(); ++i) {
    if (fonts.entries[i].name != name) continue;
    fonts.current = int32_t(i);
    return true;
  }
  return false;
}

const FontEntry* current_font(const FontList& fonts) {
  return fonts.current >= 0 && size_t(fonts.current) < fonts.entries.size() ? &fonts.entries[size_t(fonts.current)]
                                                                             : nullptr;
}

}  // namespace mv
