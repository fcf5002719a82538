#pragma once
// The two presenters of an SDL window. Internal to the SDL platform files.
#include <SDL.h>

#include <memory>

#include "platform/presenter.h"

namespace mv {

// Both show `strip` rows of a menu strip above the game picture: presented rows with negative
// y land there.
// Draws into the window's own surface and updates only the rectangles that changed.
std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, int32_t game_width, int32_t game_height,
                                                  int32_t strip);
// Draws through a renderer: the changed rectangles go into a streaming texture, which is then
// drawn whole. Null when no renderer can be made for the window.
std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window, int32_t game_width, int32_t game_height,
                                                   int32_t strip);

}  // namespace mv
