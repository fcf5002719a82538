// Selection, checks and placement of the image operations of apply_image_effect.
#include "graphics/image_operations.h"

#include <algorithm>
#include <cstring>

#include "common/error_report.h"
#include "graphics/display_tree.h"
#include "graphics/kernels/kernel_select.h"
#include "host/engine.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/interpreter.h"

namespace mv {
namespace {

namespace err {
// Error numbers for report_error. value_range takes the command name, the argument name, the value
// and its bounds; the others take the command name and the argument name.
constexpr uint32_t value_range = 101000;
constexpr uint32_t swap_region = 101281;
constexpr uint32_t rotation_region = 101282;
constexpr uint32_t mosaic_region = 101283;
constexpr uint32_t glass_region = 101284;
constexpr uint32_t copy_destination = 101296;
constexpr uint32_t swap_destination = 101297;
constexpr uint32_t draw_destination = 101298;
}  // namespace err

constexpr int kParameter = 7, kWidthArg = 13, kHeightArg = 14;
constexpr int64_t kNoLimit = INT64_MAX;

// One row of the selection table: the selecting argument, its checks and its routine.
struct Operation {
  // The argument id that selects the row when present. run_image_operation tests the rows in table
  // order, so an earlier row wins over a later one.
  int id;
  int64_t max_parameter;  // kNoLimit: P is not checked
  bool checks_size;       // W and H in 1 ... 8192
  uint32_t region_error;  // reported when a region argument is present (0: allowed)
  uint32_t missing_error; // reported without D (0: D not needed)
  // The family routine that run_one calls once every check has passed. Several rows share one
  // routine, and run_one passes the row's id in selecting_id.
  int (*run)(EffectRun&);
};

// In the order the arguments are looked at; text (40) runs and lets the selection go on.
constexpr Operation kOperations[] = {
    {15, kNoLimit, true, 0, 0, run_scaling},
    {16, kNoLimit, true, 0, 0, run_scaling},
    {17, kNoLimit, true, 0, 0, run_scaling},
    {18, kNoLimit, true, 0, 0, run_scaling},
    {19, kNoLimit, false, err::rotation_region, 0, run_rotation},
    {20, 256, false, 0, 0, run_colour_operation},
    {21, 16777215, false, 0, 0, run_colour_operation},
    {22, 16777215, false, 0, 0, run_colour_operation},
    {29, 256, false, 0, 0, run_colour_operation},
    {30, 256, false, 0, 0, run_colour_operation},
    {31, 1, false, 0, 0, run_mirror_or_copy},
    {32, 1, false, 0, 0, run_mirror_or_copy},
    {33, 256, false, err::mosaic_region, 0, run_mosaic},
    {34, 256, false, 0, 0, run_blur},
    {35, 256, false, err::glass_region, 0, run_glass},
    {36, 1, false, 0, 0, run_colour_operation},
    {37, kNoLimit, false, 0, 0, run_fill},
    {38, kNoLimit, false, 0, 0, run_fill},
    {39, kNoLimit, false, 0, 0, run_fill},
    {40, kNoLimit, false, 0, 0, run_text},
    {23, kNoLimit, false, 0, err::draw_destination, run_object_drawing},
    {24, kNoLimit, false, 0, err::draw_destination, run_object_drawing},
    {25, kNoLimit, false, 0, err::draw_destination, run_object_drawing},
    {26, kNoLimit, false, 0, err::draw_destination, run_object_drawing},
    {27, kNoLimit, false, 0, err::draw_destination, run_object_drawing},
    {28, 15, false, 0, 0, run_trim},
    {41, kNoLimit, false, 0, err::copy_destination, run_mirror_or_copy},
    {42, kNoLimit, false, 0, err::copy_destination, run_mirror_or_copy},
    {43, kNoLimit, false, err::swap_region, err::swap_destination, run_swap},
    {44, kNoLimit, false, err::swap_region, err::swap_destination, run_swap},
};
constexpr int kText = 40;

std::string argument_name_text(const Engine& engine, int id) {
  return std::string(argument_name(engine, engine.interpreter.opcode, id));
}

void report_argument_error(Engine& engine, uint32_t number, int id) {
  report_error(engine, number, true,
               {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, id))});
}

// Applies the row's checks in a fixed order: P, then W and H, then the region arguments, then D.
// It stops at the first failure, reports once and returns -1, or returns 0 when all pass. Example:
// row 20 with P = 300 reports value_range with 300, 0 and 256.
int check_operation(EffectRun& run, const Operation& op) {
  Engine& engine = run.engine;
  const ArgumentSlots& a = engine.arguments;
  const ImageEffectRequest& r = run.request;
  // Only values above the row's maximum are refused here. The report casts P and the maximum to 32
  // bits.
  if (op.max_parameter != kNoLimit && r.parameter > op.max_parameter) {
    report_error(engine, err::value_range, true,
                 {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, kParameter)),
                  ErrorValue(int32_t(r.parameter)), ErrorValue(0), ErrorValue(int32_t(op.max_parameter))});
    return -1;
  }
  if (op.checks_size) {
    // W is tested before H, so only W is reported when both are out of range, as with W = 0 and H
    // = 9000.
    for (int id : {kWidthArg, kHeightArg}) {
      int64_t v = id == kWidthArg ? r.width : r.height;
      if (v < 1 || v > kMaxObjectSide) {
        report_error(engine, err::value_range, true,
                     {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, id)),
                      ErrorValue(int32_t(v)), ErrorValue(1), ErrorValue(kMaxObjectSide)});
        return -1;
      }
    }
  }
  // Arguments 9 to 12 are refused by their presence alone, whatever their values.
  if (op.region_error && (a.has(9) || a.has(10) || a.has(11) || a.has(12))) {
    report_argument_error(engine, op.region_error, op.id);
    return -1;
  }
  // 25 needs both D and S; a D alone is as wrong as neither.
  bool missing = !run.destination || (op.id == 25 && !r.second);
  // Rows with missing_error 0 ignore D entirely, so a missing D only matters for rows 23 to 27 and
  // 41 to 44.
  if (op.missing_error && missing) {
    report_argument_error(engine, op.missing_error, op.id);
    return -1;
  }
  return 0;
}

constexpr int64_t kCornerLimit = int64_t(1) << 31;

// Rows 15, 16 and 23 to 27 keep corners outside T; every other row is clamped to T's pixels.
bool takes_free_region(int id) { return id == 15 || id == 16 || (id >= 23 && id <= 27); }

// The region an operation works on: clamped to T, or for a free region held to +-2^31 so
// positions, steps and products stay within 64 bits.
void set_region(const ImageEffectRequest& given, const DisplayObject& t, int id, ImageEffectRequest& out) {
  out = given;
  const int64_t w = int64_t(t.width) - 1, h = int64_t(t.height) - 1;
  const bool free = takes_free_region(id);
  // Example with T 100 wide, x1 = -5 and x2 = 150: a clamped region gets 0 and 99, while a free
  // one keeps -5 and 150.
  for (int64_t* v : {&out.x1, &out.x2}) *v = free ? std::clamp(*v, -kCornerLimit, kCornerLimit) : std::clamp<int64_t>(*v, 0, w);
  for (int64_t* v : {&out.y1, &out.y2}) *v = free ? std::clamp(*v, -kCornerLimit, kCornerLimit) : std::clamp<int64_t>(*v, 0, h);
}

// Works on a copy of the request that holds the row's region, so given keeps its corners for the
// row that follows text. run refers to that local copy, which lives until op.run returns.
int run_one(Engine& engine, ImageEffectRequest& given, const Operation& op) {
  ImageEffectRequest request;
  set_region(given, *given.target, op.id, request);
  EffectRun run{engine, request, *request.target, request.destination, *engine.pixel_kernels->ops};
  // The checks see the clamped region but the given P, W and H, since set_region copies everything
  // else unchanged.
  if (check_operation(run, op) != 0) return -1;
  run.selecting_id = op.id;
  run.selecting_value = run.engine.arguments.value_or(op.id, 0);
  // A target without pixels (a failed load) has nothing to work on; swaps need none.
  if (!run.target.pixels && op.id != 43 && op.id != 44) return 0;
  return op.run(run);
}

}  // namespace

// Runs the first row whose argument is present and returns its result, or returns 0 when no row's
// argument is present. Text is the exception: with 40 and 24 both present, text runs and then 24
// runs, but with 20 and 40 present only 20 runs, because its row comes first.
int run_image_operation(Engine& engine, ImageEffectRequest& request) {
  const ArgumentSlots& a = engine.arguments;
  for (const Operation& op : kOperations) {
    if (!a.has(op.id)) continue;
    // The text runs and the selection goes on with the rows after it (23 ... 44).
    if (op.id == kText) {
      if (run_one(engine, request, op) != 0) return -1;
      continue;
    }
    return run_one(engine, request, op);
  }
  return 0;
}

// ---- results and placement ------------------------------------------------------------------

int allocate_image(EffectRun& run, int64_t width, int64_t height, PixelImage& out) {
  // A size for which pixel_buffer_bytes gives 0 is reported as out of memory, just like a failed
  // allocation, naming T's owner if it has one. out's size is set only on success.
  out.pixels = pixel_buffer_bytes(width, height) ? new_pixel_buffer(int32_t(width), int32_t(height)) : nullptr;
  if (!out.pixels) {
    const NamedNode* node = run.target.owner;
    report_error(run.engine, kErrorOutOfMemoryReading, true, {ErrorValue(node ? node->name : std::string())});
    return -1;
  }
  out.width = int32_t(width);
  out.height = int32_t(height);
  return 0;
}

void mark_object(DisplayObject& object) { mark_changed(object.owner); }

void install_image(DisplayObject& object, PixelImage& image) {
  mark_object(object);
  object.pixels = std::move(image.pixels);
  object.width = image.width;
  object.height = image.height;
  mark_object(object);
}

// The sizes count both corners: x1 = 10 and x2 = 19 give width 10, while x2 = 9 gives 0 and false.
bool region_size(const ImageEffectRequest& r, int64_t& width, int64_t& height) {
  width = r.x2 - r.x1 + 1;
  height = r.y2 - r.y1 + 1;
  return width >= 1 && height >= 1;
}

void place_region_result(EffectRun& run, PixelImage& image) {
  if (run.destination) {
    install_image(*run.destination, image);
    run.destination->has_alpha = run.target.has_alpha;
  } else {
    install_image(run.target, image);
  }
}

DisplayObject* in_place_receiver(EffectRun& run) {
  DisplayObject& t = run.target;
  // Without D, or when D is T itself, T is changed directly and nothing is allocated.
  if (!run.destination || run.destination == &t) return &t;
  PixelImage copy;
  if (allocate_image(run, t.width, t.height, copy) != 0) return nullptr;
  // D receives all of T (width x height x 4 bytes) and T's size, so the operation can then change
  // only the region inside D.
  std::memcpy(copy.pixels.get(), t.pixels.get(), size_t(t.width) * size_t(t.height) * 4);
  install_image(*run.destination, copy);
  return run.destination;
}

// Image rows are bottom-up while T is read from the top: y = 0 fills the image's last buffer row
// from T's row y1, starting r.x1 * 4 bytes in.
void copy_region(const EffectRun& run, PixelImage& image) {
  DisplayObject& t = run.target;
  const ImageEffectRequest& r = run.request;
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(image.row(image.height - 1 - y), t.row_from_top(int32_t(r.y1) + y) + r.x1 * 4,
                size_t(image.width) * 4);
}

}  // namespace mv
