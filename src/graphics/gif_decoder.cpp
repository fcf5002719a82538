// GIF files (87a and 89a): every image of the file is kept as a GifFrame with the palette and
// graphic control values in force when it was read; the object shows frame 0 after loading.
// The reader walks the file with a position counter; bytes past the end read as zero, so a
// cut file ends in a zero block introducer and is refused there.
#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/gif_frame.h"
#include "graphics/image_decoding.h"

namespace mv {

namespace {

// All frames of one file together may hold at most this many colour indices.
constexpr uint64_t kMaxIndexBytes = uint64_t(256) << 20;
constexpr int kDictionarySize = 4096;

class GifReader {
 public:
  GifReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() {
    uint16_t lo = u8();
    return uint16_t(lo | u8() << 8);
  }
  void skip(size_t n) { pos_ = n > size_ - pos_ ? size_ : pos_ + n; }
  // Skips sub-blocks up to and including the zero-length terminator (or the end of the file).
  void skip_sub_blocks() {
    while (uint8_t n = u8()) skip(n);
  }
  void read_palette(std::array<uint8_t, 256 * 3>& palette, uint8_t packed) {
    size_t entries = size_t(1) << ((packed & 7) + 1);
    for (size_t i = 0; i < entries * 3; ++i) palette[i] = u8();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The bytes of an image's data sub-blocks as one stream.
class SubBlockStream {
 public:
  explicit SubBlockStream(GifReader& r) : r_(r) {}
  // Next data byte, or -1 once the zero-length terminator has been read.
  int next() {
    if (ended_) return -1;
    while (left_ == 0) {
      left_ = r_.u8();
      if (left_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    --left_;
    return r_.u8();
  }
  // Skips what is left of the data, terminator included.
  void finish() {
    if (ended_) return;
    r_.skip(left_);
    r_.skip_sub_blocks();
    ended_ = true;
  }

 private:
  GifReader& r_;
  size_t left_ = 0;
  bool ended_ = false;
};

// Decodes LZW codes into out[0 .. count). A code that the dictionary cannot hold yet ends the
// data; indices not reached stay 0. A minimum code size outside 1 ... 11 gives no indices.
void decode_lzw(SubBlockStream& in, int min_size, uint8_t* out, size_t count) {
  if (min_size < 1 || min_size > 11) return;
  static_assert(kDictionarySize <= 65536);
  uint16_t prefix[kDictionarySize];
  uint8_t suffix[kDictionarySize];
  uint8_t first[kDictionarySize];
  uint16_t length[kDictionarySize];
  const int clear = 1 << min_size;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = first[i] = uint8_t(i);
    length[i] = 1;
  }
  int next = clear + 2;
  int width = min_size + 1;
  int prev = -1;
  uint32_t bit_buffer = 0;
  int bits = 0;
  size_t pos = 0;
  while (pos < count) {
    while (bits < width) {
      int b = in.next();
      if (b < 0) return;
      bit_buffer |= uint32_t(b) << bits;
      bits += 8;
    }
    int code = int(bit_buffer & ((1u << width) - 1));
    bit_buffer >>= width;
    bits -= width;
    if (code == clear) {
      next = clear + 2;
      width = min_size + 1;
      prev = -1;
      continue;
    }
    if (code == end) return;
    if (prev < 0) {
      if (code > clear) return;  // nothing in the dictionary yet beyond the roots
    } else {
      if (code > next || (code == next && next >= kDictionarySize)) return;
      if (next < kDictionarySize) {
        prefix[next] = uint16_t(prev);
        suffix[next] = code < next ? first[code] : first[prev];
        first[next] = first[prev];
        length[next] = uint16_t(length[prev] + 1);
        ++next;
        if (next == (1 << width) && width < 12) ++width;
      }
    }
    // The string is written from its end back to its root; what lies beyond count is dropped.
    size_t len = length[code];
    int c = code;
    for (size_t k = len; k-- > 0;) {
      if (pos + k < count) out[pos + k] = suffix[c];
      c = prefix[c];
    }
    pos += len;
    prev = code;
  }
}

// Interlaced images store rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
void deinterlace(std::vector<uint8_t>& indices, int32_t width, int32_t height) {
  if (indices.empty()) return;
  std::vector<uint8_t> linear(indices);
  static const int start[4] = {0, 4, 2, 1};
  static const int step[4] = {8, 8, 4, 2};
  int32_t source_row = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = start[pass]; y < height; y += step[pass], ++source_row)
      std::memcpy(indices.data() + size_t(y) * width, linear.data() + size_t(source_row) * width, size_t(width));
}

void draw_frame(uint8_t* pixels, int32_t width, int32_t height, const GifFrame& f) {
  if (f.indices.empty()) return;
  for (int32_t r = 0; r < f.height; ++r) {
    int64_t y = int64_t(f.top) + r;
    if (y >= height) break;
    uint8_t* row = pixels + size_t(height - 1 - y) * size_t(width) * 4;
    const uint8_t* src = f.indices.data() + size_t(r) * size_t(f.width);
    for (int32_t c = 0; c < f.width; ++c) {
      int64_t x = int64_t(f.left) + c;
      if (x >= width) break;
      uint8_t i = src[c];
      uint8_t* p = row + size_t(x) * 4;
      p[0] = f.palette[i * 3 + 2];
      p[1] = f.palette[i * 3 + 1];
      p[2] = f.palette[i * 3 + 0];
      p[3] = (f.transparent && i == f.transparent_index) ? 0 : 255;
    }
  }
}

}  // namespace

uint32_t decode_gif(const uint8_t* data, size_t size, DecodedImage& out) {
  GifReader r(data, size);
  r.skip(6);  // "GIF87a" / "GIF89a", not checked
  const uint16_t screen_width = r.u16();
  const uint16_t screen_height = r.u16();
  const uint8_t screen_flags = r.u8();
  r.skip(2);  // background index, aspect ratio
  std::array<uint8_t, 256 * 3> palette{};
  if (screen_flags & 0x80) r.read_palette(palette, screen_flags);
  if (screen_width > kMaxObjectSide || screen_height > kMaxObjectSide) return image_error::too_large;

  // Graphic control values carry over from frame to frame.
  GifFrame running;
  uint64_t index_bytes = 0;
  GifFrameTable frames;
  for (;;) {
    const uint8_t introducer = r.u8();
    if (introducer == ';') break;
    if (introducer == ',') {
      auto frame = std::unique_ptr<GifFrame>(new (std::nothrow) GifFrame(running));
      if (!frame) return image_error::out_of_memory;
      frame->left = r.u16();
      frame->top = r.u16();
      frame->width = r.u16();
      frame->height = r.u16();
      const uint8_t flags = r.u8();
      if (flags & 0x80) r.read_palette(palette, flags);
      frame->palette = palette;
      if (frames.size() >= size_t(kMaxGifFrames)) return image_error::gif_failed;
      const uint64_t count = uint64_t(frame->width) * uint64_t(frame->height);
      index_bytes += count;
      if (index_bytes > kMaxIndexBytes) return image_error::out_of_memory;
      try {
        frame->indices.assign(size_t(count), 0);
      } catch (const std::bad_alloc&) {
        return image_error::out_of_memory;
      }
      const int min_size = r.u8();
      SubBlockStream stream(r);
      decode_lzw(stream, min_size, frame->indices.data(), size_t(count));
      stream.finish();
      if (flags & 0x40) deinterlace(frame->indices, frame->width, frame->height);
      frames.push_back(std::move(frame));
      continue;
    }
    if (introducer != '!') return image_error::gif_failed;
    const uint8_t label = r.u8();
    if (label == 0xF9) {
      const uint8_t block = r.u8();
      if (block >= 4) {
        const uint8_t flags = r.u8();
        running.disposal = (flags >> 2) & 7;
        running.transparent = flags & 1;
        running.delay = r.u16();
        running.transparent_index = r.u8();
        r.skip(block - 4);
      } else {
        r.skip(block);
      }
      r.skip_sub_blocks();
    } else if (label == 0xFE) {
      r.skip_sub_blocks();
    } else if (label == 0x01) {
      r.skip(r.u8());
      r.skip_sub_blocks();
    } else if (label == 0xFF) {
      r.skip(r.u8());  // application identifier and authentication code, not checked
      // A loop sub-block: id 1 and a 16-bit count.
      const uint8_t n = r.u8();
      if (n >= 3) {
        const uint8_t id = r.u8();
        const uint16_t value = r.u16();
        if (id == 1) running.loop_count = value;
        r.skip(n - 3);
      } else {
        r.skip(n);
      }
      if (n != 0) r.skip_sub_blocks();
    } else {
      return image_error::gif_failed;
    }
  }

  if (uint32_t err = out.allocate(screen_width, screen_height)) return err;
  out.frame_count = int32_t(frames.size());
  out.has_alpha = uint8_t(running.transparent);
  std::memset(out.pixels.get(), 0, size_t(out.width) * size_t(out.height) * 4);
  if (!frames.empty()) draw_frame(out.pixels.get(), out.width, out.height, *frames[0]);
  out.gif_frames = std::move(frames);
  return 0;
}

void draw_gif_frame(DisplayObject& object, int32_t k) {
  if (!object.pixels || k < 0 || size_t(k) >= object.gif_frames.size() || !object.gif_frames[k]) return;
  draw_frame(object.pixels.get(), object.width, object.height, *object.gif_frames[k]);
}

}  // namespace mv
