#pragma once
// The fonts scripts can choose: the Windows names games ask for, each standing for an installed
// family, then every other installed family once. Filled once at start-up, never changed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_source.h"

namespace mv {

class Engine;

// Room of a font name, terminator excluded.
inline constexpr size_t kFontNameBytes = 31;

struct FontEntry {
  std::string name;          // CP932, at most kFontNameBytes bytes, cut on a character boundary
  uint8_t non_japanese = 1;  // 0 when the family's languages include Japanese
  uint8_t pitch_class = 1;   // 0 fixed (mono or dual spacing), 1 variable; 255 other
  int32_t family = -1;       // the font source's family drawn for it
  bool em_is_height = false;  // a Windows name standing for another family
};

struct FontList {
  std::vector<FontEntry> entries;
  int32_t current = 0;  // index of the current font (scripts count from 1)
};

// The list for these families: the Windows names whose stand-in is installed, in a fixed order
// (a real family of that name is drawn instead of the stand-in), then every family not yet
// listed, under its Japanese name if it has one, sorted by the CP932 bytes of its name.
std::vector<FontEntry> build_font_list(const std::vector<FontFamilyInfo>& families);

// The first of the default names found in the list, else 0.
int32_t default_font_index(const std::vector<FontEntry>& entries);

// Builds the engine's list from its font source (none: an empty list), chooses the default and
// forgets the glyphs drawn so far.
void enumerate_fonts(Engine& engine);

// n is 0-based; false (nothing changes) when n is not below the list length.
bool select_font_by_number(FontList& fonts, int64_t n);
// The first entry whose name equals `name` byte for byte; false when there is none.
bool select_font_by_name(FontList& fonts, std::string_view name);

// The current entry, or null when the list is empty.
const FontEntry* current_font(const FontList& fonts);

}  // namespace mv
