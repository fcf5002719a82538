#pragma once
// Where a game picture of a fixed size sits inside a window of another size: scaled as large
// as fits with its aspect ratio kept and centred (black bars fill the rest). The same mapping
// takes pointer positions back into game coordinates.
#include <cstdint>

namespace mv {

struct Viewport {
  int32_t x = 0, y = 0;           // top-left of the picture in the window's pixels
  int32_t width = 1, height = 1;  // size of the picture in the window's pixels
  int32_t game_width = 1, game_height = 1;  // the fitted picture, the strip's rows included
  int32_t strip = 0;  // rows of a menu strip above the game picture: game row 0 lies below them
};

// The largest centred placement of game_width x game_height inside output_width x
// output_height with the aspect ratio kept; an exact multiple gives an exact integer scale.
// With `strip` rows above the game picture, both are fitted as one picture and game
// coordinates start below the strip (a position on the strip maps to a negative y).
Viewport fit_viewport(int32_t game_width, int32_t game_height, int32_t output_width, int32_t output_height,
                      int32_t strip = 0);

// A window pixel position to game coordinates (floor division: positions on the bars map
// outside 0 ... size - 1).
void window_to_game(const Viewport& v, int32_t wx, int32_t wy, int32_t& gx, int32_t& gy);
// A game position to the window pixel at the top-left of its scaled pixel.
void game_to_window(const Viewport& v, int32_t gx, int32_t gy, int32_t& wx, int32_t& wy);

// A game rectangle (x, y, width, height) to the window rectangle that covers all of its
// scaled pixels.
struct WindowRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
WindowRect game_rect_to_window(const Viewport& v, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace mv
