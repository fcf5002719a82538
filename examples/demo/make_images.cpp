// Draws the demo's pictures into the game folder: a day and a night background, the wipe mask
// between them, a soft star sprite with alpha, a glow for the add mode and a message panel; and
// makes its sound, a soft 440 Hz tone that loops without a seam.
// Usage: demo_images OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/display_object.h"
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
  if (!ok) {
    std::fprintf(stderr, "demo_images: could not write the pictures and the sound into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
