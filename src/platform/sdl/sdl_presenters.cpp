#include "platform/sdl/sdl_presenters.h"

#include <cstring>

#include "platform/page_memory.h"
#include "platform/present_copy.h"
#include "platform/viewport.h"

namespace mv {

namespace {

bool is_exact_multiple(const Viewport& v) {
  return v.width % v.game_width == 0 && v.height % v.game_height == 0 &&
         v.width / v.game_width == v.height / v.game_height;
}

SDL_Rect to_sdl(const WindowRect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }

// A rectangle in game coordinates moved down by the menu strip's rows: the presenter's picture
// holds the strip on top, so rows above the game picture (negative y) land in the strip.
PresentRect below_strip(PresentRect r, int32_t strip) {
  r.y += strip;
  return r;
}

// The window surface path. A copy of the picture at game size (the shadow, the strip's rows on
// top) lets the presenter redraw the whole window by itself after a resize or a switch to full
// screen.
class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, SDL_Surface* shadow, int32_t strip)
      : window_(window), shadow_(shadow), strip_(strip) {}
  ~SurfacePresenter() override { SDL_FreeSurface(shadow_); }

  PresentPath path() const override { return PresentPath::surface; }

  bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) override {
    ClippedRect clipped[64];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      ClippedRect c;
      if (!clip_present_rect(below_strip(rects[i], strip_), image.width, image.height, shadow_->w, shadow_->h, c))
        continue;
      copy_rect_top_down(image, c, static_cast<uint8_t*>(shadow_->pixels), size_t(shadow_->pitch));
      if (n < 64) clipped[n] = c;
      ++n;
    }
    if (n > 64) return draw_all();  // more rectangles than we keep: redraw everything
    return draw(clipped, n);
  }

  void clear_black() override {
    SDL_FillRect(shadow_, nullptr, 0);
    draw_all();
  }

  void refresh() override { draw_all(); }

  bool read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    width = s->w;
    height = s->h;
    pixels.resize(size_t(width) * size_t(height) * 4);
    return SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                             pixels.data(), width * 4) == 0;
  }

 private:
  // Draws the changed rectangles, or everything when the window's surface is new.
  bool draw(const ClippedRect* rects, size_t count) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) return draw_all();
    Viewport v = fit_viewport(shadow_->w, shadow_->h, s->w, s->h);
    SDL_Rect updates[64];
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
      const ClippedRect& c = rects[i];
      WindowRect w = game_rect_to_window(v, c.x, c.y, c.width, c.height);
      updates[n++] = to_sdl(w);
      blit_part(s, v, c);
    }
    return n == 0 || SDL_UpdateWindowSurfaceRects(window_, updates, n) == 0;
  }

  // One rectangle from the shadow to the window. At an exact scale the source maps straight
  // onto the destination; otherwise the whole picture is stretched with the destination
  // clipped to the rectangle, so neighbouring updates sample the picture the same way.
  void blit_part(SDL_Surface* s, const Viewport& v, const ClippedRect& c) {
    SDL_Rect src{c.x, c.y, c.width, c.height};
    if (v.width == shadow_->w && v.height == shadow_->h) {
      SDL_Rect dst{v.x + c.x, v.y + c.y, c.width, c.height};
      SDL_BlitSurface(shadow_, &src, s, &dst);
    } else if (is_exact_multiple(v)) {
      SDL_Rect dst = to_sdl(game_rect_to_window(v, c.x, c.y, c.width, c.height));
      SDL_BlitScaled(shadow_, &src, s, &dst);
    } else {
      SDL_Rect clip = to_sdl(game_rect_to_window(v, c.x, c.y, c.width, c.height));
      SDL_Rect dst{v.x, v.y, v.width, v.height};
      SDL_SetClipRect(s, &clip);
      SDL_BlitScaled(shadow_, nullptr, s, &dst);
      SDL_SetClipRect(s, nullptr);
    }
  }

  bool draw_all() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return false;
    if (s != surface_ || s->w != surface_w_ || s->h != surface_h_)
      populate_pages(s->pixels, size_t(s->pitch) * size_t(s->h));
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
    Viewport v = fit_viewport(shadow_->w, shadow_->h, s->w, s->h);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_Rect dst{v.x, v.y, v.width, v.height};
    if (v.width == shadow_->w && v.height == shadow_->h)
      SDL_BlitSurface(shadow_, nullptr, s, &dst);
    else
      SDL_BlitScaled(shadow_, nullptr, s, &dst);
    return SDL_UpdateWindowSurface(window_) == 0;
  }

  SDL_Window* window_;
  SDL_Surface* shadow_;
  int32_t strip_;
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
};

// The renderer path: the texture holds the whole picture; every present draws all of it.
class RendererPresenter final : public Presenter {
 public:
  RendererPresenter(SDL_Renderer* renderer, SDL_Texture* texture, int32_t w, int32_t h, int32_t strip)
      : renderer_(renderer), texture_(texture), width_(w), height_(h), strip_(strip) {}
  ~RendererPresenter() override {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  PresentPath path() const override { return PresentPath::renderer; }

  bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      ClippedRect c;
      if (!clip_present_rect(below_strip(rects[i], strip_), image.width, image.height, width_, height_, c)) continue;
      SDL_Rect area{c.x, c.y, c.width, c.height};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, &area, &pixels, &pitch) != 0) return false;
      ClippedRect local = c;
      local.x = 0;
      local.y = 0;
      copy_rect_top_down(image, local, static_cast<uint8_t*>(pixels), size_t(pitch));
      SDL_UnlockTexture(texture_);
    }
    if (!render()) return false;
    SDL_RenderPresent(renderer_);
    return true;
  }

  void clear_black() override {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      for (int32_t y = 0; y < height_; ++y) std::memset(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch), 0, size_t(width_) * 4);
      SDL_UnlockTexture(texture_);
    }
    refresh();
  }

  void refresh() override {
    if (render()) SDL_RenderPresent(renderer_);
  }

  bool read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) override {
    // Read the drawn frame before it is swapped away: render it again, read, then show it.
    if (!render() || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
    pixels.resize(size_t(width) * size_t(height) * 4);
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
    SDL_RenderPresent(renderer_);
    return ok;
  }

 private:
  bool render() {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return false;
    Viewport v = fit_viewport(width_, height_, ow, oh);
    SDL_SetTextureScaleMode(texture_, is_exact_multiple(v) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect dst{v.x, v.y, v.width, v.height};
    return SDL_RenderCopy(renderer_, texture_, nullptr, &dst) == 0;
  }

  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  int32_t width_, height_;  // the texture: the strip's rows included
  int32_t strip_;
};

}  // namespace

std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, int32_t game_width, int32_t game_height,
                                                  int32_t strip) {
  SDL_Surface* shadow =
      SDL_CreateRGBSurfaceWithFormat(0, game_width, game_height + strip, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shadow) return nullptr;
  // Both buffers are written whole at once; their pages come in one call each.
  populate_pages(shadow->pixels, size_t(shadow->pitch) * size_t(shadow->h));
  SDL_FillRect(shadow, nullptr, 0);
  SDL_SetSurfaceBlendMode(shadow, SDL_BLENDMODE_NONE);  // copy colours, never blend by alpha
  return std::make_unique<SurfacePresenter>(window, shadow, strip);
}

std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window, int32_t game_width, int32_t game_height,
                                                   int32_t strip) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return nullptr;
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, game_width,
                                           game_height + strip);
  if (!texture) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  // Alpha is the picture's own business; the window shows the colours as they are.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  auto p = std::make_unique<RendererPresenter>(renderer, texture, game_width, game_height + strip, strip);
  p->clear_black();
  return p;
}

}  // namespace mv
