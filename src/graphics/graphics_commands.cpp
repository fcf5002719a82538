/*
 * Implements four script commands on display objects: set or create (0), image effect (1), delete
 * (2) and query (3), registered by register_graphics_commands. Each command decodes its arguments
 * into engine.arguments and resolves the object name against the display base path. It then finds
 * the node, acts, and reports failures through report_error before returning -1. The set command
 * applies its arguments in a fixed order: priority, creation, image, mask, transition path,
 * visibility, opacity, position, size, transition values, blend mode and frame. It marks the node
 * changed once at the end if anything differed. Helpers apply the script's assignment operators
 * with wrapping or clamped arithmetic.
 */
#include "graphics/graphics_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/cp932.h"
#include "common/error_report.h"
#include "graphics/composer.h"
#include "graphics/display_tree.h"
#include "graphics/image_decoding.h"
#include "graphics/kernels/kernel_select.h"
#include "graphics/video_source.h"
#include "host/engine.h"
#include "host/host_state.h"
#include "platform/text_codec.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {
namespace {

namespace err {
constexpr uint32_t frame_range = 100160;
constexpr uint32_t no_priority = 100240;
constexpr uint32_t container_size = 100241;
constexpr uint32_t one_side = 100243;
constexpr uint32_t size_without_file = 100244;
constexpr uint32_t value_range = 101000;
constexpr uint32_t no_image_file = 101230;
constexpr uint32_t image_for_container = 101280;
constexpr uint32_t group_destination = 101291;
constexpr uint32_t no_point = 101295;
}  // namespace err

// The upper bound for opacity and transition progress; both fields default to 256 on a new object.
constexpr int kOpacityMax = 256;

std::string argument_name_text(const Engine& engine, int id) {
  return std::string(argument_name(engine, engine.interpreter.opcode, id));
}

// Cuts a text to the room of an object's name buffer on a character boundary.
std::string fit_name_buffer(std::string s) {
  // A name shorter than 261 bytes fits with its terminator and is returned as it is.
  if (s.size() < kObjectNameCapacity) return s;
  size_t i = 0;
  while (i < s.size()) {
    size_t n = char_length_at(s, i);
    // Stops before a character that would pass 260 bytes: with 259 bytes kept and a 2-byte
    // character next, 259 + 2 > 260, so the text is cut to 259.
    if (i + n > kObjectNameCapacity - 1) break;
    i += n;
  }
  s.resize(i);
  return s;
}

bool side_in_range(int64_t v) { return v >= 1 && v <= kMaxObjectSide; }

// Width and height are refused outside 1 ... 8192 before anything changes.
int check_sides(Engine& engine) {
  // Only the width and height arguments actually given are checked; a missing one is not an error
  // here.
  for (int id : {6, 7}) {
    const ArgumentSlot* s = engine.arguments.find(id);
    if (s && !side_in_range(s->value)) {
      report_error(engine, err::value_range, true,
                   {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, id)),
                    ErrorValue(int32_t(s->value)), ErrorValue(1), ErrorValue(kMaxObjectSide)});
      return -1;
    }
  }
  return 0;
}

int16_t clamp_opacity_like(int64_t v) { return int16_t(std::clamp<int64_t>(v, 0, kOpacityMax)); }

// Gives a container a new zeroed buffer of its size, marked whole; 0 or -1 (reported).
int resize_container(Engine& engine, NamedNode* node, DisplayObject& c, int32_t width, int32_t height) {
  // Marked before the buffer is replaced and again after it, so the node and its ancestors are
  // marked whole both at the old size and at the new one.
  mark_whole_changed(node);
  if (prepare_container(c, width, height) != 0) {
    report_error(engine, kErrorOutOfMemoryReading, true, {ErrorValue(node->name)});
    return -1;
  }
  // prepare_container leaves count untouched; keeping it at least 1 makes the next add_dirty_rect
  // merge with the whole-area slot 0 instead of overwriting it.
  c.dirty.count = std::max<uint32_t>(c.dirty.count, 1);
  mark_whole_changed(node);
  return 0;
}

// Crops or extends an image object to width x height from its top-left corner; new pixels are
// opaque black. 0 or -1 (reported).
int crop_or_extend(Engine& engine, NamedNode* node, DisplayObject& o, int32_t width, int32_t height) {
  // Records the old placed rectangle in the parent; the call after the swap records the new one.
  mark_changed(node);
  PixelBuffer buffer = new_pixel_buffer(width, height);
  if (!buffer) {
    report_error(engine, kErrorOutOfMemoryReading, true, {ErrorValue(node->name)});
    return -1;
  }
  // The value 0xFF000000 stored in little-endian order sets only the alpha byte, to 255, giving
  // opaque black.
  engine.pixel_kernels->ops->fill_pixel(buffer.get(), size_t(width) * size_t(height) * 4, 0xFF000000u);
  if (o.pixels) {
    int32_t w = std::min(width, o.width), h = std::min(height, o.height);
    // Copies the overlapping top-left area row by row into the bottom-up layout: a 4 x 4 image set
    // to 2 x 6 copies 2 pixels from each of rows 0 to 3, and rows 4 and 5 stay black.
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(o.row_from_top(y), size_t(w) * 4, buffer.get() + size_t(height - 1 - y) * size_t(width) * 4);
  }
  o.pixels = std::move(buffer);
  o.width = width;
  o.height = height;
  mark_changed(node);
  return 0;
}

// Sets every alpha byte of the object to the blue byte of the mask's pixel at the same place.
void apply_mask_image(DisplayObject& o, const DisplayObject& mask) {
  if (!o.pixels || !mask.pixels) return;
  size_t n = size_t(o.width) * size_t(o.height);
  // Byte 0 of a pixel is its blue byte; both buffers are assumed to hold width * height pixels,
  // which the caller's size check ensures.
  for (size_t i = 0; i < n; ++i) o.pixels[i * 4 + 3] = mask.pixels[i * 4];
  o.has_alpha = 1;
}

}  // namespace

int resolve_display_path(Engine& engine, std::string_view name, std::string& path) {
  // A negative result means the path failed; callers treat 1 as a container path and other values
  // as an image path.
  return normalize_node_path(engine, path, name, engine.trees.display_base, false);
}

// Operators 0 to 4 assign, add, subtract, multiply and divide. Unsigned arithmetic makes overflow
// wrap, so INT64_MAX + 1 gives INT64_MIN; division by zero leaves the value unchanged.
int64_t apply_operator(int64_t v, int op, int64_t a) {
  uint64_t uv = uint64_t(v), ua = uint64_t(a);
  switch (op) {
    case 0: return a;
    case 1: return int64_t(uv + ua);
    case 2: return int64_t(uv - ua);
    case 3: return int64_t(uv * ua);
    case 4:
      if (a == 0) return v;
      if (a == -1) return int64_t(0 - uv);  // INT64_MIN / -1 wraps to INT64_MIN
      return v / a;
    default: return v;
  }
}

int64_t apply_operator_clamped(int64_t v, int op, int64_t a, int64_t min, int64_t max) {
  // Computed in 128 bits so the clamp sees the true result: 200 + 100 with a maximum of 256 gives
  // 256. Add checks only the maximum and subtract only the minimum; callers in this file pass the
  // result through clamp_opacity_like, which covers the other side.
  __int128 wide = v;
  switch (op) {
    case 0: return a;
    case 1: wide += a; return int64_t(std::min<__int128>(wide, max));
    case 2: wide -= a; return int64_t(std::max<__int128>(wide, min));
    case 3: wide *= a; break;
    case 4:
      if (a == 0) return v;
      // INT64_MIN / -1 fits in 128 bits and is then clamped like any other quotient.
      wide /= a;
      break;
    default: return v;
  }
  return int64_t(std::clamp<__int128>(wide, min, max));
}

// ---- command 0 --------------------------------------------------------------------------

int8_t set_display_object(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  // Sizes are checked before the node is looked up, so a bad size changes nothing.
  if (check_sides(engine) != 0) return -1;
  NamedNode* root = engine.trees.display.get();

  std::string path;
  int kind = resolve_display_path(engine, object_name(a, 0, 1), path);
  if (kind < 0) return -1;
  NamedNode* node = find_node(engine, root, path, kind);
  bool changed = false;

  // Priority: argument 1 gives a default, argument 8 works on the current one.
  bool priority_set = false;
  int64_t priority = 0;
  if (const ArgumentSlot* s = a.find(1)) {
    priority = s->value;
    priority_set = true;
  }
  // Only argument 8 moves an existing object; the name number alone is a default for new ones.
  if (const ArgumentSlot* s = a.find(8)) {
    // A node not yet created starts from key 1. set_node_key's true result makes the reorder count
    // as a change.
    priority = adjust_order_key(node ? node->order_key : 1, s->op, s->value);
    priority_set = true;
    if (node && set_node_key(node, priority)) changed = true;
  }

  bool created = false;
  if (!node) {
    // A new container needs both sides and a priority, and refuses an image file; a new image
    // object needs a file and a priority.
    if (kind == 1) {
      if (a.has(9)) {
        report_error(engine, err::image_for_container, true);
        return -1;
      }
      if (!a.has(6) || !a.has(7)) {
        report_error(engine, err::container_size, true);
        return -1;
      }
      if (!priority_set) {
        report_error(engine, err::no_priority, true);
        return -1;
      }
      if (!create_container_object(engine, path, int32_t(a.find(6)->value), int32_t(a.find(7)->value), priority))
        return -1;
    } else {
      if (!a.has(9)) {
        report_error(engine, err::no_image_file, true, {ErrorValue(current_command_name(engine)), ErrorValue(path)});
        return -1;
      }
      if (!priority_set) {
        report_error(engine, err::no_priority, true);
        return -1;
      }
      if (!create_image_object(engine, path, priority)) return -1;
    }
    // The create functions return the record, not the node, so the node is found again by path.
    node = find_node(engine, root, path, kind);
    if (!node) return -1;
    created = true;
  }
  DisplayObject& o = *display_object_of(node);
  const bool container = node->is_group();

  if (const ArgumentSlot* s = a.find(9)) {
    if (container) {
      report_error(engine, err::image_for_container, true);
      return -1;
    }
    // Marks the old area before loading so the parent redraws what the previous image covered.
    mark_changed(node);
    if (load_image_into_object(engine, o, s->text) != 0) {
      // A failed load also stops the engine, not just this command.
      engine.stop = true;
      return -1;
    }
    changed = true;
  }

  if (a.has(10) || a.has(11)) {
    std::string mask_name = object_name(a, 10, 11);
    if (!mask_name.empty()) {
      std::string mask_path;
      if (resolve_display_path(engine, mask_name, mask_path) < 0) return -1;
      // A mask name that resolves to no object is ignored without an error.
      if (DisplayObject* mask = display_object_of(find_node(engine, root, mask_path, 0))) {
        if (mask->width != o.width || mask->height != o.height) {
          // A mask of a different size shows a message when a dialog service exists, and always
          // stops the engine.
          if (engine.platform.dialogs)
            engine.platform.dialogs->show_message(
                utf8_to_cp932("レイヤ画像とマスクレイヤ画像のサイズが異なります。"), "");
          engine.stop = true;
          return -1;
        }
        apply_mask_image(o, *mask);
        changed = true;  // the alpha bytes changed, so the object is redrawn
      }
    }
  }

  if (const ArgumentSlot* s = a.find(14)) o.transition_mask_path = fit_name_buffer(s->text);
  if (const ArgumentSlot* s = a.find(15))
    o.transition_mask_path = fit_name_buffer(o.transition_mask_path + "." + std::to_string(s->value));

  if (const ArgumentSlot* s = a.find(2)) {
    uint8_t v = uint8_t(s->value);
    changed |= v != o.visible;
    o.visible = v;
  }
  if (const ArgumentSlot* s = a.find(3)) {
    int16_t v = clamp_opacity_like(apply_operator_clamped(o.opacity, s->op, s->value, 0, kOpacityMax));
    changed |= v != o.opacity;
    o.opacity = v;
  }
  for (int id : {4, 5}) {
    const ArgumentSlot* s = a.find(id);
    if (!s) continue;
    int64_t& field = id == 4 ? o.x : o.y;
    int64_t v = apply_operator(field, s->op, s->value);
    if (v == field) continue;
    // A container is marked whole with its ancestors; an image object records only its placed
    // rectangle. This happens before the field changes, so the old position is covered and the
    // final mark_changed covers the new one.
    if (container)
      mark_whole_changed(node);
    else
      mark_changed(node);
    field = v;
    changed = true;
  }

  if (container && (a.has(6) || a.has(7))) {
    // A container created by this call already has the requested size, but it is recomposed either
    // way.
    if (!created) {
      int32_t w = a.has(6) ? int32_t(a.find(6)->value) : o.width;
      int32_t h = a.has(7) ? int32_t(a.find(7)->value) : o.height;
      if (resize_container(engine, node, o, w, h) != 0) return -1;
    }
    if (compose_object(engine, o, 1) != 0) return -1;
  } else if (!container && (a.has(6) || a.has(7))) {
    // An image object may be resized only in the same call that loads its file, and only with both
    // sides given.
    if (!a.has(9)) {
      report_error(engine, err::size_without_file, true);
      return -1;
    }
    if (!a.has(6) || !a.has(7)) {
      report_error(engine, err::one_side, true);
      return -1;
    }
    if (crop_or_extend(engine, node, o, int32_t(a.find(6)->value), int32_t(a.find(7)->value)) != 0) return -1;
  }

  if (const ArgumentSlot* s = a.find(13)) {
    int16_t v = clamp_opacity_like(apply_operator_clamped(o.transition_progress, s->op, s->value, 0, kOpacityMax));
    changed |= v != o.transition_progress;
    o.transition_progress = v;
  }
  if (const ArgumentSlot* s = a.find(16)) {
    // Taken as a 16-bit pattern: 70000 becomes 4464.
    int16_t v = int16_t(uint16_t(s->value));
    changed |= v != o.transition_softness;
    o.transition_softness = v;
  }
  if (const ArgumentSlot* s = a.find(17)) {
    // Modes past the last kernel pair are held at the last one.
    uint8_t v = std::min<uint8_t>(uint8_t(s->value), kBlendModeCount - 1);
    changed |= v != o.blend_mode;
    o.blend_mode = v;
  }

  if (const ArgumentSlot* s = a.find(18)) {
    const int64_t old_frame = o.frame_index;
    int64_t f = apply_operator(o.frame_index, s->op, s->value);
    o.frame_index = int32_t(f);
    // The valid range is 0 ... frame_count - 1, and the report gives frame_count - 1 as the
    // maximum.
    if (f < 0 || f >= o.frame_count) {
      report_error(engine, err::frame_range, true,
                   {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, 18)),
                    ErrorValue(int32_t(f)), ErrorValue(o.frame_count - 1)});
      return -1;
    }
    if (o.source_type == ContentType::gif) {
      // draw_gif_frame paints only the frame's own rectangle over the current pixels, so the rest
      // of the previous frame stays visible.
      draw_gif_frame(o, int32_t(f));
      changed = true;
    } else if (o.source_type == ContentType::avi && o.video) {
      if (show_video_frame(engine, node, o, f) != 0) {
        engine.stop = true;
        return -1;
      }
    } else {
      // For other sources only a different index counts as a change.
      changed |= f != old_frame;
    }
  }

  // The single closing mark records the object's final placed rectangle in its ancestors.
  if (changed) mark_changed(node);
  return 0;
}

// ---- command 1 (common part) ------------------------------------------------------------

namespace {

// Finds or creates the leaf that arguments text_id and number_id name; -1 reported.
int effect_object(Engine& engine, int text_id, int number_id, DisplayObject*& out) {
  std::string path;
  int kind = resolve_display_path(engine, object_name(engine.arguments, text_id, number_id), path);
  if (kind < 0) return -1;
  // An effect destination must be an image object; a container path is refused.
  if (kind == 1) {
    report_error(engine, err::group_destination, true, {ErrorValue(current_command_name(engine)), ErrorValue(path)});
    return -1;
  }
  NamedNode* root = engine.trees.display.get();
  NamedNode* node = find_node(engine, root, path, 0);
  if (!node) {
    // A missing destination is created at priority 1 without pixels.
    if (!create_image_object(engine, path, 1)) return -1;
    node = find_node(engine, root, path, 0);
  }
  out = display_object_of(node);
  if (!out) return -1;
  mark_changed(node);
  return 0;
}

}  // namespace

int8_t apply_image_effect(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  // The decoded variant exists separately for callers whose arguments are already decoded.
  return apply_decoded_image_effect(engine);
}

int8_t apply_decoded_image_effect(Engine& engine) {
  const ArgumentSlots& a = engine.arguments;
  std::string path;
  int kind = resolve_display_path(engine, object_name(a, 0, 1), path);
  if (kind < 0) return -1;
  ImageEffectRequest request;
  request.target_node = find_node(engine, engine.trees.display.get(), path, kind);
  request.target = display_object_of(request.target_node);
  // A missing target is not an error; the command does nothing.
  if (!request.target) return 0;
  DisplayObject& t = *request.target;

  if (request.target_node->is_group()) {
    // A container's change list is reset to its whole area with count 1, and it is recomposed so
    // the effect works on current pixels.
    t.whole_changed = 1;
    t.dirty.used.fill(0);
    t.dirty.slots[0] = {0, 0, int64_t(t.width) - 1, int64_t(t.height) - 1};
    t.dirty.used[0] = 1;
    t.dirty.count = 1;
    if (compose_object(engine, t, 1) != 0) return -1;
  }

  if (a.has(2) || a.has(3) || a.has(4) || a.has(5)) {
    // Any of arguments 2 to 5 names a destination from arguments 2 and 3; arguments 4 and 5 also
    // name a second object.
    if (effect_object(engine, 2, 3, request.destination) != 0) return -1;
  }
  if (a.has(4) || a.has(5)) {
    if (effect_object(engine, 4, 5, request.second) != 0) return -1;
  }

  if (const ArgumentSlot* s = a.find(7)) {
    if (s->expression) {
      // Integer expressions keep all 64 bits; a real result is truncated without undefined
      // conversions (NaN and out-of-range values give INT64_MIN).
      bool real = s->expression_type == 2 || s->expression_type == 4;
      request.parameter = real ? double_to_int64(evaluate_real(engine, s->expression, size_t(s->length)))
                               : evaluate_integer(engine, s->expression, size_t(s->length));
      if (engine.expression.failed) return -1;
    } else {
      request.parameter = s->value;
    }
  }
  if (const ArgumentSlot* s = a.find(8)) request.text = s->text;
  // Set before the operation runs, so it stays set even when the operation fails.
  t.pixels_modified = 1;

  // The corners as given: each operation clamps them unless it takes a free region (the text
  // and an operation after it may differ).
  request.x1 = a.value_or(9, 0);
  request.y1 = a.value_or(10, 0);
  // Without arguments 11 and 12 the region reaches the last column and row.
  request.x2 = a.value_or(11, int64_t(t.width) - 1);
  request.y2 = a.value_or(12, int64_t(t.height) - 1);
  request.width = a.value_or(13, 0);
  request.height = a.value_or(14, 0);
  return int8_t(run_image_operation(engine, request) == 0 ? 0 : -1);
}

// ---- command 2 --------------------------------------------------------------------------

int8_t delete_display_object(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  std::string path;
  int kind = resolve_display_path(engine, object_name(engine.arguments, 0, 1), path);
  if (kind < 0) return -1;
  NamedNode* node = find_node(engine, engine.trees.display.get(), path, kind);
  // Deleting a missing object or the display root is a successful no-op.
  if (!node || node == engine.trees.display.get()) return 0;
  // Marked before destruction, while the record still gives the area the parent must redraw.
  mark_changed(node);
  // Containers go through destroy_subtree so every descendant's window and text links are cleared
  // first.
  if (node->is_group())
    destroy_subtree(engine, node);
  else
    destroy_object(engine, node);
  return 0;
}

// ---- command 3 --------------------------------------------------------------------------

namespace {

// Argument numbers of the result variable and of the point coordinates.
constexpr int kResult = 24, kPointX = 25, kPointY = 26;

struct ResultVariable {
  int number = 0;
  int64_t element = 0;
};

int store_number(Engine& engine, const ResultVariable& r, int64_t value) {
  VariableRecord* v = variable_record(engine, r.number);
  // A text variable cannot take a number, and a missing variable is reported with its number.
  if (v && v->type == VariableType::text) {
    report_error(engine, kErrorNotAssignable, true);
    return -1;
  }
  if (!v) {
    report_error(engine, kErrorNoVariable, true, {ErrorValue(int32_t(r.number))});
    return -1;
  }
  store_number_result(engine, r.number, r.element, value);
  return 0;
}

void reset_result(Engine& engine, const ResultVariable& r) { clear_variable_element(engine, r.number, r.element); }

const uint8_t* pixel_or_null(DisplayObject& o, int64_t x, int64_t y) {
  // Outside the object, or with no buffer, there is no pixel.
  if (!o.pixels || x < 0 || y < 0 || x >= o.width || y >= o.height) return nullptr;
  return o.pixel_at(int32_t(x), int32_t(y));
}

// Packs the blue-green-red bytes as red << 16 | green << 8 | blue: bytes 10, 20, 30 give 0x1E140A.
int64_t rgb_of(const uint8_t* p) { return (int64_t(p[2]) << 16) | (int64_t(p[1]) << 8) | p[0]; }

// The object's pixel under a point of window 0, or null when the point is outside the window
// or on a part of the object its ancestors cut off.
const uint8_t* window_point_pixel(Engine& engine, NamedNode* node, DisplayObject& o) {
  const ArgumentSlots& a = engine.arguments;
  // Without explicit coordinates, window 0's mouse position is used.
  int64_t px = a.value_or(kPointX, engine.host->mouse_x[0]);
  int64_t py = a.value_or(kPointY, engine.host->mouse_y[0]);
  NamedNode* root = engine.trees.display.get();
  const DisplayObject* screen = display_object_of(root);
  if (!screen || px < 0 || py < 0 || px >= screen->width || py >= screen->height) return nullptr;
  int64_t ox = 0, oy = 0;
  int64_t l = 0, t = 0, r = int64_t(o.width) - 1, b = int64_t(o.height) - 1;
  // Climbs to the root, adding each offset and clipping the box to each parent. A 100-pixel-wide
  // object at x = -20 in a 640-wide parent keeps columns 0 to 79 with ox = -20, so window x 10
  // reads object column 30.
  for (NamedNode* n = node; n && n->parent && n != root; n = n->parent) {
    const DisplayObject* self = display_object_of(n);
    const DisplayObject* parent = display_object_of(n->parent);
    if (!self || !parent) return nullptr;
    int64_t dx = int32_t(self->x), dy = int32_t(self->y);
    ox += dx;
    oy += dy;
    l = std::max<int64_t>(l + dx, 0);
    t = std::max<int64_t>(t + dy, 0);
    r = std::min<int64_t>(r + dx, parent->width - 1);
    b = std::min<int64_t>(b + dy, parent->height - 1);
  }
  if (px < l || px > r || py < t || py > b) return nullptr;
  return pixel_or_null(o, px - ox, py - oy);
}

// One edge of the box around the pixels whose alpha is not 0; -1 when there are none.
int64_t alpha_bound(DisplayObject& o, int64_t selector) {
  // A selector outside 1 ... 4 gives 0, which differs from the -1 for no visible pixels.
  if (selector < 1 || selector > 4) return 0;
  if (!o.pixels) return -1;
  int64_t top = -1, bottom = -1, left = -1, right = -1;
  // One scan finds all four edges; rows are counted from the top.
  for (int32_t y = 0; y < o.height; ++y) {
    const uint8_t* row = o.row_from_top(y);
    for (int32_t x = 0; x < o.width; ++x) {
      if (row[size_t(x) * 4 + 3] == 0) continue;
      if (top < 0) top = y;
      bottom = y;
      if (left < 0 || x < left) left = x;
      if (x > right) right = x;
    }
  }
  switch (selector) {
    case 1: return top;
    case 2: return bottom;
    case 3: return left;
    default: return right;
  }
}

}  // namespace

int8_t query_display_object(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  const ArgumentSlots& a = engine.arguments;
  const ArgumentSlot* result_slot = a.find(kResult);
  ResultVariable result;
  if (result_slot) result = {result_slot->variable, result_slot->element};

  std::string path;
  int kind = resolve_display_path(engine, object_name(a, 0, 1), path);
  if (kind < 0) return -1;
  NamedNode* node = find_node(engine, engine.trees.display.get(), path, kind);
  DisplayObject* found = display_object_of(node);
  // A missing object clears the result variable instead of reporting an error.
  if (!found) {
    if (result_slot) reset_result(engine, result);
    return 0;
  }
  if (!result_slot) return 0;
  DisplayObject& o = *found;
  auto number = [&](int64_t v) -> int8_t { return int8_t(store_number(engine, result, v)); };
  const GifFrame* gif = nullptr;
  // The GIF frame at the current index, or null for objects without GIF frames.
  if (o.frame_index >= 0 && size_t(o.frame_index) < o.gif_frames.size()) gif = o.gif_frames[size_t(o.frame_index)].get();

  // Only the first requested item in this order is answered; argument 2 asks whether the object
  // exists and is always 1 here.
  if (a.has(2)) return number(1);
  if (a.has(3)) return number(o.visible);
  if (a.has(4)) return number(o.opacity);
  if (a.has(10)) return int8_t(store_text_element(engine, result.number, result.element, o.transition_mask_path));
  if (a.has(9)) return number(o.transition_progress);
  if (a.has(11)) return number(o.transition_softness);
  if (a.has(5)) return number(o.x);
  if (a.has(6)) return number(o.y);
  if (a.has(7)) return number(node->order_key);
  if (a.has(12)) return number(o.blend_mode);
  if (a.has(13)) return number(o.frame_index);
  if (a.has(14)) return number(o.frame_count);
  if (a.has(15)) return number(o.width);
  if (a.has(16)) return number(o.height);
  if (a.has(17)) return number(gif ? gif->loop_count : 0);
  if (a.has(18)) return number(gif ? gif->delay : 0);
  if (a.has(19) || a.has(20) || a.has(21)) {
    const uint8_t* p = window_point_pixel(engine, node, o);
    if (!p) return number(-1);
    if (a.has(19)) return number(rgb_of(p));
    if (a.has(20)) return number(p[3]);
    // Alpha goes into the top byte and the value is read as signed 32 bits, so any alpha of 128 or
    // more gives a negative number.
    return number(int64_t(int32_t(uint32_t(rgb_of(p)) | (uint32_t(p[3]) << 24))));
  }
  if (a.has(22)) {
    // Unlike arguments 19 to 21, this reads in the object's own coordinates and needs both of
    // them.
    if (!a.has(kPointX) || !a.has(kPointY)) {
      report_error(engine, err::no_point, true,
                   {ErrorValue(current_command_name(engine)), ErrorValue(argument_name_text(engine, 22))});
      return -1;
    }
    const uint8_t* p = pixel_or_null(o, a.find(kPointX)->value, a.find(kPointY)->value);
    return number(p ? rgb_of(p) : -1);
  }
  // The edge selector is taken from the point x argument; without it the answer is 0.
  if (a.has(23)) return number(alpha_bound(o, a.value_or(kPointX, 0)));
  return 0;
}

void register_graphics_commands(Engine& engine) {
  // Command numbers 0 to 3 map to set, effect, delete and query.
  register_command(engine, 0, set_display_object);
  register_command(engine, 1, apply_image_effect);
  register_command(engine, 2, delete_display_object);
  register_command(engine, 3, query_display_object);
}

}  // namespace mv
