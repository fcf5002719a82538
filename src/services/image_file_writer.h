#pragma once
// A display object's picture as the files a game saves with the file command: a 32-bit Windows
// bitmap holding the pixel buffer as it is, or an 8-bit RGBA PNG.
#include <cstdint>
#include <vector>

namespace mv {

struct DisplayObject;

// The 54-byte header ("BM", file size, offset 54, a 40-byte info header: w, h positive (rows
// bottom-up), 1 plane, 32 bits, no compression) and the buffer's w * h * 4 bytes unchanged.
// false when the object has no pixels.
bool encode_object_bmp(const DisplayObject& object, std::vector<uint8_t>& out);

// RGBA, no interlacing, every row filter allowed, compression level 9, gamma 1/2.2, rows from
// the top of the picture. false when the object has no pixels or encoding failed.
bool encode_object_png(const DisplayObject& object, std::vector<uint8_t>& out);

}  // namespace mv
