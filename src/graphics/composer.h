#pragma once
// Rebuilds a container's pixels inside its change rectangles from its children, bottom to top,
// through the blend kernels.
#include <cstdint>

#include "graphics/display_object.h"
#include "graphics/kernels/blend_kernels.h"

namespace mv {

class Engine;

// Composes the container inside every used slot of its change list. as_child is 1 when the
// result is drawn into a parent (it is then drawn without per-pixel alpha), 0 for a window's
// screen object. 0, or -1 after a reported failure (a transition mask of the wrong size, a
// mask path that does not resolve).
int compose_object(Engine& engine, DisplayObject& container, int as_child);

// The presentation hook of every run: a window's screen object is composed as a top-level
// object (its alpha is kept).
int compose_window_screen(Engine& engine, DisplayObject& screen);

// The kernel a child is drawn with: the table its alpha flag and the mask pick, the entry its
// blend mode and opacity pick. Out-of-range modes draw as normal.
struct ChosenKernel {
  BlendKernel plain = nullptr;
  MaskBlendKernel masked = nullptr;
};
ChosenKernel select_kernel(const BlendKernelTables& tables, const DisplayObject& child, bool mask_in_effect);

// The mask weights for a child at this transition progress, softness and opacity.
void build_transition_table(int32_t table[256], int progress, int softness, int opacity);

// True when the child hides everything below it inside its rectangle.
bool is_opaque_child(const DisplayObject& child);

}  // namespace mv
