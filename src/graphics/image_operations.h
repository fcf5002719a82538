#pragma once
// Shared parts of the image operations of apply_image_effect: the run record, result images,
// where results go (region result, in place, scaled, same size) and the operation families.
#include <cstdint>
#include <memory>

#include "graphics/graphics_commands.h"
#include "graphics/pixel_buffer.h"

namespace mv {

class Engine;
struct DisplayObject;
struct NamedNode;
struct PixelOps;

// A result image made before any object is touched; rows bottom-up like every buffer.
struct PixelImage {
  int32_t width = 0, height = 0;
  PixelBuffer pixels;
  uint8_t* row(int32_t buffer_row) { return pixels.get() + size_t(buffer_row) * size_t(width) * 4; }
};

// One run of an operation: the request and the objects it names.
struct EffectRun {
  Engine& engine;
  ImageEffectRequest& request;
  DisplayObject& target;
  DisplayObject* destination;  // null without D
  const PixelOps& ops;
  int selecting_id = 0;       // the argument that chose the operation
  int64_t selecting_value = 0;  // and its value (the variant of 16 ... 19)
};

// ---- results and placement ----------------------------------------------------------------

// A width x height image, or -1 after reporting 104030 (nothing has changed yet).
int allocate_image(EffectRun& run, int64_t width, int64_t height, PixelImage& out);
// The object's buffer becomes the image's (marked before and after, as its size may change).
void install_image(DisplayObject& object, PixelImage& image);
// The region's size; false for an empty region (x2 < x1 or y2 < y1), which changes nothing.
bool region_size(const ImageEffectRequest& r, int64_t& width, int64_t& height);
// Region result: D (taking T's hasAlpha) or T receives the image.
void place_region_result(EffectRun& run, PixelImage& image);
// In place: the object whose region an in-place operation changes (D after it has received a
// copy of all of T, or T); null after a reported allocation failure.
DisplayObject* in_place_receiver(EffectRun& run);
// Marks an object's area changed.
void mark_object(DisplayObject& object);
// Copies the region's pixels into the image (same size as the region, inside T).
void copy_region(const EffectRun& run, PixelImage& image);

// ---- operation families (0, or -1 after a report) -------------------------------------------

int run_colour_operation(EffectRun& run);  // 20, 21, 22, 29, 30, 36
int run_fill(EffectRun& run);              // 37, 38, 39
int run_mirror_or_copy(EffectRun& run);    // 31, 32, 41, 42
int run_blur(EffectRun& run);              // 34
int run_mosaic(EffectRun& run);            // 33
int run_glass(EffectRun& run);             // 35
int run_scaling(EffectRun& run);           // 15 ... 18
int run_rotation(EffectRun& run);          // 19
int run_object_drawing(EffectRun& run);    // 23 ... 27
int run_trim(EffectRun& run);              // 28
int run_swap(EffectRun& run);              // 43, 44
int run_text(EffectRun& run);              // 40

// ---- pure image routines, also used by tests --------------------------------------------

// Blur of a w x h image (source rows src_stride bytes apart, A kept) into out (stride w * 4)
// with window radius e: each B, G, R is the sum over the pixels within e columns and e rows,
// cut at the image's edges, divided by their count.
void blur_image(const uint8_t* src, size_t src_stride, uint8_t* out, int32_t w, int32_t h, int32_t e);

// The scalers on T's pixels with the region's corners (rows from the top) into a W x H
// image; pixels whose source lies outside T are 0.
void scale_nearest(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out);
void scale_bilinear(const PixelOps& ops, DisplayObject& t, const ImageEffectRequest& r, PixelImage& out);
void scale_bicubic(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out);
// Box (k x k mean) and two-sample reduction with k = T.width / W, at least 1; bytes past T
// read as 0.
void reduce_box(const PixelOps& ops, DisplayObject& t, const ImageEffectRequest& r, PixelImage& out);
void reduce_two_sample(DisplayObject& t, const ImageEffectRequest& r, PixelImage& out);

// Rotation of T by d degrees (0 ... 359) into out (T's size): only the pixels whose source
// lies inside T are written.
void rotate_image(DisplayObject& t, int degrees, PixelImage& out);

// The C run-time style generator the glass operation draws from (15-bit values); its state
// lives in the display state, seeded at start-up from the clock.
inline int next_glass_random(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

// 16.16 cosine and sine of d degrees (0 ... 359), truncated, with pi = 3.1415926535.
void rotation_steps(int degrees, int32_t& c, int32_t& s);

}  // namespace mv
