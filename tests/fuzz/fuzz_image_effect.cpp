// apply_image_effect with arbitrary arguments on small objects: the input picks the target,
// destination and second object among a few small images (some without pixels, one a
// container), which selecting arguments are present, the parameter, the region corners and
// the scaling size, and a text. Every operation must stay inside the buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/display_tree.h"
#include "graphics/graphics_commands.h"
#include "host/engine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/arguments.h"

namespace {

using namespace mv;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int64_t i64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(byte()) << (8 * i);
    return int64_t(v);
  }
  // Mostly small values around the images' sizes, sometimes anything.
  int64_t value() {
    uint8_t kind = byte();
    if (kind < 200) return int64_t(int8_t(byte()));
    if (kind < 250) return int64_t(int16_t(byte() | byte() << 8));
    return i64();
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

const char* const kNames[] = {"a", "b", "c", "box/", "none"};

void put(ArgumentSlots& slots, int& next, int id, int64_t value, const std::string& text = {}) {
  slots.presence[id] = uint8_t(next);
  slots.slots[next].id = id;
  slots.slots[next].value = value;
  slots.slots[next].text = text;
  slots.slots[next].expression = nullptr;
  ++next;
  slots.none_present = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  VirtualClock clock(0);
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  Engine engine({&clock, &dialogs, &fs});
  create_startup_display_tree(engine, 32, 24);
  create_container_object(engine, "W0/box", 1 + in.byte() % 9, 1 + in.byte() % 9, 2);
  for (const char* name : {"a", "b", "c"}) {
    DisplayObject* o = create_image_object(engine, std::string("W0/") + name, 1);
    uint8_t shape = in.byte();
    if (!o || shape == 0) continue;  // an object without pixels
    allocate_pixels(*o, 1 + shape % 7, 1 + (shape >> 4) % 6);
    for (size_t i = 0; i < size_t(o->width) * size_t(o->height) * 4; ++i) o->pixels[i] = in.byte();
    o->has_alpha = in.byte() & 1;
    o->opacity = int16_t(in.byte() % 257);
  }

  for (int step = 0; step < 4; ++step) {
    ArgumentSlots& slots = engine.arguments;
    slots = ArgumentSlots();
    int next = 1;
    put(slots, next, 0, 0, kNames[in.byte() % 5]);
    uint8_t objects = in.byte();
    if (objects & 1) put(slots, next, 2, 0, kNames[(objects >> 2) % 5]);
    if (objects & 2) put(slots, next, 4, 0, kNames[(objects >> 5) % 5]);
    if (in.byte() & 1) put(slots, next, 7, in.value());
    if (in.byte() & 1) put(slots, next, 8, 0, std::string(1 + in.byte() % 3, char(in.byte())));
    for (int id = 9; id <= 14; ++id)
      if (in.byte() & 1) put(slots, next, id, in.value());
    // One or two selecting arguments (15 ... 44) with small values.
    for (int k = 0; k < 2; ++k) {
      int id = 15 + in.byte() % 30;
      if (!slots.presence[id]) put(slots, next, id, in.byte() % 3);
    }
    engine.stop = false;
    apply_decoded_image_effect(engine);
  }
  return 0;
}
