#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

namespace mv {
namespace {

class SdlClipboard final : public Clipboard {
 public:
  // Holds SDL's video part for its own lifetime (SDL counts the users of a part).
  ~SdlClipboard() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  bool set_text(std::string_view utf8) override {
    const std::string text(utf8);
    return SDL_SetClipboardText(text.c_str()) == 0;
  }

  std::optional<std::string> text() override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* t = SDL_GetClipboardText();
    if (!t) return std::nullopt;
    std::string s(t);
    SDL_free(t);
    if (s.empty()) return std::nullopt;
    return s;
  }
};

}  // namespace

std::unique_ptr<Clipboard> open_sdl_clipboard(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SdlClipboard>();
}

}  // namespace mv
