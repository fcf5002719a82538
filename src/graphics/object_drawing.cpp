// Drawing T into another object (23 ... 27: alpha union, scaled union, cross-fade, difference,
// common part) and drawing text into T (40).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/cp932.h"
#include "graphics/display_object.h"
#include "graphics/image_operations.h"
#include "graphics/kernels/pixel_ops.h"
#include "host/engine.h"
#include "script/arguments.h"
#include "text/glyph_renderer.h"
#include "text/message_display.h"

namespace mv {
namespace {

// Pixels of an object read while another object is written: the object's own buffer, or a
// snapshot of it when it is also the one written.
struct SourceRows {
  const DisplayObject* object = nullptr;
  PixelImage copy;
  const uint8_t* row_from_top(int32_t y) const {
    const uint8_t* base = copy.pixels ? copy.pixels.get() : object->pixels.get();
    return base + size_t(object->height - 1 - y) * object->stride();
  }
};

int snapshot_if_written(EffectRun& run, DisplayObject& source, const DisplayObject& written, SourceRows& out) {
  out.object = &source;
  if (&source != &written) return 0;
  if (allocate_image(run, source.width, source.height, out.copy) != 0) return -1;
  std::memcpy(out.copy.pixels.get(), source.pixels.get(), size_t(source.width) * size_t(source.height) * 4);
  return 0;
}

// One row span of the drawing: receiver pixels, T's pixels, and D's at T's coordinates (25).
void draw_span(EffectRun& run, uint8_t* dst, const uint8_t* src, const uint8_t* second, size_t pixels) {
  const DisplayObject& t = run.target;
  const size_t bytes = pixels * 4;
  switch (run.selecting_id) {
    case 23:
      if (t.opacity >= 256) run.ops.alpha_union(dst, src, bytes);
      else if (t.opacity > 0) run.ops.alpha_union_mix(dst, src, t.opacity, bytes);
      break;
    case 24:
      if (t.opacity >= 256) run.ops.alpha_union_scaled(dst, src, run.destination->opacity, bytes);
      else run.ops.alpha_union_scaled_mix(dst, src, run.destination->opacity, std::max<int>(t.opacity, 0), bytes);
      break;
    case 25: {
      // Negative P is held at weight 0 instead of reaching the kernel.
      int64_t p = run.request.parameter;
      int weight = p >= 256 ? 256 : int(std::max<int64_t>(p + 1, 0));
      run.ops.mix_into(dst, src, second, weight, bytes);
      break;
    }
    default:  // 26 difference, 27 common part
      for (size_t i = 0; i < bytes; i += 4) {
        bool same = std::memcmp(dst + i, src + i, 4) == 0;
        if (run.selecting_id == 26) {
          if (same) std::memset(dst + i, 0, 4);
          else std::memcpy(dst + i, src + i, 4);
        } else if (!same) {
          std::memset(dst + i, 0, 4);
        }
      }
      break;
  }
}

}  // namespace

int run_object_drawing(EffectRun& run) {
  DisplayObject& t = run.target;
  DisplayObject& d = *run.destination;
  DisplayObject& receiver = run.selecting_id == 25 ? *run.request.second : d;
  // A receiver (or a second source) without pixels gets nothing drawn.
  if (!receiver.pixels || (run.selecting_id == 25 && !d.pixels)) return 0;
  SourceRows first, second;
  if (snapshot_if_written(run, t, receiver, first) != 0) return -1;
  if (run.selecting_id == 25 && snapshot_if_written(run, d, receiver, second) != 0) return -1;

  const int64_t x0 = run.request.x1, y0 = run.request.y1;
  // T's pixel columns and rows that land inside the receiver (and, for 25, inside D).
  int64_t left = std::max<int64_t>(0, -x0), right = std::min<int64_t>(t.width, receiver.width - x0);
  int64_t top = std::max<int64_t>(0, -y0), bottom = std::min<int64_t>(t.height, receiver.height - y0);
  if (run.selecting_id == 25) {
    right = std::min<int64_t>(right, d.width);
    bottom = std::min<int64_t>(bottom, d.height);
  }
  for (int64_t ty = top; ty < bottom && left < right; ++ty) {
    uint8_t* dst = receiver.row_from_top(int32_t(y0 + ty)) + (x0 + left) * 4;
    const uint8_t* src = first.row_from_top(int32_t(ty)) + left * 4;
    const uint8_t* other = run.selecting_id == 25 ? second.row_from_top(int32_t(ty)) + left * 4 : nullptr;
    draw_span(run, dst, src, other, size_t(right - left));
  }
  receiver.has_alpha = 1;
  mark_object(receiver);
  return 0;
}

int run_text(EffectRun& run) {
  const ArgumentSlot* text = run.engine.arguments.find(8);
  if (!text) return -1;
  const MessageState& m = message_state(run.engine);
  std::string_view s = run.request.text;
  int64_t x = run.request.x1;
  // A lead byte at the very end is a character of its own.
  for (size_t i = 0; i < s.size();) {
    size_t n = char_length_at(s, i);
    x += draw_glyph(run.engine, s.substr(i, n), uint32_t(m.colour), m.size, m.bold != 0, int32_t(m.smooth), x,
                    run.request.y1, m.blend, &run.target);
    i += n;
  }
  return 0;
}

}  // namespace mv
