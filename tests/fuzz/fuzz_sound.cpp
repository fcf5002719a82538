// Any bytes as a WAV file (with its conversion) and as an Ogg file, then fills with start, loop
// and end positions and a loop count taken from the input: opening must refuse or succeed
// cleanly, and every fill must end (no spin) without touching memory outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/le_reader.h"
#include "sound/sound_channel.h"
#include "sound/sound_decoding.h"
#include "sound/sound_state.h"

using namespace mv;

namespace {

void stream(const uint8_t* settings, const uint8_t* data, size_t size, SoundFormat format) {
  SoundState s;
  s.mixer = std::make_unique<Mixer>(44100, 1024);
  SoundChannel c;
  c.format = format;
  c.file_image.assign(data, data + size);
  c.has_image = true;
  if (open_sound(s, c) != 0) return;
  c.start_position = int32_t(load_u32(settings)) % 20000 - 5000;
  c.loop_position = int32_t(load_u32(settings + 4)) % 20000 - 5000;
  c.end_position = int32_t(std::min<int64_t>(int32_t(load_u32(settings + 8)) % 20000, c.length));
  c.fill_loop_count = int32_t(settings[12] % 5);
  if (seek_sound(s, c, c.start_position) != 0) return;
  for (int fill = 0; fill < 3; ++fill) {
    c.fill_offset = fill % 2 ? int32_t(c.bytes_per_second) : 0;
    if (fill_half(s, c) != 0) return;
    // A moved end may be behind the point reached.
    if (fill == 0) c.end_position = int32_t(settings[13]) * 7;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  stream(data, data + 16, size - 16, SoundFormat::wav);
  stream(data, data + 16, size - 16, SoundFormat::ogg);
  return 0;
}
