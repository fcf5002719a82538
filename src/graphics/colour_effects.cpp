// Per-pixel colour operations (saturation, colour balance, sepia, brightness, threshold,
// inversion) and the fills. Tables are built once per call.
#include <algorithm>
#include <cstdint>

#include "graphics/display_object.h"
#include "graphics/image_operations.h"
#include "graphics/kernels/pixel_ops.h"

namespace mv {
namespace {

uint8_t clamp_byte(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Byte tables per channel (blue, green, red) for the operations that are one.
struct ChannelTables {
  uint8_t channel[3][256];
};

void brightness_tables(int64_t p, ChannelTables& t) {
  p = std::clamp<int64_t>(p, -256, 256);  // below -128 every channel is 0 already
  for (int c = 0; c < 256; ++c) t.channel[0][c] = t.channel[1][c] = t.channel[2][c] = clamp_byte(c + p - 128);
}

void inversion_tables(ChannelTables& t) {
  for (int c = 0; c < 256; ++c) t.channel[0][c] = t.channel[1][c] = t.channel[2][c] = uint8_t(255 - c);
}

// Component v of P (128 unchanged) moves its channel up towards 255 or down towards 0.
void balance_tables(int64_t p, ChannelTables& t) {
  for (int k = 0; k < 3; ++k) {
    int v = int((uint64_t(p) >> (8 * k)) & 0xFF);
    int up = v >= 128 ? v - 128 : 0, down = v <= 128 ? 128 - v : 0;
    for (int c = 0; c < 256; ++c) t.channel[k][c] = clamp_byte(c + ((((255 - c) * up) >> 7) - ((c * down) >> 7)));
  }
}

void apply_tables(uint8_t* row, size_t pixels, const ChannelTables& t) {
  for (size_t i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) row[i * 4 + k] = t.channel[k][row[i * 4 + k]];
}

// Saturation below 128 moves each channel towards the pixel's gray by (128 - P) / 128 of the
// way (the step table is indexed by gray - c). Large negative P saturates, so it is held
// where the clamped bytes no longer change.
void desaturate_row(uint8_t* row, size_t pixels, const int32_t* step) {
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* px = row + i * 4;
    int gray = (px[0] + px[1] + px[2]) / 3;
    for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] + step[gray - px[k] + 255]);
  }
}

// Saturation from 128 up: one common r for the three channels, reduced so that no channel
// leaves 0 ... 255, keeps the hue.
void saturate_row(uint8_t* row, size_t pixels, int s) {
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* px = row + i * 4;
    int gray = (px[0] + px[1] + px[2]) / 3;
    int r = s;
    for (int k = 0; k < 3; ++k) {
      int c = px[k], d = c - gray;
      int v = c + ((d * s) >> 7);
      if (v >= 256) r = std::min(r, ((255 - c) << 7) / d);
      else if (v < 0) r = std::min(r, (-128 * c) / d);
    }
    for (int k = 0; k < 3; ++k) px[k] = clamp_byte(px[k] + (((px[k] - gray) * r) >> 7));
  }
}

void sepia_row(uint8_t* row, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* px = row + i * 4;
    int32_t f = (117 * px[0] + 601 * px[1] + 306 * px[2]) * 1024;
    px[0] = uint8_t(std::max(0, (f - 46347025) / 1048576));
    px[1] = uint8_t(std::max(0, (f - 287585) / 1048576));
    px[2] = uint8_t(std::min(255, (f + 18748416) >> 20));
  }
}

void threshold_row(uint8_t* row, size_t pixels, int64_t p) {
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* px = row + i * 4;
    uint8_t v = px[0] + px[1] + px[2] >= 3 * p ? 255 : 0;
    px[0] = px[1] = px[2] = v;
  }
}

// Runs the colour operation on every row of a region of an image.
void colour_rows(int id, int64_t p, uint8_t* first_row, size_t stride, int32_t rows, size_t pixels) {
  ChannelTables tables;
  int32_t step[511];
  switch (id) {
    case 29: brightness_tables(p, tables); break;
    case 36: inversion_tables(tables); break;
    case 21: balance_tables(p, tables); break;
    case 20:
      if (p < 128) {
        int64_t k = 128 - std::max<int64_t>(p, -65536);
        for (int d = -255; d <= 255; ++d) step[d + 255] = int32_t((d * k) >> 7);
      }
      break;
    default: break;
  }
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = first_row + size_t(y) * stride;
    switch (id) {
      case 20:
        if (p < 128) desaturate_row(row, pixels, step);
        else saturate_row(row, pixels, int(p - 128));
        break;
      case 22: sepia_row(row, pixels); break;
      case 30: threshold_row(row, pixels, std::max<int64_t>(p, -1)); break;
      default: apply_tables(row, pixels, tables); break;
    }
  }
}

// hasAlpha after a fill of alpha a over the region: set unless the fill made the whole image
// opaque.
uint8_t fill_alpha_flag(const DisplayObject& t, const ImageEffectRequest& r, int alpha) {
  if (alpha != 255) return 1;
  bool partial = r.x2 - r.x1 + 1 < t.width || r.y2 - r.y1 + 1 < t.height;
  return partial ? 1 : 0;
}

}  // namespace

int run_colour_operation(EffectRun& run) {
  const ImageEffectRequest& r = run.request;
  int64_t w, h;
  if (!region_size(r, w, h)) return 0;
  if (run.selecting_id == 30) {  // threshold works in place
    DisplayObject* o = in_place_receiver(run);
    if (!o) return -1;
    colour_rows(30, r.parameter, o->pixel_at(int32_t(r.x1), int32_t(r.y2)), o->stride(), int32_t(h), size_t(w));
    if (o != &run.target) o->has_alpha = run.target.has_alpha;
    mark_object(*o);
    return 0;
  }
  PixelImage image;
  if (allocate_image(run, w, h, image) != 0) return -1;
  copy_region(run, image);
  colour_rows(run.selecting_id, r.parameter, image.pixels.get(), size_t(w) * 4, int32_t(h), size_t(w));
  place_region_result(run, image);
  return 0;
}

int run_fill(EffectRun& run) {
  const ImageEffectRequest& r = run.request;
  int64_t w, h;
  if (!region_size(r, w, h)) return 0;
  DisplayObject* o = in_place_receiver(run);
  if (!o) return -1;
  uint32_t p = uint32_t(r.parameter);
  for (int64_t y = r.y1; y <= r.y2; ++y) {
    uint8_t* row = o->row_from_top(int32_t(y)) + r.x1 * 4;
    switch (run.selecting_id) {
      case 37: run.ops.fill_pixel(row, size_t(w) * 4, 0xFF000000u | (p & 0xFFFFFF)); break;
      case 38:
        for (int64_t x = 0; x < w; ++x) row[x * 4 + 3] = uint8_t(p);
        break;
      default: run.ops.fill_pixel(row, size_t(w) * 4, p); break;
    }
  }
  // The flag rule looks at T's size, and D takes T's flag.
  if (run.selecting_id == 38) run.target.has_alpha = fill_alpha_flag(run.target, r, int(p & 0xFF));
  if (run.selecting_id == 39) run.target.has_alpha = fill_alpha_flag(run.target, r, int(p >> 24));
  o->has_alpha = run.target.has_alpha;
  mark_object(*o);
  return 0;
}

}  // namespace mv
