/*
 * Keeps one record per window in place of real windows: requested geometry and title, the shown,
 * minimised, full-screen and topmost flags, the pointer position and the pixels last presented.
 * The records are owned by windows_ in stacking order from bottom to top and are found by handle
 * with a linear scan. Each method given an unknown handle does nothing or returns false or null. A
 * presenter writes into its window's record, and events queued by show are handed out one at a
 * time by poll_event.
 */
#include <algorithm>

#include "platform/present_copy.h"
#include "platform/window_system.h"

namespace mv {

namespace {

// Keeps the picture in the record's top-down buffer, as a window would show it.
class HeadlessPresenter final : public Presenter {
 public:
  // The presenter holds a reference into the window record that owns it, so destroying the window
  // destroys the presenter too.
  HeadlessPresenter(HeadlessWindowSystem::Window& window, PresentPath path) : window_(window), path_(path) {}
  PresentPath path() const override { return path_; }
  bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) override {
    int32_t w = window_.request.width, h = window_.request.height;
    // The buffer is sized to the current request at each present, so a set_size, which clears it,
    // takes effect here.
    window_.pixels.resize(size_t(w) * size_t(h) * 4);
    window_.last_rects.assign(rects, rects + count);
    // In full screen the strip counts as zero rows, so strip_pixels shrinks to empty and nothing
    // is copied into it.
    const int32_t strip = window_.full_screen ? 0 : window_.strip;
    window_.strip_pixels.resize(size_t(w) * size_t(strip) * 4);
    for (size_t i = 0; i < count; ++i) {
      ClippedRect c;
      // Rectangles that clip away entirely are skipped; the rest are copied top-down with a row
      // stride of four bytes per window pixel.
      if (clip_present_rect(rects[i], image.width, image.height, w, h, c))
        copy_rect_top_down(image, c, window_.pixels.data(), size_t(w) * 4);
      // Rows above the picture land in the menu strip.
      PresentRect above = rects[i];
      // The rectangle is moved down by the strip height and clipped to a target the strip's
      // height, so only the part lying in the strip's rows is copied there.
      above.y += strip;
      if (strip && clip_present_rect(above, image.width, image.height, w, strip, c))
        copy_rect_top_down(image, c, window_.strip_pixels.data(), size_t(w) * 4);
    }
    // Presents are counted so a test can see how often a frame was shown; success is always
    // reported.
    ++window_.presents;
    return true;
  }
  void clear_black() override {
    // Every byte is zeroed, alpha included, at the current request size.
    window_.pixels.assign(size_t(window_.request.width) * size_t(window_.request.height) * 4, 0);
  }
  void refresh() override {}

 private:
  HeadlessWindowSystem::Window& window_;
  PresentPath path_;
};

}  // namespace

HeadlessWindowSystem::HeadlessWindowSystem(int desktop_width, int desktop_height)
    : desktop_width_(desktop_width), desktop_height_(desktop_height) {}

HeadlessWindowSystem::~HeadlessWindowSystem() = default;

HeadlessWindowSystem::Window* HeadlessWindowSystem::window(WindowHandle handle) {
  for (auto& w : windows_)
    if (w->handle == handle) return w.get();
  return nullptr;
}

WindowHandle HeadlessWindowSystem::create_window(const WindowSpec& request) {
  auto w = std::make_unique<Window>();
  // Handles come from a counter that only grows, so a destroyed window's handle is not handed out
  // again.
  w->handle = next_handle_++;
  w->request = request;
  // A new window goes to the top of the stack, the end of windows_.
  windows_.push_back(std::move(w));
  return windows_.back()->handle;
}

void HeadlessWindowSystem::set_menu_strip(WindowHandle handle, int32_t height) {
  Window* w = window(handle);
  if (!w) return;
  // A negative height becomes zero, meaning no strip; the strip buffer is reset to zeros at the
  // new size.
  w->strip = std::max(height, 0);
  w->strip_pixels.assign(size_t(w->request.width) * size_t(w->strip) * 4, 0);
}

void HeadlessWindowSystem::destroy_window(WindowHandle handle) {
  // Erasing the record also destroys its presenter, so a Presenter pointer obtained for this
  // window must not be used afterwards.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->handle == handle; }),
                 windows_.end());
}

void HeadlessWindowSystem::set_title(WindowHandle handle, std::string_view cp932) {
  if (Window* w = window(handle)) w->request.title.assign(cp932);
}

void HeadlessWindowSystem::set_size(WindowHandle handle, int32_t width, int32_t height) {
  if (Window* w = window(handle)) {
    w->request.width = width;
    w->request.height = height;
    // The old picture is dropped; the next present sizes the buffer to the new dimensions.
    w->pixels.clear();
  }
}

void HeadlessWindowSystem::set_position(WindowHandle handle, int32_t x, int32_t y) {
  if (Window* w = window(handle)) {
    w->request.x = x;
    w->request.y = y;
    // An explicit position turns centring off, which outer_rect would otherwise apply.
    w->request.centred = false;
  }
}

void HeadlessWindowSystem::set_frame_style(WindowHandle handle, FrameStyle frame) {
  if (Window* w = window(handle)) w->request.frame = frame;
}

bool HeadlessWindowSystem::set_full_screen(WindowHandle handle, bool on) {
  Window* w = window(handle);
  if (!w) return false;
  w->full_screen = on;
  return true;
}

void HeadlessWindowSystem::show(WindowHandle handle) {
  Window* w = window(handle);
  // Showing a window that is already shown queues no second event.
  if (!w || w->shown) return;
  w->shown = true;
  // A window manager gives a newly shown window the focus.
  WindowEvent e;
  e.kind = WindowEventKind::activated;
  e.window = handle;
  push_event(std::move(e));
}

void HeadlessWindowSystem::activate(WindowHandle handle) {
  // Unlike show, this queues no activated event.
  if (Window* w = window(handle)) w->shown = true;
}

bool HeadlessWindowSystem::minimised(WindowHandle handle) {
  Window* w = window(handle);
  return w && w->is_minimised;
}

void HeadlessWindowSystem::set_minimised(WindowHandle handle, bool on) {
  if (Window* w = window(handle)) w->is_minimised = on;
}

Presenter* HeadlessWindowSystem::presenter(WindowHandle handle, PresentPath path) {
  Window* w = window(handle);
  if (!w) return nullptr;
  // The presenter is made once per window; a later call with another path returns the first one,
  // which keeps its original path.
  if (!w->presenter) w->presenter = std::make_unique<HeadlessPresenter>(*w, path);
  return w->presenter.get();
}

bool HeadlessWindowSystem::poll_event(WindowEvent& event) {
  // A drained queue is emptied and its read index reset, so events pushed later start again at
  // index zero.
  if (next_event_ >= events_.size()) {
    events_.clear();
    next_event_ = 0;
    return false;
  }
  event = std::move(events_[next_event_++]);
  return true;
}

void HeadlessWindowSystem::keyboard_state(uint8_t keys[256]) { std::copy(keys_, keys_ + 256, keys); }

bool HeadlessWindowSystem::pointer_position(WindowHandle handle, int32_t& x, int32_t& y) {
  Window* w = window(handle);
  if (!w) return false;
  x = w->pointer_x;
  y = w->pointer_y;
  return true;
}

void HeadlessWindowSystem::set_pointer(WindowHandle handle, int32_t x, int32_t y) {
  if (Window* w = window(handle)) {
    w->pointer_x = x;
    w->pointer_y = y;
  }
}

// Warping only stores the position; no motion event is queued.
void HeadlessWindowSystem::warp_pointer(WindowHandle handle, int32_t x, int32_t y) { set_pointer(handle, x, y); }

int HeadlessWindowSystem::open_joysticks(int wanted) {
  // The count is capped by the scripted readings available; a negative request gives a negative
  // count, and read_joystick then accepts no index.
  open_joysticks_ = std::min(wanted, int(joysticks_.size()));
  return open_joysticks_;
}

bool HeadlessWindowSystem::read_joystick(int index, JoystickReading& reading) {
  if (index < 0 || index >= open_joysticks_ || size_t(index) >= joysticks_.size()) return false;
  reading = joysticks_[size_t(index)];
  return true;
}

void HeadlessWindowSystem::hide(WindowHandle handle) {
  if (Window* w = window(handle)) w->shown = false;
}

void HeadlessWindowSystem::set_stack_place(WindowHandle handle, StackPlace place, WindowHandle sibling) {
  auto at = [&](WindowHandle h) {
    return std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->handle == h; });
  };
  auto it = at(handle);
  if (it == windows_.end()) return;
  (*it)->topmost = place == StackPlace::topmost;
  if (place == StackPlace::not_topmost) return;
  // The window is taken out first so that looking up the sibling afterwards finds its current
  // position.
  std::unique_ptr<Window> moved = std::move(*it);
  windows_.erase(it);
  // windows_ runs from the bottom of the stack to the top.
  switch (place) {
    case StackPlace::topmost:
    case StackPlace::not_topmost:
    // not_topmost has already returned above; topmost and top both move the window to the end.
    case StackPlace::top: windows_.push_back(std::move(moved)); break;
    case StackPlace::bottom: windows_.insert(windows_.begin(), std::move(moved)); break;
    // The window goes just below the sibling; if the sibling is not found, at() returns end and
    // the window goes on top.
    case StackPlace::behind: windows_.insert(at(sibling), std::move(moved)); break;
  }
}

std::vector<WindowHandle> HeadlessWindowSystem::stacking() const {
  std::vector<WindowHandle> order;
  // The first pass lists the other windows and the second the topmost ones, each in windows_
  // order, so topmost windows always come last.
  for (int pass = 0; pass < 2; ++pass)
    for (auto& w : windows_)
      if (w->topmost == (pass == 1)) order.push_back(w->handle);
  return order;
}

void HeadlessWindowSystem::set_maximise_box(WindowHandle handle, bool on) {
  if (Window* w = window(handle)) w->maximise_box = on;
}

bool HeadlessWindowSystem::outer_rect(WindowHandle handle, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  Window* w = window(handle);
  if (!w) return false;
  // Headless windows have no frame: the outer rectangle is the client area.
  width = w->request.width;
  height = w->request.height;
  // A centred window sits mid-desktop: a 1920-wide desktop and a 640-wide window give x = (1920 -
  // 640) / 2 = 640.
  x = w->request.centred ? (desktop_width_ - width) / 2 : w->request.x;
  y = w->request.centred ? (desktop_height_ - height) / 2 : w->request.y;
  return true;
}

void HeadlessWindowSystem::set_shape(WindowHandle handle, const std::vector<ShapeRect>& rects) {
  if (Window* w = window(handle)) {
    // The rectangles are kept as given; an empty list still marks the window shaped.
    w->shaped = true;
    w->shape = rects;
  }
}

void HeadlessWindowSystem::begin_move(WindowHandle handle) {
  // A move is only counted; the position does not change.
  if (Window* w = window(handle)) ++w->moves_begun;
}

}  // namespace mv
