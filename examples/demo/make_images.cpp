// Draws the demo's pictures into the game folder: a day and a night background, the wipe mask
// between them, a soft star sprite with alpha, a glow for the add mode and a message panel;
// makes its sound, a soft 440 Hz tone that loops without a seam; and its movie, an AVI file of
// uncompressed pictures and PCM sound written here.
// Usage: demo_images OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/display_object.h"
#include "common/le_reader.h"
#include "graphics/screenshot.h"
#include "sound/wav_writer.h"

namespace {

using Pixel = std::function<void(int x, int y, double out[4])>;

int clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

bool write(const std::string& dir, const char* name, int w, int h, bool alpha, const Pixel& pixel) {
  mv::DisplayObject o;
  if (!mv::allocate_pixels(o, w, h)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double c[4] = {0, 0, 0, 255};
      pixel(x, y, c);
      uint8_t* p = o.pixel_at(x, y);
      p[0] = uint8_t(clamp255(c[2]));
      p[1] = uint8_t(clamp255(c[1]));
      p[2] = uint8_t(clamp255(c[0]));
      p[3] = uint8_t(clamp255(c[3]));
    }
  std::vector<uint8_t> png;
  if (!mv::encode_png(o, alpha, png)) return false;
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return bool(f);
}

// Rolling hills: the height of the ground at column x.
double hill(int x, double phase) { return 330 + 40 * std::sin(x / 90.0 + phase) + 18 * std::sin(x / 37.0); }

// One second of a 440 Hz sine, 16-bit stereo at 44.1 kHz: a whole number of periods.
bool write_tone(const std::string& dir, const char* name) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 44100; ++i) {
    auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440.0 * i / 44100)));
    samples.push_back(v);
    samples.push_back(v);
  }
  std::vector<uint8_t> wav = mv::encode_wav16(samples, 2, 44100);
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  return bool(f);
}

// An AVI file (RIFF chunks: headers, then pictures and sound interleaved, then the index).
class AviWriter {
 public:
  // Appends a chunk: four-character id, little-endian size, data, padding to an even size.
  static void chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    const size_t at = out.size();
    out.resize(at + 8);
    std::copy(id, id + 4, out.begin() + long(at));
    mv::store_u32(&out[at + 4], uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
  }
  static std::vector<uint8_t> list(const char* type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> data(type, type + 4);
    data.insert(data.end(), body.begin(), body.end());
    return data;
  }
  static std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out(values.size() * 4);
    size_t i = 0;
    for (uint32_t v : values) mv::store_u32(&out[4 * i++], v);
    return out;
  }
  static uint32_t fourcc(const char* id) { return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 | uint32_t(uint8_t(id[3])) << 24; }
};

// 1.2 seconds at 10 pictures a second, 80 x 60: a ball crossing a sky that darkens, with a
// rising tone (mono 16-bit, 22.05 kHz) that fades in and out.
bool write_movie(const std::string& dir, const char* name) {
  constexpr int kW = 80, kH = 60, kFrames = 12, kFps = 10, kRate = 22050;
  constexpr int kStride = (kW * 3 + 3) & ~3;
  constexpr int kSamplesPerFrame = kRate / kFps;
  std::vector<uint8_t> movi, index;
  uint32_t offset = 4;  // index offsets count from the movi list's type
  auto add = [&](const char* id, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> entry = AviWriter::words({AviWriter::fourcc(id), 0x10, offset, uint32_t(data.size())});
    index.insert(index.end(), entry.begin(), entry.end());
    AviWriter::chunk(movi, id, data);
    offset = uint32_t(movi.size()) + 4;
  };
  double phase = 0;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> picture(size_t(kStride) * kH);
    const double bx = 8 + f * 64.0 / (kFrames - 1), by = 30 - 18 * std::sin(f * M_PI / (kFrames - 1));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Rows are stored bottom-up, blue first.
        uint8_t* p = &picture[size_t(kH - 1 - y) * kStride + size_t(x) * 3];
        const double t = double(f) / (kFrames - 1), d = std::hypot(x - bx, y - by);
        double c[3] = {(200 - 150 * t) * (1 - y / 120.0), (160 - 120 * t) * (1 - y / 120.0), 250 - 150 * t};
        if (y > 48) c[0] = 40, c[1] = 120 - 60 * t, c[2] = 50;
        if (d < 7) c[0] = 250, c[1] = 200, c[2] = 60;
        p[0] = uint8_t(clamp255(c[2])), p[1] = uint8_t(clamp255(c[1])), p[2] = uint8_t(clamp255(c[0]));
      }
    add("00db", picture);
    std::vector<uint8_t> sound(size_t(kSamplesPerFrame) * 2);
    for (int i = 0; i < kSamplesPerFrame; ++i) {
      const double s = double(f * kSamplesPerFrame + i) / (kFrames * kSamplesPerFrame);
      phase += 2 * M_PI * (330 + 330 * s) / kRate;
      const double fade = std::min({1.0, s * 10, (1 - s) * 10});
      mv::store_u16(&sound[size_t(i) * 2], uint16_t(int16_t(std::lround(6000 * fade * std::sin(phase)))));
    }
    add("01wb", sound);
  }
  const uint32_t picture_bytes = uint32_t(kStride * kH);
  std::vector<uint8_t> video_list, audio_list, header;
  AviWriter::chunk(video_list, "strh", AviWriter::words({AviWriter::fourcc("vids"), AviWriter::fourcc("DIB "), 0, 0, 0,
                                                          1, kFps, 0, kFrames, picture_bytes, 0xFFFFFFFF, 0, 0, uint32_t(kW | kH << 16)}));
  AviWriter::chunk(video_list, "strf", AviWriter::words({40, kW, kH, 1 | 24 << 16, 0, picture_bytes, 0, 0, 0, 0}));
  AviWriter::chunk(audio_list, "strh", AviWriter::words({AviWriter::fourcc("auds"), 0, 0, 0, 0, 1, kRate, 0,
                                                          uint32_t(kFrames * kSamplesPerFrame), kSamplesPerFrame * 2,
                                                          0xFFFFFFFF, 2, 0, 0}));
  // The sound's format: PCM, 1 channel, the rate, bytes a second, block align 2 and 16 bits.
  AviWriter::chunk(audio_list, "strf", AviWriter::words({1 | 1 << 16, kRate, kRate * 2, 2 | 16 << 16}));
  AviWriter::chunk(header, "avih", AviWriter::words({1000000 / kFps, 0, 0, 0x10, kFrames, 0, 2, picture_bytes, kW, kH, 0, 0, 0, 0}));
  AviWriter::chunk(header, "LIST", AviWriter::list("strl", video_list));
  AviWriter::chunk(header, "LIST", AviWriter::list("strl", audio_list));
  std::vector<uint8_t> body;
  AviWriter::chunk(body, "LIST", AviWriter::list("hdrl", header));
  AviWriter::chunk(body, "LIST", AviWriter::list("movi", movi));
  AviWriter::chunk(body, "idx1", index);
  std::vector<uint8_t> file;
  AviWriter::chunk(file, "RIFF", AviWriter::list("AVI ", body));
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_images OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int w = 640, h = 480;
  bool ok = true;
  ok &= write(dir, "day.png", w, h, false, [](int x, int y, double c[4]) {
    double t = y / 480.0;
    c[0] = 90 + 120 * t, c[1] = 160 + 70 * t, c[2] = 250;
    if (y > hill(x, 0)) c[0] = 60 + (y - 330) * 0.3, c[1] = 150 - (y - 330) * 0.2, c[2] = 70;
    double dx = x - 520, dy = y - 90;
    if (dx * dx + dy * dy < 40 * 40) c[0] = 255, c[1] = 240, c[2] = 150;
  });
  ok &= write(dir, "night.png", w, h, false, [](int x, int y, double c[4]) {
    double t = y / 480.0;
    c[0] = 10 + 30 * t, c[1] = 12 + 20 * t, c[2] = 50 + 60 * t;
    if (((x * 7919 + y * 104729) % 997) == 0) c[0] = c[1] = c[2] = 255;  // stars
    if (y > hill(x, 0)) c[0] = 15, c[1] = 30 + (y - 330) * 0.1, c[2] = 35;
    double dx = x - 120, dy = y - 80;
    if (dx * dx + dy * dy < 30 * 30 && (dx - 12) * (dx - 12) + dy * dy >= 26 * 26) c[0] = 240, c[1] = 240, c[2] = 200;
  });
  // A diagonal wipe with ripples: the blue byte orders the pixels of the transition.
  ok &= write(dir, "wipe.png", w, h, false, [](int x, int y, double c[4]) {
    double v = (x * 0.7 + y * 0.3) / (640 * 0.7 + 480 * 0.3) * 235 + 10 * std::sin(y / 12.0);
    c[0] = c[1] = c[2] = v;
  });
  ok &= write(dir, "star.png", 96, 96, true, [](int x, int y, double c[4]) {
    double dx = x - 47.5, dy = y - 47.5, r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
    double edge = 26 + 16 * std::cos(5 * a);
    c[0] = 255, c[1] = 200 - r * 1.5, c[2] = 60;
    c[3] = r < edge ? 255 : r < edge + 6 ? 255 * (edge + 6 - r) / 6 : 0;
  });
  ok &= write(dir, "glow.png", 200, 200, false, [](int x, int y, double c[4]) {
    double dx = x - 99.5, dy = y - 99.5, f = std::exp(-(dx * dx + dy * dy) / 1800.0);
    c[0] = 160 * f, c[1] = 110 * f, c[2] = 255 * f;
  });
  ok &= write(dir, "panel.png", 600, 110, true, [](int x, int y, double c[4]) {
    bool border = x < 3 || y < 3 || x >= 597 || y >= 107;
    c[0] = border ? 230 : 20, c[1] = border ? 230 : 30, c[2] = border ? 255 : 80;
    c[3] = border ? 255 : 190;
  });
  // The message window: clear pixels that the text is drawn into, over the panel.
  ok &= write(dir, "message.png", 568, 90, true, [](int, int, double c[4]) { c[0] = c[1] = c[2] = c[3] = 0; });
  ok &= write_tone(dir, "tone.wav");
  ok &= write_movie(dir, "clip.avi");
  if (!ok) {
    std::fprintf(stderr, "demo_images: could not write the pictures, the sound and the movie into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
