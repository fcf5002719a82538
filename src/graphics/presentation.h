#pragma once
// Getting each window's screen display object onto the screen: composing it when it changed
// and copying only the changed area, on one of two paths (the window surface with updates of
// the changed rectangles, or a renderer with a streaming texture drawn whole).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/presenter.h"

namespace mv {

class Engine;
class UserCache;
struct DisplayObject;
struct EngineWindow;

// How window 0's path is chosen: by the start-up speed test, or forced.
enum class PathChoice : uint8_t { automatic, surface, renderer };

// Composes the changed parts of a screen object into its pixels and sets its changed_area;
// 0, or negative on failure. The composer installs it.
using ComposeScreen = int (*)(Engine&, DisplayObject&);

struct PresentationState {
  PathChoice choice = PathChoice::automatic;
  PresentPath path = PresentPath::surface;  // window 0's path; windows 1 ... 3 use the surface
  ComposeScreen compose = nullptr;  // null: the whole object is shown as it is
  // Full-frame presents each path managed in the speed test (surface, renderer).
  uint32_t test_counts[2] = {};
  uint32_t test_ms = 80;  // time given to each path
  // Where the speed test's choice is kept per display, window size and engine version, so that
  // only a first start pays for the test; null: the test runs every time.
  UserCache* cache = nullptr;
  std::string cache_tag;  // the engine's version: another version tests again
  bool force_test = false;  // test even when a choice is kept
  bool tested = false;  // the last choice came from the test, not the cache
  // Called once, just after window 0 is first presented (start-up measurements); may be empty.
  std::function<void()> on_first_present;
};

// The copy of a screen object's changed_area (left, top, right, bottom, inclusive) to its window:
// destination (S.x + left, S.y + top), the source's lowest row is S.height - bottom - 1 in the
// bottom-up buffer. The area is first clipped to the object; false when nothing is left.
bool changed_area_rect(const DisplayObject& screen, PresentRect& out);

// Presents window `index` for this frame: composes and copies its screen object when it
// changed; a window with nothing (visible) to show is painted black once. 0, or -1 when
// composition failed.
int present_window(Engine& engine, int index);

// Copies the screen object's changed area to the window, without composing.
void present_changed_area(Engine& engine, EngineWindow& window, DisplayObject& screen);

// Shows a window's whole screen object again at once (uncovered, activated) and leaves it
// marked changed so the next frame presents it as well.
void repaint_window(Engine& engine, int index);

// The presenter of a shown window; null when the window is not shown.
Presenter* window_presenter(Engine& engine, int index);

// Paints a window black at once (the last picture before the engine closes its window).
void paint_window_black(Engine& engine, int index);

// The start-up choice of window 0's path: a forced choice is taken as it is; otherwise each
// path presents the whole main-window picture on a hidden scratch window for test_ms, and the
// renderer is kept only when it managed more presents (the surface wins ties). The choice is
// kept in the cache, and a kept one is taken instead of testing unless a test is forced.
// Headless window systems always get the surface.
PresentPath choose_present_path(Engine& engine);

// The key of the speed test's choice in the cache.
std::string present_cache_key(const std::string& display, int32_t width, int32_t height, const std::string& tag);

}  // namespace mv
