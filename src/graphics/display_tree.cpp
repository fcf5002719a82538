/*
 * Hangs display objects on the named tree as DisplayPayload records and keeps the engine-wide
 * references (window screens, text target, drag area) in step when objects are destroyed. Creation
 * runs create_node and then attach_record; containers also get a zeroed buffer and are marked
 * whole up to the root. The mark functions climb parent links and apply the per-object steps from
 * display_object.cpp. reset_change_state walks a sibling list and recurses into groups after each
 * frame.
 */
#include "graphics/display_tree.h"

#include <memory>
#include <string>

#include "common/error_report.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/clock.h"

namespace mv {

template <>
DisplayTreeState* new_state<DisplayTreeState>() { return new DisplayTreeState(); }
template <>
void delete_state<DisplayTreeState>(DisplayTreeState* state) noexcept { delete state; }

DisplayObject* display_object_of(const NamedNode* node) {
  if (!node) return nullptr;
  // A node whose payload is of another kind, or that has none, yields null here.
  DisplayPayload* p = node->payload_as<DisplayPayload>(PayloadKind::display);
  return p ? &p->object : nullptr;
}

// The object's address is taken before the move; it stays valid because ownership of the heap
// payload is moved, not the record copied. Any payload the node already had is replaced.
static DisplayObject* attach_record(NamedNode* node) {
  auto payload = std::make_unique<DisplayPayload>();
  DisplayObject* object = &payload->object;
  object->owner = node;
  node->set_payload(std::move(payload));
  return object;
}

int create_startup_display_tree(Engine& engine, int32_t width, int32_t height) {
  NamedNode* root = object_trees(engine).display.get();
  DisplayObject* r = display_object_of(root);
  // A second start-up call reuses the root's existing record instead of attaching another.
  if (!r) r = attach_record(root);
  r->x = r->y = 0;
  r->width = width;
  r->height = height;
  // The root keeps only the client size; it never owns pixels.
  r->pixels.reset();
  DisplayObject* w0 = create_container_object(engine, "W0", width, height, 1);
  if (!w0) return -1;
  w0->is_window_root = 1;
  display_state(engine).screens[0] = w0;
  object_trees(engine).display_base = "W0";
  // Without a platform clock, glass_random keeps its default of 1.
  if (Clock* clock = platform_clock(engine)) display_state(engine).glass_random = clock->now_ms();
  return 0;
}

DisplayObject* create_container_object(Engine& engine, std::string_view path, int32_t width, int32_t height,
                                       int64_t priority) {
  NamedNode* node = create_node(engine, object_trees(engine).display.get(), path, NodeKind::group, priority);
  if (!node) return nullptr;  // the path rules reported it
  DisplayObject* object = attach_record(node);
  if (uint32_t error = prepare_container(*object, width, height)) {
    report_error(engine, error, true, {ErrorValue(std::string(path))});
    // The node created just above is removed, so a failed buffer leaves the tree as it was.
    remove_node(node);
    return nullptr;
  }
  // A fresh record has dirty.count 0, so mark_whole_changed_one puts the whole area in slot 0 with
  // count 1, then marks each ancestor whole up to the root.
  mark_whole_changed(node);
  return object;
}

DisplayObject* create_image_object(Engine& engine, std::string_view path, int64_t priority) {
  NamedNode* node = create_node(engine, object_trees(engine).display.get(), path, NodeKind::leaf, priority);
  if (!node) return nullptr;
  return attach_record(node);
}

void destroy_object(Engine& engine, NamedNode* node) {
  // The display root is never destroyed.
  if (!node || node == object_trees(engine).display.get()) return;
  if (DisplayObject* object = display_object_of(node)) {
    DisplayTreeState& display = display_state(engine);
    // Each window showing this object drops it, so no screen slot keeps pointing at the freed
    // record.
    for (DisplayObject*& screen : display.screens)
      if (screen == object) screen = nullptr;
    if (display.text_target == object) display.text_target = nullptr;
    if (display.drag_area == object) display.drag_area = nullptr;
  }
  remove_node(node);  // frees the record, its buffers and GIF frames with the node
}

void destroy_subtree(Engine& engine, NamedNode* node) {
  if (!node) return;
  while (NamedNode* child = node->first_child) destroy_subtree(engine, child);
  destroy_object(engine, node);
}

void mark_changed(NamedNode* node) {
  // The root has no parent, so it is reached only as a parent. A node or parent without a record
  // ends the whole climb.
  for (; node && node->parent; node = node->parent) {
    DisplayObject* child = display_object_of(node);
    DisplayObject* parent = display_object_of(node->parent);
    if (!child || !parent) return;
    mark_changed_in_parent(*child, *parent);
  }
}

void mark_whole_changed(NamedNode* node) {
  // Unlike mark_changed, this loop includes the root itself.
  for (; node; node = node->parent) {
    DisplayObject* object = display_object_of(node);
    if (!object) return;
    mark_whole_changed_one(*object);
  }
}

void reset_change_state(NamedNode* first) {
  // A node without a record is skipped, but its children are still visited.
  for (NamedNode* n = first; n; n = n->next_sibling) {
    if (DisplayObject* object = display_object_of(n)) reset_change_state_one(*object);
    if (n->is_group()) reset_change_state(n->first_child);
  }
}

}  // namespace mv
