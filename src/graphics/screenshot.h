#pragma once
// The composed screen of window 0 as a PNG file (24-bit RGB, top row first).
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class Engine;
struct DisplayObject;

// How encode_png_rows writes, beyond 8 bits per channel and no interlacing.
struct PngSettings {
  int colour_type = 2;         // 2 RGB, 6 RGBA
  int compression_level = -1;  // -1: the library's default
  bool all_filters = false;    // every row filter allowed (else the library's choice)
  double gamma = 0;            // a gAMA chunk when above 0
  bool bgr = false;            // the rows hold blue, green, red (and alpha)
};
// Encodes rows given top first into `out` (appended); false when encoding failed.
bool encode_png_rows(int32_t width, int32_t height, const uint8_t* const* rows, const PngSettings& settings,
                     std::vector<uint8_t>& out);

// Encodes an object's pixels as a PNG, RGBA or RGB (the alpha bytes dropped). false when it
// has no pixels or encoding failed.
bool encode_png(const DisplayObject& object, bool with_alpha, std::vector<uint8_t>& out);
inline bool encode_png_rgb(const DisplayObject& object, std::vector<uint8_t>& out) {
  return encode_png(object, false, out);
}

// Composes whatever is pending in window 0's screen object and encodes it; a window without a
// screen object gives a black picture of the display root's size. false on failure.
bool encode_screen_png(Engine& engine, std::vector<uint8_t>& out);

// Writes window 0's screen to a file at the host path. 0 or -1.
int write_screenshot_png(Engine& engine, const std::string& path);

}  // namespace mv
