#pragma once
// The composed screen of window 0 as a PNG file (24-bit RGB, top row first).
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class Engine;
struct DisplayObject;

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
