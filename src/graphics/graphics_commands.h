#pragma once
// The display commands: set_display_object (0), apply_image_effect (1),
// delete_display_object (2) and query_display_object (3).
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

class Engine;
struct ArgumentSlots;
struct DisplayObject;
struct NamedNode;

void register_graphics_commands(Engine& engine);

int8_t set_display_object(Engine& engine);
int8_t apply_image_effect(Engine& engine);
// apply_image_effect after its arguments are in the slots.
int8_t apply_decoded_image_effect(Engine& engine);
int8_t delete_display_object(Engine& engine);
int8_t query_display_object(Engine& engine);

// What the common part of apply_image_effect hands to the selected image operation.
struct ImageEffectRequest {
  NamedNode* target_node = nullptr;
  DisplayObject* target = nullptr;
  DisplayObject* destination = nullptr;  // null when arguments 2 ... 5 are all absent
  DisplayObject* second = nullptr;       // null when arguments 4 and 5 are absent
  int64_t parameter = 0;                 // argument 7
  std::string text;                      // argument 8
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // as given; the operation clamps them
  int64_t width = 0, height = 0;           // arguments 13 and 14
};

// Runs the image operation the current command's arguments select: 0, or -1 (reported).
int run_image_operation(Engine& engine, ImageEffectRequest& request);

// Resolves a name against the display base path: 1 a group, 0 a leaf, -1 reported.
int resolve_display_path(Engine& engine, std::string_view name, std::string& path);

// Numeric attribute arithmetic on 64-bit values: 0 set, 1 add, 2 subtract, 3 multiply,
// 4 divide (a zero divisor leaves v); other operators leave v. Overflow wraps.
int64_t apply_operator(int64_t v, int op, int64_t a);
// The same with the bounds of a clamped attribute: set is stored as given, add is held to
// max, subtract to min, multiply and divide to both (computed without overflow).
int64_t apply_operator_clamped(int64_t v, int op, int64_t a, int64_t min, int64_t max);

}  // namespace mv
