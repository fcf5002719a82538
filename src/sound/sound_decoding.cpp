/*
 * Loads a channel's sound into memory and streams it into the channel's device buffer, one second
 * per fill. load_sound takes the file image, or builds the silent WAV for the keep-alive node.
 * open_sound then parses the image into format_block, length and end_position, and sizes the
 * buffers through create_buffers. seek_sound sets decoded_bytes, silence_bytes and
 * decoder_position. fill_half builds bytes_per_second bytes from the carry, pending silence and
 * read_chunk, and writes them at fill_offset. Each Ogg decoder is opened over the in-memory image
 * with stream_position as its read cursor, and is cleared again before its function returns; WAV
 * reads copy straight from the image.
 */
#include "sound/sound_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/le_reader.h"
#include "platform/pcm_conversion.h"
#include "script/named_tree.h"
#include "sound/ogg_stream.h"
#include "sound/sound_channel.h"
#include "sound/sound_files.h"
#include "sound/sound_state.h"
#include "sound/wav_reader.h"

namespace mv {
namespace {

// The order key that marks the keep-alive node, whose load builds the silent image instead of
// reading a file; it must equal kKeepAliveKey in sound_system.cpp.
constexpr int64_t kKeepAliveKey = 999999999;
// The most bytes one read asks for. It is also the carry buffer's size and the decode buffer's
// slack past one second, because the last read of a fill can run past bytes_per_second by less
// than one chunk.
constexpr int32_t kChunk = 4096;
// read_chunk reports such a read as the end of the stream, so fill_half loops or pads with
// silence.
constexpr int32_t kShortRead = 32;  // an Ogg read below this counts as nothing

namespace code {
// Every code is negative and ends the ticks; the failure dialog shows it negated. ogg_chained must
// equal kChainedOgg in sound_system.cpp, which gives that code its own message.
constexpr int image_held = -1010, read_failed = -1020;
constexpr int ogg_open = -1030, ogg_not_seekable = -1040, ogg_chained = -1045, ogg_no_info = -1050;
constexpr int ogg_buffer = -1120;
constexpr int seek_open = -2010, seek_failed = -2020;
constexpr int fill_open = -3010, fill_seek = -3020, fill_write = -3030, fill_lock = -3040;
constexpr int loop_seek = -4030;
constexpr int ogg_hole = -90001, ogg_bad_link = -90002;
constexpr int wav_convert = -10200, wav_buffer = -10560;
}  // namespace code

// The view points at file_image and at the channel's stream_position, so every decoder opened over
// it moves the same cursor.
OggMemoryStream stream_of(SoundChannel& c) {
  return OggMemoryStream{c.file_image.data(), c.file_image.size(), &c.stream_position};
}

// Narrows a millisecond count to int32, e.g. 3,000,000,000 ms becomes INT32_MAX.
int32_t clamp_ms(int64_t ms) { return int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)); }

// The decode and carry buffers and the device buffer of two seconds, once the format is known.
int create_buffers(SoundState& s, SoundChannel& c, int buffer_error) {
  // The layout is checked before anything is sized from it.
  if (!mixer_accepts(c.format_block)) return buffer_error;
  // For example, 2 channels of 16 bits (block_align 4) at 44100 Hz give 176,400 bytes per second.
  // The device buffer holds two of these seconds, and each fill writes one of them.
  c.bytes_per_second = int64_t(c.format_block.block_align) * c.format_block.rate;
  c.buffer_bytes = int32_t(2 * c.bytes_per_second);
  c.carry_buffer.assign(kChunk, 0);
  c.decode_buffer.assign(size_t(c.bytes_per_second) + kChunk, 0);
  // Without a mixer the buffer stays -1, which is reported as buffer_error.
  c.device_buffer = s.mixer ? s.mixer->create_buffer(c.format_block, uint32_t(c.buffer_bytes)) : -1;
  return c.device_buffer < 0 ? buffer_error : 0;
}

// Opens a decoder only to read the stream's facts. The format is 16-bit with block_align of 2
// bytes per channel, matching the 2-byte words read_chunk asks ov_read for.
int open_ogg(SoundState& s, SoundChannel& c) {
  OggMemoryStream stream = stream_of(c);
  OggVorbis_File vf;
  if (open_ogg_memory(vf, stream) != 0) return code::ogg_open;
  int result = 0;
  vorbis_info* info = nullptr;
  // The first failing check decides the code; info is only read once all checks have passed.
  if (!ov_seekable(&vf)) result = code::ogg_not_seekable;
  else if (ov_streams(&vf) != 1) result = code::ogg_chained;
  else if (!(info = ov_info(&vf, -1))) result = code::ogg_no_info;
  if (result == 0) {
    double total = ov_time_total(&vf, -1);
    // Truncates to whole milliseconds, e.g. 12.3456 s gives 12345; a non-positive total gives 0.
    c.length = total > 0 ? int64_t(total * 1000) : 0;
    c.end_position = clamp_ms(c.length);
    c.format_block = PcmFormat{info->channels, 16, int32_t(std::clamp<long>(info->rate, 0, INT32_MAX)),
                               2 * info->channels};
  }
  // The probing decoder is cleared on every path before any buffer is created.
  ov_clear(&vf);
  return result != 0 ? result : create_buffers(s, c, code::ogg_buffer);
}

// The first open parses the WAV. PCM plays from the image in place, while other tags are converted
// once to 16-bit PCM that replaces the image. `converted` makes a later open skip the parsing,
// since the image is then raw PCM and no longer a WAV file.
int open_wav(SoundState& s, SoundChannel& c) {
  if (!c.converted) {
    WavLayout layout;
    // read_wav_layout's nonzero code is returned unchanged.
    if (int r = read_wav_layout(c.file_image.data(), c.file_image.size(), layout)) return r;
    const WaveFormat& f = layout.format;
    if (f.tag == kWaveFormatPcm) {
      // PCM plays from the file image in place.
      c.pcm_offset = layout.data_offset;
      c.pcm_size = layout.data_size;
      c.format_block = PcmFormat{f.channels, f.bits, int32_t(std::min<uint32_t>(f.rate, INT32_MAX)), f.block_align};
    } else {
      ConvertedPcm pcm;
      if (convert_to_pcm16(c.file_image.data(), c.file_image.size(), pcm) != 0) return code::wav_convert;
      c.file_image = std::move(pcm.pcm);
      c.converted = true;
      c.pcm_offset = 0;
      c.pcm_size = c.file_image.size();
      c.format_block = PcmFormat{pcm.channels, 16, pcm.rate, 2 * pcm.channels};
    }
  }
  const PcmFormat& f = c.format_block;
  // Nothing below divides by a zero from the file.
  if (f.channels <= 0 || f.rate <= 0 || f.block_align <= 0) return code::wav_buffer;
  // For example, 1,764,000 PCM bytes at 176,400 per second give 10,000 ms; the integer division
  // truncates any part of a millisecond.
  int64_t per_second = int64_t(f.block_align) * f.rate;
  c.length = int64_t(c.pcm_size) * 1000 / per_second;
  c.end_position = clamp_ms(c.length);
  return create_buffers(s, c, code::wav_buffer);
}

// Fills `bytes` of the format's silence.
void fill_silence(SoundChannel& c, uint8_t* at, size_t bytes) {
  // 8-bit PCM is unsigned, so its silence is the midpoint 0x80; every other width uses zero bytes.
  std::memset(at, c.format_block.bits == 8 ? 0x80 : 0, bytes);
}

// A negative time seeks to 0, because the silence added by seek_to covers the gap.
// decoder_position stores the sample position that fill_half later passes to ov_pcm_seek.
int ogg_seek_open(SoundChannel& c, OggVorbis_File& vf, int64_t ms) {
  if (ov_time_seek(&vf, double(std::max<int64_t>(ms, 0)) / 1000.0) != 0) return code::seek_failed;
  c.decoder_position = ov_pcm_tell(&vf);
  return 0;
}

// The common part of a seek; an Ogg seek inside a fill uses the fill's decoder.
int seek_to(SoundChannel& c, int64_t ms, OggVorbis_File* open_decoder) {
  const int64_t bps = c.bytes_per_second;
  const int64_t align = std::max<int64_t>(c.format_block.block_align, 1);
  // A seek at or past the end is pulled back 10 ms, e.g. length 5000 and ms 6000 give 4990.
  if (ms >= c.length) ms = c.length - 10;
  // Silence is added to any already pending and rounded down to whole frames, e.g. -100 ms at
  // 176,400 bytes per second adds 17,640 bytes.
  if (ms < 0) c.silence_bytes += (-ms * bps / 1000) / align * align;
  // This is negative for a negative time, so fill_half's distance to the end position still counts
  // the silence bytes it produces.
  c.decoded_bytes = ms * bps / 1000;
  if (c.format == SoundFormat::ogg) {
    if (open_decoder) return ogg_seek_open(c, *open_decoder, ms);
    OggMemoryStream stream = stream_of(c);
    OggVorbis_File vf;
    if (open_ogg_memory(vf, stream) != 0) return code::seek_open;
    int r = ogg_seek_open(c, vf, ms);
    ov_clear(&vf);
    return r;
  }
  // The byte offset is aligned down to a frame and clamped between 0 and the last whole frame,
  // e.g. 1000 ms at 176,400 bytes per second gives 176,400.
  int64_t at = std::max<int64_t>(ms, 0) * bps / 1000 / align * align;
  int64_t last = int64_t(c.pcm_size) - align;
  c.decoder_position = std::max<int64_t>(std::min(at, last), 0);
  return 0;
}

// One chunk from the stream into `out`: bytes produced (0 at the end) or an error code.
int64_t read_chunk(SoundChannel& c, OggVorbis_File* vf, uint8_t* out, int32_t chunk) {
  // A chunk of 0 yields 0, which fill_half takes as the end of the stream.
  if (chunk <= 0) return 0;
  if (vf) {
    int section = 0;
    // The arguments 0, 2, 1 ask for little-endian, 2-byte, signed samples, the 16-bit layout
    // open_ogg declared.
    long r = ov_read(vf, reinterpret_cast<char*>(out), chunk, 0, 2, 1, &section);
    // Holes and bad links get their own codes; any other negative result passes through as it is.
    if (r == OV_HOLE) return code::ogg_hole;
    if (r == OV_EBADLINK) return code::ogg_bad_link;
    if (r < 0) return r;
    return r < kShortRead ? 0 : r;
  }
  // WAV data is copied from the image at pcm_offset plus decoder_position, up to `chunk` bytes,
  // and yields 0 once the data is used up.
  int64_t left = int64_t(c.pcm_size) - c.decoder_position;
  int64_t n = std::clamp<int64_t>(left, 0, chunk);
  std::memcpy(out, c.file_image.data() + c.pcm_offset + size_t(c.decoder_position), size_t(n));
  c.decoder_position += n;
  return n;
}

}  // namespace

// Writes the header fields little-endian at fixed offsets, with the chunk tags in order; the bytes
// after the data header stay zero. The RIFF size 1922 is the image less its first 8 bytes, and the
// data size 1872 covers everything after byte 58.
std::vector<uint8_t> silent_wav_image() {
  std::vector<uint8_t> w(1930, 0);
  std::memcpy(&w[0], "RIFF", 4);
  store_u32(&w[4], 1922);
  std::memcpy(&w[8], "WAVEfmt ", 8);
  store_u32(&w[16], 18);
  store_u16(&w[20], 1);
  store_u16(&w[22], 2);
  store_u32(&w[24], 44100);
  store_u32(&w[28], 176400);
  store_u16(&w[32], 4);
  store_u16(&w[34], 16);
  std::memcpy(&w[38], "fact", 4);
  store_u32(&w[42], 4);
  store_u32(&w[46], 468);
  std::memcpy(&w[50], "data", 4);
  store_u32(&w[54], 1872);
  return w;
}

// A channel that already holds an image is refused. A result of 1 from take_sound_file is passed
// up, so load_entry keeps the load queued for the next run. The flags are reset so open_wav parses
// the fresh image.
int load_sound(SoundState& s, SoundChannel& c) {
  if (c.has_image) return code::image_held;
  if (c.node && c.node->order_key == kKeepAliveKey) {
    c.file_image = silent_wav_image();
  } else {
    int r = take_sound_file(s, c.file_name, c.file_image);
    if (r > 0) return 1;
    if (r < 0) return code::read_failed;
  }
  c.has_image = true;
  c.converted = false;
  c.stream_position = 0;
  return open_sound(s, c);
}

int open_sound(SoundState& s, SoundChannel& c) {
  // Any earlier device buffer is released before a new one is created. The parser is picked by the
  // channel's format field, not by the file's content.
  release_buffers(s, c);
  return c.format == SoundFormat::ogg ? open_ogg(s, c) : open_wav(s, c);
}

int seek_sound(SoundState&, SoundChannel& c, int64_t ms) { return seek_to(c, ms, nullptr); }

// Builds exactly one second at the start of decode_buffer: the carry from the last fill, then
// pending silence, then reads bounded by end_position. At the end of the stream it either seeks to
// loop_position or pads the rest with silence. Bytes read past the second are carried into the
// next fill.
int fill_half(SoundState& s, SoundChannel& c) {
  const int64_t bps = c.bytes_per_second;
  const int64_t align = std::max<int64_t>(c.format_block.block_align, 1);
  // Buffers missing or smaller than create_buffers made them, or a carry that cannot fit, end in
  // fill_lock.
  if (bps <= 0 || c.decode_buffer.size() < size_t(bps) + kChunk || c.carry_buffer.size() < size_t(kChunk) ||
      c.carry_bytes < 0 || c.carry_bytes > kChunk)
    return code::fill_lock;
  uint8_t* buf = c.decode_buffer.data();
  std::memcpy(buf, c.carry_buffer.data(), size_t(c.carry_bytes));
  int64_t n = c.carry_bytes;

  OggVorbis_File vf;
  OggVorbis_File* decoder = nullptr;
  OggMemoryStream stream = stream_of(c);
  if (c.format == SoundFormat::ogg) {
    if (open_ogg_memory(vf, stream) != 0) return code::fill_open;
    decoder = &vf;
    // The fresh decoder resumes where the last fill stopped.
    if (ov_pcm_seek(&vf, c.decoder_position) != 0) {
      ov_clear(&vf);
      return code::fill_seek;
    }
  }
  auto close = [&] {
    if (decoder) ov_clear(decoder);
    decoder = nullptr;
  };

  int64_t produced = 0;  // since the last seek
  bool after_loop_seek = false;
  while (n < bps) {
    if (c.silence_bytes > 0) {
      int64_t k = std::min(c.silence_bytes, bps - n);
      fill_silence(c, buf + n, size_t(k));
      c.silence_bytes -= k;
      n += k;
      produced += k;
      continue;
    }
    // The chunk stops at the end position; it can come out negative when the end was moved
    // behind the point already reached.
    int64_t before_end = int64_t(c.end_position) * bps / 1000 - c.decoded_bytes - produced;
    // For example, an end of 10,000 ms at 176,400 bytes per second is byte 1,764,000; with
    // 1,762,000 bytes already counted, before_end is 2000, so the chunk is 2000. A negative
    // before_end gives a chunk of 0, which reads as the end.
    int64_t chunk = kChunk;
    if (before_end < kChunk) chunk = std::max<int64_t>(before_end, 0) / align * align;
    int64_t got = read_chunk(c, decoder, buf + n, int32_t(std::clamp<int64_t>(chunk, 0, kChunk)));
    if (got < 0) {
      close();
      // Emptying the decode buffer makes every later fill fail the size check with fill_lock.
      c.decode_buffer.clear();
      return int(got);
    }
    if (got == 0) {
      // A pass that yields nothing right after a loop seek would loop forever: silence instead.
      if (c.fill_loop_count == 1 || after_loop_seek) {
        fill_silence(c, buf + n, size_t(bps - n));
        n = bps;
        break;
      }
      if (c.fill_loop_count > 0) --c.fill_loop_count;
      // This also resets decoded_bytes to the loop point's offset, and adds silence when
      // loop_position is negative.
      if (seek_to(c, c.loop_position, decoder) != 0) {
        close();
        return code::loop_seek;
      }
      // decoded_bytes now counts from the loop point, so bytes from before the seek must not be
      // added to it.
      produced = 0;
      after_loop_seek = true;
      continue;
    }
    after_loop_seek = false;
    n += got;
    produced += got;
  }
  c.decoded_bytes += produced;
  if (decoder) c.decoder_position = ov_pcm_tell(decoder);
  close();
  // The carry is under kChunk, because n was below bytes_per_second before the last read of at
  // most kChunk bytes, and silence never overshoots.
  c.carry_bytes = int32_t(n - bps);
  std::memcpy(c.carry_buffer.data(), buf + bps, size_t(c.carry_bytes));
  // The second goes into the two-second device buffer at fill_offset.
  if (!s.mixer || !s.mixer->write(c.device_buffer, uint32_t(c.fill_offset), buf, uint32_t(bps))) return code::fill_write;
  return 0;
}

void release_buffers(SoundState& s, SoundChannel& c) {
  // device_buffer -1 means none is held, so a second release does nothing to the mixer;
  // shrink_to_fit gives the memory back.
  if (c.device_buffer >= 0 && s.mixer) s.mixer->release_buffer(c.device_buffer);
  c.device_buffer = -1;
  c.decode_buffer.clear();
  c.decode_buffer.shrink_to_fit();
  c.carry_buffer.clear();
  c.carry_buffer.shrink_to_fit();
}

// Clearing has_image lets load_sound accept the channel again.
void release_channel(SoundState& s, SoundChannel& c) {
  release_buffers(s, c);
  c.file_image.clear();
  c.file_image.shrink_to_fit();
  c.has_image = false;
  c.converted = false;
  c.suspended = 0;
}

}  // namespace mv
