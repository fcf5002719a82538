/*
 * Turns the game's arguments into a screen-saver command and reads the preview picture stored in
 * the executable's trailer. read_preview finds the preview bytes right after the image and the
 * trailer, and decode_preview checks the bitmap headers and turns its padded blue-green-red rows
 * into top-down red-green-blue pixels. Argument parsing and decoding share no state.
 */
#include "host/screen_saver.h"

#include "common/le_reader.h"
#include "host/exe_trailer.h"
#include "platform/host_file.h"

namespace mv {
namespace {

// The pixels are read right after the two headers, at byte 54; only 24-bit pictures are accepted,
// so no colour table is looked for.
constexpr size_t kFileHeader = 14, kInfoHeader = 40, kPixelsAt = kFileHeader + kInfoHeader;
constexpr int32_t kMaxPreviewSide = 8192;

// The option letter of an argument in lower case, or 0 when it is no option.
char option_letter(const std::string& arg) {
  // Only the second character counts, so "/s:123" gives 's'; a lone "/" or "-" is no option.
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
  char c = arg[1];
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool parse_handle(const std::string& s, uint64_t& out) {
  // At most 19 digits keeps the value below 10^19, inside uint64_t, so the loop cannot overflow.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  out = v;
  return true;
}

}  // namespace

ScreenSaverCommand parse_screen_saver_arguments(const std::vector<std::string>& arguments) {
  ScreenSaverCommand command;
  const size_t n = arguments.size();
  const char letter = n >= 2 ? option_letter(arguments[1]) : 0;
  // Only exactly three arguments preview: {"game", "/P", "123"} previews into window 123, while a
  // handle of 0 or one with a non-digit ends the run.
  if (n == 3 && letter == 'p') {
    command.action = parse_handle(arguments[2], command.preview_window) && command.preview_window != 0
                         ? ScreenSaverAction::preview
                         : ScreenSaverAction::end;
  } else if (n == 3 && letter == 'a') {
    command.action = ScreenSaverAction::end;
  } else if (n <= 1 || (n == 2 && letter == 'c')) {
    command.action = ScreenSaverAction::about;
  }
  return command;
}

std::optional<PreviewPicture> decode_preview(const uint8_t* data, size_t size) {
  if (!data || size < kPixelsAt) return std::nullopt;
  const uint8_t* info = data + kFileHeader;
  const uint32_t header_size = load_u32(info);
  const int32_t width = int32_t(load_u32(info + 4));
  const int32_t height = int32_t(load_u32(info + 8));
  const uint16_t bits = load_u16(info + 14);
  const uint32_t compression = load_u32(info + 16);
  if (header_size != kInfoHeader || bits != 24 || compression != 0) return std::nullopt;
  // Bounding width and |height| by 8192 keeps stride * rows far from overflow and makes negating
  // the height defined.
  if (width < 1 || width > kMaxPreviewSide || height == 0 || height < -kMaxPreviewSide || height > kMaxPreviewSide)
    return std::nullopt;
  const size_t rows = size_t(height < 0 ? -int64_t(height) : height);
  // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, stride 16.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  // The whole pixel area, padding included, must lie inside the bytes given; a 5 by 2 picture
  // needs 32 bytes after the 54 of headers.
  if (stride * rows > size - kPixelsAt) return std::nullopt;

  PreviewPicture picture;
  picture.width = width;
  picture.height = int32_t(rows);
  picture.rgb.resize(size_t(width) * 3 * rows);
  for (size_t y = 0; y < rows; ++y) {
    // Rows are stored bottom-up unless the height is negative.
    const size_t stored = height > 0 ? rows - 1 - y : y;
    const uint8_t* src = data + kPixelsAt + stored * stride;
    uint8_t* dst = picture.rgb.data() + y * size_t(width) * 3;
    for (int32_t x = 0; x < width; ++x) {
      // Stored order is blue, green, red; the outer bytes are swapped.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return picture;
}

std::optional<PreviewPicture> read_preview(const std::string& executable) {
  ExeTrailer trailer = read_exe_trailer(executable);
  if (!trailer.screen_saver || trailer.preview_size == 0) return std::nullopt;
  std::unique_ptr<ReadFile> file = open_host_file(executable);
  // The preview lies right after the executable image and the trailer.
  if (!file || !file->seek(int64_t(trailer.image_size) + kExeTrailerSize)) return std::nullopt;
  std::vector<uint8_t> bytes(trailer.preview_size);
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return decode_preview(bytes.data(), bytes.size());
}

}  // namespace mv
