#pragma once
#include <memory>
#include <string>

#include "platform/clipboard.h"

namespace mv {

// The desktop clipboard through SDL; null with the reason in `error` when SDL's video part
// cannot start. Like the windows, it is used only from the thread that opened it (the frame
// thread reaches it through the main-thread stand-in).
std::unique_ptr<Clipboard> open_sdl_clipboard(std::string* error);

}  // namespace mv
