#pragma once
// A screen-saver build (its trailer carries a preview picture) reads the screen-saver command
// line from the game's arguments: /p HANDLE previews into a window of the desktop, /a ends,
// /c or no argument shows the version box, anything else (/s) runs the game full screen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/preview_host.h"

namespace mv {

enum class ScreenSaverAction : uint8_t { run, preview, end, about };

struct ScreenSaverCommand {
  ScreenSaverAction action = ScreenSaverAction::run;
  uint64_t preview_window = 0;  // /p: the window to draw into
};

// `arguments` as the game sees them: the program first. An option is an argument of two or
// more characters starting with '/' or '-'; its letter is compared without regard to case.
// A /p whose handle is not a decimal number ends the run.
ScreenSaverCommand parse_screen_saver_arguments(const std::vector<std::string>& arguments);

// The preview picture, top row first, 3 bytes per pixel in red, green, blue order.
using PreviewPicture = PreviewImage;

// Decodes the preview bitmap of a trailer: a 14-byte file header, a 40-byte information header
// (24 bits, uncompressed, width and |height| 1 ... 8192), then the padded rows, which must lie
// inside the preview. Empty for anything else: no preview is shown.
std::optional<PreviewPicture> decode_preview(const uint8_t* data, size_t size);

// Reads the preview of the executable at a host path (its trailer's preview bytes); empty when
// it has none or it does not decode.
std::optional<PreviewPicture> read_preview(const std::string& executable);

// The text of the version box.
inline constexpr char kScreenSaverAboutText[] =
    "\x83\x58\x83\x4e\x83\x8a\x81\x5b\x83\x93\x83\x5a\x81\x5b\x83\x6f\x81\x5b\n\nVersion 1.00";
inline constexpr char kScreenSaverAboutCaption[] = "\x8f\xee\x95\xf1";

}  // namespace mv
