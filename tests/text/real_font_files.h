#pragma once
// The font files the real-font tests pin: the IPA fonts, DejaVu Sans and its bold.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/font_source.h"

namespace mv::test {

inline const std::vector<std::string> kPinnedFontFiles = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",  "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",  "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// The pinned files as one font source; null, with the missing file or the reason in `missing`,
// when one of them is not installed (fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-dejavu-core).
inline std::unique_ptr<FontSource> pinned_fonts(std::string& missing) {
  for (const std::string& f : kPinnedFontFiles)
    if (!std::filesystem::exists(f)) {
      missing = f;
      return nullptr;
    }
  std::string error;
  std::unique_ptr<FontSource> source = open_font_files(kPinnedFontFiles, &error);
  if (!source) missing = error;
  return source;
}

}  // namespace mv::test
