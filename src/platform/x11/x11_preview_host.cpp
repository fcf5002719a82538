#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "platform/preview_host.h"

namespace mv {
namespace {

// Xlib reports a protocol error through a process-wide callback without user data, and its
// default one ends the process. The preview is the only X client of its process, which runs
// nothing else, so the flag lives here; it only ever records.
int g_x_error_code = 0;

int record_x_error(Display*, XErrorEvent* event) {
  g_x_error_code = event->error_code;
  return 0;
}

// Sends the requests queued so far and tells whether any of them failed.
bool requests_failed(Display* display) {
  XSync(display, False);
  const bool failed = g_x_error_code != 0;
  g_x_error_code = 0;
  return failed;
}

// The shift that brings an 8-bit channel to the top of `mask`.
int channel_shift(unsigned long mask) {
  int top = 0;
  while (top < int(sizeof(mask) * 8) && (mask >> top) != 0) ++top;
  return top - 8;
}

unsigned long place_channel(uint8_t value, unsigned long mask) {
  const int shift = channel_shift(mask);
  const unsigned long v = shift >= 0 ? (unsigned long)value << shift : (unsigned long)value >> -shift;
  return v & mask;
}

// The picture in the window's own pixel format (true colour: the channels by the visual's
// masks). Null when the visual is not true colour or memory runs short.
XImage* make_image(Display* display, const XWindowAttributes& attributes, const PreviewImage& picture) {
  Visual* visual = attributes.visual;
  if (visual->c_class != TrueColor && visual->c_class != DirectColor) return nullptr;
  XImage* image = XCreateImage(display, visual, unsigned(attributes.depth), ZPixmap, 0, nullptr,
                               unsigned(picture.width), unsigned(picture.height), 32, 0);
  if (!image) return nullptr;
  // XDestroyImage frees the pixels with free().
  image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line), size_t(picture.height)));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.rgb.data() + size_t(y) * size_t(picture.width) * 3;
    for (int32_t x = 0; x < picture.width; ++x, src += 3) {
      XPutPixel(image, x, y,
                place_channel(src[0], visual->red_mask) | place_channel(src[1], visual->green_mask) |
                    place_channel(src[2], visual->blue_mask));
    }
  }
  return image;
}

struct Session {
  Display* display = nullptr;
  XErrorHandler previous = nullptr;
  Window child = 0;
  XImage* image = nullptr;
  GC gc = nullptr;
  ~Session() {
    if (!display) return;
    if (image) XDestroyImage(image);
    if (gc) XFreeGC(display, gc);
    if (child) XDestroyWindow(display, child);  // already gone with its parent: a recorded error
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
  }
};

}  // namespace

PreviewEnd X11PreviewHost::show_until_closed(uint64_t parent_id, const PreviewImage& picture) {
  Session s;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) return PreviewEnd::failed;
  s.previous = XSetErrorHandler(record_x_error);
  g_x_error_code = 0;
  const Window parent = Window(parent_id);

  // Its size, and from now on its end and size changes. A window that is gone at any point up
  // to the child's creation shows up as a failed request.
  XWindowAttributes attributes;
  if (parent_id == 0 || parent_id != uint64_t(parent) || !XGetWindowAttributes(s.display, parent, &attributes) ||
      requests_failed(s.display))
    return PreviewEnd::no_window;
  XSelectInput(s.display, parent, StructureNotifyMask);
  const unsigned long black = BlackPixel(s.display, DefaultScreen(s.display));
  s.child = XCreateSimpleWindow(s.display, parent, 0, 0, unsigned(attributes.width), unsigned(attributes.height), 0,
                                black, black);
  XSelectInput(s.display, s.child, ExposureMask);
  XMapWindow(s.display, s.child);
  if (requests_failed(s.display)) {
    s.child = 0;
    return PreviewEnd::no_window;
  }
  s.image = make_image(s.display, attributes, picture);
  s.gc = XCreateGC(s.display, s.child, 0, nullptr);

  // Like the desktop's own preview windows: drawn when exposed, ended with the parent.
  for (;;) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == parent) break;
    if (event.type == ConfigureNotify && event.xconfigure.window == parent) {
      XResizeWindow(s.display, s.child, unsigned(event.xconfigure.width), unsigned(event.xconfigure.height));
    } else if (event.type == Expose && event.xexpose.window == s.child && event.xexpose.count == 0 && s.image) {
      XPutImage(s.display, s.child, s.gc, s.image, 0, 0, 0, 0, unsigned(picture.width), unsigned(picture.height));
      XFlush(s.display);
    }
  }
  s.child = 0;  // destroyed with its parent
  return PreviewEnd::closed;
}

}  // namespace mv
