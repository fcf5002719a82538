#pragma once

namespace mv {

// Facts about the screen the engine runs on.
class Display {
 public:
  virtual ~Display() = default;
  // Size of the desktop in pixels.
  virtual int desktop_width() = 0;
  virtual int desktop_height() = 0;
};

// A fixed desktop for headless runs and tests (1280 x 720 unless a test sets another size).
class HeadlessDisplay final : public Display {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;
  HeadlessDisplay(int width = kDefaultWidth, int height = kDefaultHeight) : width_(width), height_(height) {}
  void set_desktop_size(int width, int height) { width_ = width; height_ = height; }
  int desktop_width() override { return width_; }
  int desktop_height() override { return height_; }

 private:
  int width_;
  int height_;
};

}  // namespace mv
