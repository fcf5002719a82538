// message_step over arbitrary message blocks: the input fills the block's counts, pen, settings
// and flags, its text, codes and per-item tables, sizes the window (with or without pixels) and
// gives each frame its keys and its step of the clock. Counts stay below the table sizes, as
// every append keeps them; everything else is taken as it comes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/host_state.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/font_source.h"
#include "script/script_context.h"
#include "text/font_list.h"
#include "text/message_display.h"

namespace {

using namespace mv;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return uint16_t(byte() | byte() << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

constexpr char kCodes[] = "12CRrPpE";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  VirtualClock clock(in.u32());
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  SyntheticFontSource fonts;
  Engine engine({&clock, &dialogs, &fs});
  engine.platform.fonts = &fonts;
  enumerate_fonts(engine);
  create_startup_display_tree(engine, 64, 48);

  const uint8_t shape = in.byte();
  DisplayObject* target = create_image_object(engine, "W0/window", 1);
  if (target && !(shape & 1)) allocate_pixels(*target, 1 + in.byte(), 1 + in.byte());
  engine.display->text_target = shape & 2 ? nullptr : target;

  MessageState& m = message_state(engine);
  m.item_count = in.u16() % kMessageCapacity;
  m.text_length = in.u16() % kMessageCapacity;
  m.item_index = in.u16() % kMessageCapacity;
  m.text_position = in.u16() % kMessageCapacity;
  m.x = int16_t(in.u16());
  m.y = int16_t(in.u16());
  m.display_mode = int8_t(in.byte() % 3);
  m.smooth = in.byte() % 3;
  m.blend = int8_t(in.byte() & 1);
  m.waiting = shape & 4;
  m.finished = shape & 8;
  m.restart_timer = shape & 16;
  m.skip = shape & 32;
  m.clock = in.u32();
  for (uint16_t& k : m.advance_keys) k = in.u16() % 1024;
  for (uint16_t& k : m.skip_keys) k = in.u16() % 1024;
  // Mostly known codes, one in sixteen any byte; sizes up to 300 and any delay.
  for (int32_t i = 0; i < m.item_count; ++i) {
    const uint8_t c = in.byte();
    m.codes[i] = (c & 0xF0) == 0xF0 ? char(c) : kCodes[c & 7];
    m.item_size[i] = int16_t(in.byte() + (c & 0x40 ? 44 : 0));
    m.item_delay[i] = int16_t(in.u16());
    m.item_colour[i] = int32_t(in.u32());
    m.item_bold[i] = int8_t(c >> 5 & 1);
  }
  for (int32_t i = 0; i < m.text_length; ++i) m.text[i] = char(in.byte());

  ScriptContext context;
  context.waiting_for_message = 1;
  for (int frame = 0; frame < 8 && context.waiting_for_message && !engine.stop; ++frame) {
    const uint8_t keys = in.byte();
    engine.host->key_counter[m.advance_keys[keys & 3]] = keys & 4 ? 1 : -1;
    engine.host->key_counter[m.skip_keys[keys >> 3 & 3]] = keys & 32 ? 2 : -1;
    engine.host->key_counter[kNoKey] = 0;
    clock.advance(in.u16());
    message_step(engine, context);
  }
  return 0;
}
