#pragma once
// Reading a sound into its channel and streaming it into the device buffer: WAV from memory
// (compressed WAV converted once), Ogg Vorbis decoded one second at a time by a decoder opened
// for each fill. Everything here runs on the sound thread under the engine lock.
#include <cstdint>
#include <vector>

namespace mv {

struct SoundChannel;
struct SoundState;

// The 1930-byte silent WAV the keep-alive sound plays.
std::vector<uint8_t> silent_wav_image();

// Reads the channel's file (or builds the silent WAV for the keep-alive sound) and opens it:
// 0, 1 when the file is still being read for it (try again next tick), or an error code.
int load_sound(SoundState& s, SoundChannel& c);
// Parses the channel's file image and creates its buffers: 0 or an error code.
int open_sound(SoundState& s, SoundChannel& c);
// Positions the stream at `ms` (negative: that much silence first): 0 or an error code.
int seek_sound(SoundState& s, SoundChannel& c, int64_t ms);
// Produces one second of PCM and writes it into the device buffer at the fill offset.
int fill_half(SoundState& s, SoundChannel& c);

// The device buffer, decode and carry buffers go; the file image stays.
void release_buffers(SoundState& s, SoundChannel& c);
// Everything the channel holds goes; it is no longer suspended.
void release_channel(SoundState& s, SoundChannel& c);

}  // namespace mv
