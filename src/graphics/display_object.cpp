/*
 * Keeps one display object's pixel buffer and its list of change rectangles. Every buffer size
 * goes through pixel_buffer_bytes first, so a side outside 1 ... 8192 never reaches the allocator.
 * prepare_container builds a zeroed container whose whole area sits in slot 0. add_dirty_rect and
 * mark_whole_changed_one are the single steps the display-tree walkers apply along the ancestor
 * chain. reset_change_state_one empties the list after presentation.
 */
#include "graphics/display_object.h"

#include <algorithm>
#include <new>

#include "common/error_report.h"
#include "graphics/gif_frame.h"
#include "platform/video_decoder.h"

namespace mv {

DisplayObject::DisplayObject() = default;
DisplayObject::~DisplayObject() = default;

size_t pixel_buffer_bytes(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kMaxObjectSide || height > kMaxObjectSide) return 0;
  // With both sides capped at 8192 the largest result is 8192 * 8192 * 4 + 4 = 268,435,460 bytes,
  // so the 64-bit product cannot overflow; a 3 x 2 object needs 28 bytes.
  return size_t(uint64_t(width) * uint64_t(height) * 4 + 4);
}

PixelBuffer new_pixel_buffer(int32_t width, int32_t height) {
  size_t bytes = pixel_buffer_bytes(width, height);
  if (bytes == 0) return nullptr;
  PixelBuffer buffer = allocate_pixel_buffer(bytes);
  // The spare bytes are never drawn, but row routines may fetch past the last pixel.
  if (buffer) std::fill_n(buffer.get() + bytes - 4, 4, uint8_t(0));
  return buffer;
}

bool allocate_pixels(DisplayObject& object, int32_t width, int32_t height) {
  // The old buffer goes first, so a failed call leaves the object with no buffer at all rather
  // than its previous one.
  object.pixels.reset();
  // An out-of-range side returns here before the size fields change, so only a failed allocation
  // leaves the new size without a buffer.
  if (pixel_buffer_bytes(width, height) == 0) return false;
  object.width = width;
  object.height = height;
  object.pixels = new_pixel_buffer(width, height);
  return object.pixels != nullptr;
}

uint32_t prepare_container(DisplayObject& object, int32_t width, int32_t height) {
  object.width = width;
  object.height = height;
  object.pixels.reset();
  if (!allocate_pixels(object, width, height)) return kErrorOutOfMemoryReading;
  // Only the pixel bytes are cleared; the 4 spare bytes were already zeroed by new_pixel_buffer.
  std::fill_n(object.pixels.get(), size_t(width) * size_t(height) * 4, uint8_t(0));
  object.whole_changed = 1;
  // dirty.count is left as it was, so callers that need the list counted as non-empty set it
  // themselves, as resize_container does.
  object.dirty.slots.fill(DirtyRect{});
  object.dirty.used.fill(0);
  object.dirty.slots[0] = {0, 0, int64_t(width) - 1, int64_t(height) - 1};
  object.dirty.used[0] = 1;
  return 0;
}

void release_gif_frames(DisplayObject& object) {
  object.gif_frames.clear();
  object.gif_frames.shrink_to_fit();
  object.frame_index = 0;
  object.frame_count = 1;
}

static bool overlaps_or_touches(const DirtyRect& r, const DirtyRect& s) {
  // The +1 lets adjacent rectangles merge as well as overlapping ones: {0,0,9,9} and {10,0,19,9}
  // pass, since 9 + 1 >= 10, and become {0,0,19,9}.
  return r.left <= s.right && r.right + 1 >= s.left && r.top <= s.bottom && r.bottom + 1 >= s.top;
}

static void widen(DirtyRect& s, const DirtyRect& r) {
  s.left = std::min(s.left, r.left);
  s.top = std::min(s.top, r.top);
  s.right = std::max(s.right, r.right);
  s.bottom = std::max(s.bottom, r.bottom);
}

void add_dirty_rect(DisplayObject& object, const DirtyRect& r) {
  DirtyList& d = object.dirty;
  object.changed = 1;
  if (d.count == 0) {
    d.slots[0] = r;
    d.used[0] = 1;
    d.count = 1;
    return;
  }
  for (int s = 0; s < DirtyList::kSlots; ++s) {
    // Only the first matching slot grows, and it is not checked again against the other slots, so
    // two used slots may end up overlapping.
    if (d.used[s] && overlaps_or_touches(r, d.slots[s])) {
      widen(d.slots[s], r);
      return;
    }
  }
  for (int s = 0; s < DirtyList::kSlots; ++s) {
    if (!d.used[s]) {
      d.slots[s] = r;
      d.used[s] = 1;
      ++d.count;
      return;
    }
  }
  // All 16 slots are in use and none touches r, so slot 0 grows to cover r as well.
  widen(d.slots[0], r);
}

bool placed_rect_in_parent(const DisplayObject& child, const DisplayObject& parent, DirtyRect& out) {
  // x and y are cut to signed 32 bits before widening, so a value stored beyond 32 bits places the
  // child at its low 32 bits.
  int64_t left = int32_t(child.x);
  int64_t top = int32_t(child.y);
  out = {left, top, left + child.width - 1, top + child.height - 1};
  // A child partly outside the parent is recorded unclipped: at x = -5 with width 10 it gives left
  // -5 and right 4.
  return !(out.left >= parent.width || out.top >= parent.height || out.right < 0 || out.bottom < 0);
}

void mark_changed_in_parent(const DisplayObject& child, DisplayObject& parent) {
  DirtyRect r;
  if (placed_rect_in_parent(child, parent, r)) add_dirty_rect(parent, r);
}

void mark_whole_changed_one(DisplayObject& object) {
  DirtyList& d = object.dirty;
  DirtyRect whole{0, 0, int64_t(object.width) - 1, int64_t(object.height) - 1};
  object.changed = 1;
  if (d.count == 0) {
    d.slots[0] = whole;
    d.used[0] = 1;
    d.count = 1;
    return;
  }
  // Slot 0 grows; the count only says the list is not empty from here on.
  widen(d.slots[0], whole);
  d.used[0] = 1;
  ++d.count;
}

void reset_change_state_one(DisplayObject& object) {
  object.dirty.count = 0;
  object.changed = 0;
  object.dirty.used.fill(0);
  // The sentinel has its minimum corners huge and its maximum corners negative, so the first
  // composed area taken by min/max replaces it outright.
  object.changed_area = {999999999, 999999999, -999999999, -999999999};
}

}  // namespace mv
