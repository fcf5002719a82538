#include "graphics/composer.h"

#include <algorithm>
#include <string>

#include "common/error_report.h"
#include "graphics/display_tree.h"
#include "graphics/kernels/kernel_select.h"
#include "host/engine.h"

namespace mv {

// The kernels are chosen once per engine, from the processor and MV_SIMD.
template <>
PixelKernels* new_state<PixelKernels>() { return new PixelKernels(startup_pixel_kernels()); }
template <>
void delete_state<PixelKernels>(PixelKernels* state) noexcept { delete state; }

namespace {

constexpr uint32_t kMaskSizeDiffers = 100310;

int clamp_int(int64_t v, int64_t lo, int64_t hi) { return int(std::min(std::max(v, lo), hi)); }

// A child's rectangle in its parent; positions are taken as signed 32-bit values, as the change
// marks take them, so the sums below cannot overflow.
struct Placed {
  int64_t left, top, right, bottom;
};
Placed placed(const DisplayObject& k) {
  int64_t x = int32_t(k.x), y = int32_t(k.y);
  return {x, y, x + k.width - 1, y + k.height - 1};
}

bool covers(const DisplayObject& k, const DirtyRect& r) {
  Placed p = placed(k);
  return p.left <= r.left && p.top <= r.top && p.right >= r.right && p.bottom >= r.bottom;
}

bool intersects(const Placed& p, const DirtyRect& r) {
  return p.left <= r.right && p.top <= r.bottom && p.right >= r.left && p.bottom >= r.top;
}

// The mask object named by the child's transition mask path, or null when there is none (or it
// has no pixels to read). `failed` is set when the path does not resolve.
DisplayObject* find_transition_mask(Engine& engine, const DisplayObject& k, bool& failed) {
  std::string path;
  int kind = normalize_node_path(engine, path, k.transition_mask_path, engine.trees.display_base, false);
  if (kind < 0) {
    failed = true;
    return nullptr;
  }
  DisplayObject* mask = display_object_of(find_node(engine, engine.trees.display.get(), path, 0));
  return mask && mask->pixels ? mask : nullptr;
}

std::string_view name_of(const DisplayObject& o) { return o.owner ? std::string_view(o.owner->name) : ""; }

// Draws child k into c inside r; 0 or -1 (reported).
int draw_child(Engine& engine, DisplayObject& c, DisplayObject& k, const DirtyRect& r) {
  if (!k.visible || k.opacity <= 0) return 0;
  bool has_mask_path = !k.transition_mask_path.empty();
  if (has_mask_path && k.transition_progress <= 0) return 0;
  Placed p = placed(k);
  if (!intersects(p, r)) return 0;
  int64_t left = std::max(p.left, r.left), right = std::min(p.right, r.right);
  int64_t top = std::max(p.top, r.top), bottom = std::min(p.bottom, r.bottom);

  DisplayObject* mask = nullptr;
  if (has_mask_path) {
    bool failed = false;
    mask = find_transition_mask(engine, k, failed);
    if (failed) return -1;
    if (k.transition_progress >= 256) mask = nullptr;
  }
  if (!k.pixels) return 0;
  if (mask && (mask->width != k.width || mask->height != k.height)) {
    report_error(engine, kMaskSizeDiffers, true,
                 {ErrorValue(name_of(k)), ErrorValue(k.width), ErrorValue(k.height), ErrorValue(name_of(*mask)),
                  ErrorValue(mask->width), ErrorValue(mask->height)});
    return -1;
  }

  int opacity = clamp_int(k.opacity, 0, 256);
  ChosenKernel kernel = select_kernel(*engine.pixel_kernels->blend, k, mask != nullptr);
  // Taken once: the kernels are called through pointers, so the compiler cannot keep it per row.
  int32_t* transition_table = engine.display->transition_table;
  if (mask) build_transition_table(transition_table, k.transition_progress, k.transition_softness, opacity);
  const size_t bytes = size_t(right - left + 1) * 4;
  const int32_t sx = int32_t(left - p.left);
  // Rows in buffer order: the bottom row of the span comes first in memory.
  for (int64_t y = bottom; y >= top; --y) {
    uint8_t* dst = c.row_from_top(int32_t(y)) + size_t(left) * 4;
    int32_t ky = int32_t(y - p.top);
    const uint8_t* src = k.row_from_top(ky) + size_t(sx) * 4;
    if (mask) {
      const uint8_t* m = mask->row_from_top(ky) + size_t(sx) * 4;
      kernel.masked(dst, src, m, transition_table, bytes);
    } else {
      kernel.plain(dst, src, opacity, bytes);
    }
  }
  return 0;
}

}  // namespace

bool is_opaque_child(const DisplayObject& k) {
  return k.visible == 1 && k.blend_mode == 0 && k.opacity == 256 && k.has_alpha == 0 &&
         (k.transition_mask_path.empty() || k.transition_progress == 256) && k.pixels != nullptr;
}

ChosenKernel select_kernel(const BlendKernelTables& tables, const DisplayObject& child, bool mask_in_effect) {
  int mode = child.blend_mode < kBlendModeCount ? child.blend_mode : 0;
  int entry = blend_kernel_index(mode, child.opacity);
  ChosenKernel k;
  if (mask_in_effect)
    k.masked = child.has_alpha ? tables.alpha_masked[entry] : tables.plain_masked[entry];
  else
    k.plain = child.has_alpha ? tables.alpha[entry] : tables.plain[entry];
  return k;
}

void build_transition_table(int32_t table[256], int progress, int softness, int opacity) {
  const int64_t p = progress, s = softness, o = opacity;
  for (int n = 0; n < 256; ++n) {
    int64_t entry;
    if (s == 256) {
      entry = n < 256 - p ? 0 : 256;
    } else {
      int64_t base = (s >> 1) * p + p - 128 * s;
      entry = std::min<int64_t>(255, base + ((n * s) >> 1)) + 1;
    }
    // Weights far below zero only ever mean "leave the pixel"; keep them within 32 bits.
    table[n] = int32_t(std::max<int64_t>(INT32_MIN, (entry * o) >> 8));
  }
}

int compose_object(Engine& engine, DisplayObject& c, int as_child) {
  c.has_alpha = uint8_t(1 - as_child);
  if (!c.pixels || !c.owner) return 0;
  const PixelOps& ops = *engine.pixel_kernels->ops;
  NamedNode* node = c.owner;
  for (int j = 0; j < DirtyList::kSlots; ++j) {
    if (!c.dirty.used[j]) continue;
    DirtyRect& r = c.dirty.slots[j];
    r.left = clamp_int(r.left, 0, c.width - 1);
    r.right = clamp_int(r.right, 0, c.width - 1);
    r.top = clamp_int(r.top, 0, c.height - 1);
    r.bottom = clamp_int(r.bottom, 0, c.height - 1);
    c.changed_area[0] = std::min(c.changed_area[0], r.left);
    c.changed_area[1] = std::min(c.changed_area[1], r.top);
    c.changed_area[2] = std::max(c.changed_area[2], r.right);
    c.changed_area[3] = std::max(c.changed_area[3], r.bottom);
    if (c.whole_changed) {
      c.whole_changed = 0;
      c.changed_area = {0, 0, int64_t(c.width) - 1, int64_t(c.height) - 1};
    }
    // An empty rectangle left after clamping a reversed one draws nothing.
    if (r.left > r.right || r.top > r.bottom) continue;

    NamedNode* start = nullptr;
    for (NamedNode* n = node->last_child; n; n = n->prev_sibling) {
      DisplayObject* k = display_object_of(n);
      if (k && is_opaque_child(*k) && covers(*k, r)) {
        start = n;
        break;
      }
    }
    if (start) {
      // Containers hidden under the start child are still brought up to date: their change
      // marks are cleared at the end of the frame, and they would show stale pixels once the
      // covering child moves away.
      for (NamedNode* n = node->first_child; n != start; n = n->next_sibling) {
        DisplayObject* k = display_object_of(n);
        if (k && n->is_group() && k->dirty.count > 0 && compose_object(engine, *k, 1) != 0) return -1;
      }
    } else {
      const size_t bytes = size_t(r.right - r.left + 1) * 4;
      for (int64_t y = r.bottom; y >= r.top; --y) ops.fill_zero(c.row_from_top(int32_t(y)) + size_t(r.left) * 4, bytes);
      start = node->first_child;
    }
    for (NamedNode* n = start; n; n = n->next_sibling) {
      DisplayObject* k = display_object_of(n);
      if (!k) continue;
      if (n->is_group() && compose_object(engine, *k, 1) != 0) return -1;
      if (draw_child(engine, c, *k, r) != 0) return -1;
    }
  }
  return 0;
}

int compose_window_screen(Engine& engine, DisplayObject& screen) { return compose_object(engine, screen, 0); }

}  // namespace mv
