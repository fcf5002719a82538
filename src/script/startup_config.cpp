// The start-up configuration (mvbin\mvcfg.mbn): screen size, title and options.
#include "common/le_reader.h"
#include "host/engine.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"
#include "script/errors.h"

namespace mv {
namespace {

constexpr uint32_t kErrorTitleTooLong = 901000;
constexpr uint32_t kErrorBadConfig = 901020;
// The title length is checked against this before any title byte is read.
constexpr size_t kMaxTitle = 128;

// Without a platform display, a HeadlessDisplay answers, so a width and height are always
// produced.
void desktop_size(Engine& engine, int32_t& width, int32_t& height) {
  HeadlessDisplay fallback;
  Display* display = engine.platform.display ? engine.platform.display : &fallback;
  width = display->desktop_width();
  height = display->desktop_height();
}

}  // namespace

// Layout: 20 skipped bytes, width, height, 8 image search bytes, 4 sound search bytes, frame
// thread mode, four flags stored as 32 bits and cut to a byte, 4 skipped bytes, a 16-bit title
// length, then the title. Returns 0, or 1 after a report.
int load_startup_config(Engine& engine) {
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kConfigFile, bytes) != 0) return 1;
  StartupConfig& config = engine.scripts->config;
  LeReader r(bytes.data(), bytes.size());
  r.skip(20);
  int32_t width = r.i32();
  int32_t height = r.i32();
  const uint8_t* image_order = r.bytes(8);
  const uint8_t* sound_order = r.bytes(4);
  int32_t frame_thread_mode = r.i32();
  uint8_t debug_mode = uint8_t(r.u32());
  uint8_t sound_enabled = uint8_t(r.u32());
  uint8_t resizable_frame = uint8_t(r.u32());
  uint8_t window_frame = uint8_t(r.u32());
  r.skip(4);
  uint16_t title_length = r.u16();
  // One check covers every fixed field read above.
  if (!r.ok()) {
    report_damaged(engine, kConfigFile);
    return 1;
  }

  // 0 by 0 means the desktop size. Otherwise 640 by 480 passes, while a width of 100 sets the
  // minimum 128 by 16 and fails.
  if (width == 0 && height == 0) {
    desktop_size(engine, width, height);
  } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
    config.width = 128;
    config.height = 16;
    report_error_unlocated(engine, kErrorBadConfig, true);
    return 1;
  }
  config.width = width;
  config.height = height;

  // An over-long title leaves a single space as the title.
  if (title_length > kMaxTitle) {
    config.title = " ";
    report_error_unlocated(engine, kErrorTitleTooLong, true);
    return 1;
  }
  const uint8_t* title = r.bytes(title_length);
  if (!r.ok()) {
    report_damaged(engine, kConfigFile);
    return 1;
  }
  config.title.assign(reinterpret_cast<const char*>(title), title_length);
  // An empty title becomes a single space as well.
  if (config.title.empty()) config.title = " ";

  // Checked after the size and title are stored, so those stay set when the mode fails.
  if (frame_thread_mode != 0 && frame_thread_mode != 1) {
    report_error_unlocated(engine, kErrorBadConfig, true);
    return 1;
  }
  config.frame_thread_mode = frame_thread_mode;
  config.debug_mode = debug_mode;
  config.sound_enabled = sound_enabled;
  config.resizable_frame = resizable_frame;
  config.window_frame = window_frame;
  std::copy(image_order, image_order + 8, config.image_search_order);
  std::copy(sound_order, sound_order + 4, config.sound_search_order);
  return 0;
}

}  // namespace mv
