#pragma once
// The display tree: display objects as payloads of the named tree's display root, the start-up
// objects, creation and destruction, and the change marks that travel up to the screen.
#include <cstdint>
#include <string_view>

#include "graphics/display_object.h"
#include "script/named_tree.h"

namespace mv {

class Engine;

inline constexpr int kWindowCount = 4;

// The payload of a display tree node.
struct DisplayPayload final : NodePayload {
  DisplayPayload() : NodePayload(PayloadKind::display) {}
  DisplayObject object;
};

// Display state that is not part of any one object.
struct DisplayTreeState {
  // The screen display object of each engine window; null means the window has none and
  // shows black.
  DisplayObject* screens[kWindowCount] = {};
  // The object the message text renders into, or null.
  DisplayObject* text_target = nullptr;
  // The mask weights of the child being drawn with a transition mask; rebuilt per child.
  int32_t transition_table[256] = {};
  // The glass effect's random state: seeded from the clock at start-up, set by tests.
  uint32_t glass_random = 1;
  // The object whose non-black pixels start a window drag when clicked, or null.
  DisplayObject* drag_area = nullptr;
};

// The display object a node carries, or null.
DisplayObject* display_object_of(const NamedNode* node);

// Gives the display root its record (client size, no buffer) and creates the window-0 screen
// object `W0` under it (priority 1); the display base path becomes "W0". 0 or -1 (reported).
int create_startup_display_tree(Engine& engine, int32_t width, int32_t height);

// New container of width x height at the path (an absolute path without the root) under the
// parent it names: transparent black, marked whole. Null on failure (reported: 100010 node,
// 104030 buffer); the tree is then unchanged.
DisplayObject* create_container_object(Engine& engine, std::string_view path, int32_t width, int32_t height,
                                       int64_t priority);
// New image object (1 x 1, no buffer yet) at the path. Null on failure (reported).
DisplayObject* create_image_object(Engine& engine, std::string_view path, int64_t priority);

// Releases one object and its node: windows showing it lose their screen object, the message
// text loses its target, the drag area goes. Children of a container go with it; use destroy_subtree so their own
// window and text links are cleared first.
void destroy_object(Engine& engine, NamedNode* node);
// Destroys every descendant depth-first, then the node itself.
void destroy_subtree(Engine& engine, NamedNode* node);

// Records the node's placed rectangle in its parent, the parent's in the grandparent, and so
// on up to the display root.
void mark_changed(NamedNode* node);
// Marks the node and each ancestor up to the display root wholly changed.
void mark_whole_changed(NamedNode* node);
// The per-frame reset after presentation, applied to the sibling list starting at `first` and
// to everything below it.
void reset_change_state(NamedNode* first);

}  // namespace mv
