// Operations that move whole pixels: mirrors, region copies (with attributes), trimming and
// swapping two objects.
#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/display_object.h"
#include "graphics/display_tree.h"
#include "graphics/image_operations.h"
#include "platform/video_decoder.h"
#include "script/named_tree.h"

namespace mv {
namespace {

// Result pixel (x - x1, y - y1) takes T's pixel at the mirrored place (x, y).
void mirror_into(const EffectRun& run, PixelImage& image, bool horizontal) {
  DisplayObject& t = run.target;
  const ImageEffectRequest& r = run.request;
  for (int32_t y = 0; y < image.height; ++y) {
    int32_t ty = int32_t(r.y1) + y;
    // The vertical mirror reads row ty counted from the bottom of T. The horizontal mirror keeps
    // the row and reverses the columns below.
    const uint8_t* src = t.row_from_top(horizontal ? ty : t.height - 1 - ty);
    // image.row indexes the bottom-up buffer, so this is result row y counted from the top.
    uint8_t* out = image.row(image.height - 1 - y);
    if (!horizontal) {
      std::memcpy(out, src + r.x1 * 4, size_t(image.width) * 4);
      continue;
    }
    for (int32_t x = 0; x < image.width; ++x)
      std::memcpy(out + size_t(x) * 4, src + (size_t(t.width) - 1 - size_t(r.x1 + x)) * 4, 4);
  }
}

// D takes T's drawing attributes and becomes a plain single image.
void take_attributes(DisplayObject& d, const DisplayObject& t) {
  // Only drawing state is copied, because the pixels and size come from the region already placed.
  // GIF frames, the content type and the video are dropped, so D keeps only still pixels.
  d.visible = t.visible;
  d.opacity = t.opacity;
  d.x = t.x;
  d.y = t.y;
  d.transition_progress = t.transition_progress;
  d.transition_softness = t.transition_softness;
  d.blend_mode = t.blend_mode;
  d.reserved_flag = t.reserved_flag;
  d.pixels_modified = t.pixels_modified;
  d.bit_depth = t.bit_depth;
  d.source_name = t.source_name;
  d.transition_mask_path = t.transition_mask_path;
  release_gif_frames(d);
  d.source_type = ContentType::none;
  d.video.reset();
}

struct Box {
  int32_t top, bottom, left, right;  // rows from the top, inclusive
};

// The box of the pixels whose alpha is not 0; false when there are none.
bool opaque_box(DisplayObject& t, Box& box) {
  // The box starts inverted, so the first opaque pixel sets every side. Rows are scanned from the
  // top, so bottom is simply the last row found.
  box = {t.height, -1, t.width, -1};
  for (int32_t y = 0; y < t.height; ++y) {
    const uint8_t* row = t.row_from_top(y);
    for (int32_t x = 0; x < t.width; ++x) {
      // Byte 3 of each 4-byte pixel is alpha.
      if (row[size_t(x) * 4 + 3] == 0) continue;
      box.top = std::min(box.top, y);
      box.bottom = y;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
    }
  }
  return box.bottom >= 0;
}

}  // namespace

// Id 31 mirrors vertically and id 32 horizontally; any other id copies. Only id 41 also gives the
// destination T's attributes.
int run_mirror_or_copy(EffectRun& run) {
  int64_t w, h;
  // A region that region_size rejects ends the run with 0 and changes nothing; only a failed
  // allocation returns -1.
  if (!region_size(run.request, w, h)) return 0;
  PixelImage image;
  if (allocate_image(run, w, h, image) != 0) return -1;
  switch (run.selecting_id) {
    case 31: mirror_into(run, image, false); break;
    case 32: mirror_into(run, image, true); break;
    default: copy_region(run, image); break;
  }
  place_region_result(run, image);
  if (run.selecting_id == 41) {
    take_attributes(*run.destination, run.target);
    mark_object(*run.destination);
  }
  return 0;
}

int run_trim(EffectRun& run) {
  DisplayObject& t = run.target;
  Box found;
  // An image without any visible pixel is kept whole.
  if (!opaque_box(t, found)) found = {0, t.height - 1, 0, t.width - 1};
  // Parameter bits choose the sides to trim: 8 top, 4 bottom, 2 left, 1 right. A clear bit keeps
  // that edge of T. Example: parameter 12 on a 10 x 10 image opaque in rows 3 ... 6 gives rows 3
  // ... 6 and all 10 columns, a 10 x 4 result.
  int64_t p = run.request.parameter;
  Box box{p & 8 ? found.top : 0, p & 4 ? found.bottom : t.height - 1, p & 2 ? found.left : 0,
          p & 1 ? found.right : t.width - 1};
  int32_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  PixelImage image;
  if (allocate_image(run, w, h, image) != 0) return -1;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(image.row(h - 1 - y), t.row_from_top(box.top + y) + size_t(box.left) * 4, size_t(w) * 4);
  DisplayObject* d = run.destination;
  if (d && d != &t) {
    // A separate destination keeps its own alpha flag when its size already matched, and otherwise
    // takes T's. Without one, or when it is T, T itself is replaced.
    bool reused = d->pixels && d->width == w && d->height == h;
    install_image(*d, image);
    if (!reused) d->has_alpha = t.has_alpha;
  } else {
    install_image(t, image);
  }
  return 0;
}

int run_swap(EffectRun& run) {
  DisplayObject& t = run.target;
  DisplayObject& d = *run.destination;
  NamedNode *a = t.owner, *b = d.owner;
  // Swapping an object with itself, or with an object that has no owning node, does nothing.
  if (&t == &d || !a || !b) return 0;
  mark_object(t);
  mark_object(d);
  // Keys and names are exchanged between the owning nodes, then positions. Id 44 also exchanges
  // visibility, opacity, transition and blend state.
  swap_node_keys(a, b);
  // The copy is needed because a's name is overwritten before b takes it.
  std::string name_a = a->name;
  a->set_name(b->name);
  b->set_name(name_a);
  std::swap(t.x, d.x);
  std::swap(t.y, d.y);
  if (run.selecting_id == 44) {
    std::swap(t.visible, d.visible);
    std::swap(t.opacity, d.opacity);
    std::swap(t.transition_progress, d.transition_progress);
    std::swap(t.transition_softness, d.transition_softness);
    std::swap(t.blend_mode, d.blend_mode);
    std::swap(t.reserved_flag, d.reserved_flag);
  }
  mark_object(t);
  mark_object(d);
  return 0;
}

}  // namespace mv
