/*
 * Places a game picture inside a window and converts positions between the two. fit_viewport folds
 * the strip rows into game_height, so the mapping functions each shift y by `strip`:
 * window_to_game subtracts it after mapping, and game_to_window and game_rect_to_window add it
 * before.
 */
#include "platform/viewport.h"

#include <algorithm>

namespace mv {

namespace {

// floor(a / b) for b > 0.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

Viewport fit_viewport(int32_t game_width, int32_t game_height, int32_t output_width, int32_t output_height,
                      int32_t strip) {
  Viewport v;
  v.strip = std::max(strip, 0);
  v.game_width = std::max(game_width, 1);
  v.game_height = std::max(game_height, 1) + v.strip;
  int64_t ow = std::max(output_width, 1), oh = std::max(output_height, 1);
  // Compare ow / gw with oh / gh without rounding: the narrower side decides the scale.
  if (ow * v.game_height <= oh * v.game_width) {
    v.width = int32_t(ow);
    v.height = int32_t(std::max<int64_t>(1, ow * v.game_height / v.game_width));
  } else {
    v.height = int32_t(oh);
    v.width = int32_t(std::max<int64_t>(1, oh * v.game_width / v.game_height));
  }
  v.x = int32_t((ow - v.width) / 2);
  v.y = int32_t((oh - v.height) / 2);
  return v;
}

void window_to_game(const Viewport& v, int32_t wx, int32_t wy, int32_t& gx, int32_t& gy) {
  // Floor division keeps bar positions outside the picture: with x 240, wx 239 gives -640/1440,
  // floored to -1 rather than 0.
  gx = int32_t(floor_div((int64_t(wx) - v.x) * v.game_width, v.width));
  gy = int32_t(floor_div((int64_t(wy) - v.y) * v.game_height, v.height) - v.strip);
}

void game_to_window(const Viewport& v, int32_t gx, int32_t gy, int32_t& wx, int32_t& wy) {
  gy += v.strip;
  // The first window pixel whose centre maps to the game pixel.
  wx = v.x + int32_t((int64_t(gx) * v.width + v.game_width - 1) / v.game_width);
  wy = v.y + int32_t((int64_t(gy) * v.height + v.game_height - 1) / v.game_height);
}

WindowRect game_rect_to_window(const Viewport& v, int32_t x, int32_t y, int32_t width, int32_t height) {
  WindowRect r;
  y += v.strip;
  int64_t left = v.x + floor_div(int64_t(x) * v.width, v.game_width);
  int64_t top = v.y + floor_div(int64_t(y) * v.height, v.game_height);
  // Left and top round down and right and bottom round up, so partly covered window pixels are
  // included.
  int64_t right = v.x + floor_div((int64_t(x) + width) * v.width + v.game_width - 1, v.game_width);
  int64_t bottom = v.y + floor_div((int64_t(y) + height) * v.height + v.game_height - 1, v.game_height);
  r.x = int32_t(left);
  r.y = int32_t(top);
  r.width = int32_t(std::max<int64_t>(0, right - left));
  r.height = int32_t(std::max<int64_t>(0, bottom - top));
  return r;
}

}  // namespace mv
