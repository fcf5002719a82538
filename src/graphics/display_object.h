#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gif_frame.h"
#include "graphics/pixel_buffer.h"
#include "resource/file_access.h"

namespace mv {

struct NamedNode;
class VideoSource;

// Objects are limited to this many pixels per side; every decoder and resize checks it.
constexpr int32_t kMaxObjectSide = 8192;
// Room of the name buffers of an object (a Windows path, terminator included).
constexpr size_t kObjectNameCapacity = 261;

// One change rectangle, inclusive corners, in the owning object's pixel coordinates.
struct DirtyRect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Up to 16 rectangles that the composer redraws. A count of 0 means the next rectangle
// replaces slot 0, even when slot 0 still holds an old one.
struct DirtyList {
  static constexpr int kSlots = 16;
  uint32_t count = 0;
  std::array<DirtyRect, kSlots> slots{};
  std::array<uint8_t, kSlots> used{};
};

// The table of GIF frames of an object, indexed by frame number.
constexpr int32_t kMaxGifFrames = 8192;
using GifFrameTable = std::vector<std::unique_ptr<GifFrame>>;

// The payload of a display node: its 32-bit pixels (blue, green, red, alpha; rows bottom-up;
// stride width * 4; 4 spare bytes at the end), its place in the parent, its drawing attributes
// and its change marks. Created with the defaults below.
struct DisplayObject {
  DisplayObject();
  ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  NamedNode* owner = nullptr;
  uint8_t is_window_root = 0;
  uint8_t is_text_target = 0;
  DirtyList dirty;
  // Everything composed into this object since the last frame (left, top, right, bottom).
  std::array<int64_t, 4> changed_area{999999999, 999999999, -999999999, -999999999};
  uint8_t whole_changed = 0;
  std::string transition_mask_path;
  int64_t x = 0, y = 0;
  int32_t width = 1, height = 1;
  int16_t opacity = 256;
  int16_t transition_progress = 256;
  int16_t transition_softness = 0;
  uint8_t has_alpha = 0;
  uint8_t blend_mode = 0;
  uint8_t reserved_flag = 0;
  uint8_t visible = 1;
  int32_t frame_index = 0;
  int32_t frame_count = 1;
  uint8_t bit_depth = 32;
  // width * height * 4 + 4 bytes, or empty when the object has no buffer (never drawn).
  PixelBuffer pixels;
  std::string source_name;
  ContentType source_type = ContentType::none;
  uint8_t pixels_modified = 0;
  uint8_t changed = 0;
  // Allocated by the first GIF load (kMaxGifFrames slots).
  GifFrameTable gif_frames;
  // The open video stream of an AVI file shown by this object (owned: closed with the object
  // or by the next load).
  std::unique_ptr<VideoSource> video;

  size_t stride() const { return size_t(width) * 4; }
  // Pixel (x, y) counted from the top-left: rows are stored bottom-up.
  uint8_t* pixel_at(int32_t px, int32_t py) {
    return pixels.get() + (size_t(height - 1 - py) * size_t(width) + size_t(px)) * 4;
  }
  uint8_t* row_from_top(int32_t py) { return pixels.get() + size_t(height - 1 - py) * stride(); }
};

// Bytes of a pixel buffer of this size (width * height * 4 plus 4 spare bytes), computed
// in 64 bits; 0 when a side lies outside 1 ... kMaxObjectSide.
size_t pixel_buffer_bytes(int64_t width, int64_t height);

// A new buffer of width x height pixels (contents undefined but for the spare bytes, which
// are zero); null when a side is outside 1 ... kMaxObjectSide or memory is short.
PixelBuffer new_pixel_buffer(int32_t width, int32_t height);

// Gives the object a new buffer of width x height (contents undefined) and sets its size.
// false when a side is outside 1 ... kMaxObjectSide or memory is short; the object then keeps
// the new size but no buffer.
bool allocate_pixels(DisplayObject& object, int32_t width, int32_t height);

// The record part of creating a container of width x height: a zeroed (transparent black)
// buffer, wholeChanged set and the whole area in slot 0 with the other slots free. The tree
// part (creating the node, then marking it and its ancestors whole) belongs to the caller.
// 0, or 104030 when the buffer cannot be had (the object then has no buffer).
uint32_t prepare_container(DisplayObject& object, int32_t width, int32_t height);

// Drops the GIF frames of an object and returns its frame fields to a single image.
void release_gif_frames(DisplayObject& object);

// ---- change marks -------------------------------------------------------------------------

// Adds one rectangle to the object's change list: it merges into the first used slot it
// overlaps or touches, else takes the first free slot; with all 16 slots in use it widens
// slot 0. Sets `changed`.
void add_dirty_rect(DisplayObject& object, const DirtyRect& r);

// The rectangle a child covers in its parent's pixel coordinates (x and y taken as signed
// 32-bit values). false when it lies wholly outside the parent, so nothing is to be recorded.
bool placed_rect_in_parent(const DisplayObject& child, const DisplayObject& parent, DirtyRect& out);

// One step of marking a change up the display tree: records the child's placed rectangle in
// its parent. The tree walker calls it for (node, parent), then (parent, grandparent), ...
// up to the root; a step that records nothing does not stop the walk.
void mark_changed_in_parent(const DisplayObject& child, DisplayObject& parent);

// One step of marking a whole object changed: the tree walker applies it to the node and then
// to each ancestor up to the display root.
void mark_whole_changed_one(DisplayObject& object);

// Clears the change state of one object after presentation (wholeChanged and the slot
// coordinates stay as they are).
void reset_change_state_one(DisplayObject& object);

}  // namespace mv
