#pragma once
// The payload of a sound node: what it plays, where it stands in the stream, its fade and
// the device buffer it plays through. The sound thread owns the playing state; the main thread
// reads and writes the fields only under the engine lock.
#include <cstdint>
#include <string>
#include <vector>

#include "script/named_tree.h"
#include "sound/mixer.h"

namespace mv {

enum class SoundFormat : int8_t { none = 0, ogg = 1, wav = 2 };

// 0 idle, 1 loaded, 2 fading toward the target, 3 playing at the target, 4 fading out to stop.
enum SoundChannelState : int8_t { kIdle = 0, kLoaded = 1, kFading = 2, kPlaying = 3, kFadingOut = 4 };

struct SoundChannel final : NodePayload {
  SoundChannel() : NodePayload(PayloadKind::sound) {}

  std::string file_name;  // resource name of the loaded file; empty when none
  SoundFormat format = SoundFormat::none;
  int8_t audible = 1;  // 0 forces the device volume to silence
  int8_t state = kIdle;
  int8_t suspended = 0;  // stopped while the window is inactive
  int32_t loop_count = 0;  // passes to play, 0 endless (the main thread's copy)
  int32_t passes_done = 0;
  int32_t fill_loop_count = 0;  // the decoder's copy
  int64_t played_bytes = 0;     // since the last (re)start, positioned in the stream
  int64_t length = 0;           // ms
  int32_t start_position = 0;   // ms; negative: that much silence first
  int32_t loop_position = 0;    // ms
  int32_t suspend_time = 0;
  int32_t end_position = 0;  // ms, at most the length
  int32_t pan = 256;         // 0 ... 512
  int32_t frequency = 256;   // 0 ... 512, 256 the file's rate
  int32_t volume = 256;      // current, 0 ... 256
  int32_t fade_start_volume = 0;
  int32_t target_volume = 256;
  int32_t previous_target = 256;
  int32_t target_before_stop = 256;  // given back when a fade-out has ended
  int32_t fade_time = 0;
  int32_t fade_slope = 0;  // volume x 1024 per ms
  int32_t fade_start = 0;
  int32_t fade_end = 0;  // when the target was reached; 0 while fading

  bool has_image = false;
  bool converted = false;  // the image holds converted PCM in the format block's layout
  std::vector<uint8_t> file_image;  // the whole file, or converted PCM for a compressed WAV
  std::vector<uint8_t> decode_buffer;  // one second + 4096 bytes
  std::vector<uint8_t> carry_buffer;   // 4096 bytes
  int32_t fill_offset = 0;
  int32_t last_cursor = 0;
  int64_t decoded_bytes = 0;  // since the last seek, positioned in the stream
  int8_t next_half = 1;
  int64_t decoder_position = 0;  // Ogg: sample; WAV: byte offset in the PCM
  int32_t carry_bytes = 0;
  int64_t silence_bytes = 0;
  int64_t bytes_per_second = 0;
  int device_buffer = -1;       // mixer buffer, -1 none
  int64_t stream_position = 0;  // read position of the Ogg memory stream
  size_t pcm_offset = 0;        // WAV PCM inside the file image
  size_t pcm_size = 0;
  int32_t buffer_bytes = 0;
  PcmFormat format_block;
};

inline SoundChannel* sound_channel_of(const NamedNode* node) {
  return node ? node->payload_as<SoundChannel>(PayloadKind::sound) : nullptr;
}

}  // namespace mv
