/*
 * Moves each engine window's screen display object to its window through a presenter.
 * present_window composes a changed object, or marks it whole when no composer is installed, then
 * clips its changed_area to the object and hands one rectangle to the presenter. Window 0 uses the
 * path held in the presentation state, which choose_present_path sets from a cached choice or a
 * timed test on scratch windows. Other windows use the surface. A window with nothing visible is
 * cleared to black once, tracked by its cleared flag.
 */
#include "graphics/presentation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "graphics/display_object.h"
#include "host/engine_records.h"
#include "host/engine_window.h"
#include "host/subsystem_state.h"
#include "platform/clock.h"
#include "platform/user_cache.h"

namespace mv {

template <>
PresentationState* new_state<PresentationState>() { return new PresentationState(); }
template <>
void delete_state<PresentationState>(PresentationState* state) noexcept { delete state; }

namespace {

// Only window 0 follows the chosen path; every other index gets the surface.
PresentPath path_of(const Engine& engine, const EngineWindow& window) {
  return window.index == 0 ? presentation_state(engine).path : PresentPath::surface;
}

Presenter* presenter_of(Engine& engine, EngineWindow& window) {
  // A window counts as shown only when its state is 1 and it has a handle; otherwise callers get
  // null and present nothing.
  if (window.state != 1 || !window.handle) return nullptr;
  return window_system(engine).presenter(window.handle, path_of(engine, window));
}

void whole_area(DisplayObject& screen) {
  // Inclusive bounds: a 640 x 480 object gets {0, 0, 639, 479}.
  screen.changed_area = {0, 0, int64_t(screen.width) - 1, int64_t(screen.height) - 1};
}

// Position plus offset is summed in 64 bits and saturated here rather than wrapping.
int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Example: a 100 x 50 object at (10, 20) with area {-5, 10, 200, 19} clips to columns 0 ... 99 and
// rows 10 ... 19, giving destination (10, 30), size 100 x 10 and source_row 50 - 19 - 1 = 30.
bool changed_area_rect(const DisplayObject& screen, PresentRect& out) {
  // The composer's area is trusted only as far as the object reaches.
  int64_t left = std::max<int64_t>(screen.changed_area[0], 0);
  int64_t top = std::max<int64_t>(screen.changed_area[1], 0);
  int64_t right = std::min<int64_t>(screen.changed_area[2], int64_t(screen.width) - 1);
  int64_t bottom = std::min<int64_t>(screen.changed_area[3], int64_t(screen.height) - 1);
  // An area that is inverted after clipping, or was stored inverted, leaves nothing to copy.
  if (left > right || top > bottom) return false;
  out.x = clamp32(screen.x + left);
  out.y = clamp32(screen.y + top);
  out.source_x = int32_t(left);
  out.source_row = int32_t(screen.height - bottom - 1);
  out.width = int32_t(right - left + 1);
  out.height = int32_t(bottom - top + 1);
  return true;
}

void present_changed_area(Engine& engine, EngineWindow& window, DisplayObject& screen) {
  // Objects without pixels, empty areas and windows that are not shown are skipped silently.
  if (!screen.pixels) return;
  PresentRect rect;
  if (!changed_area_rect(screen, rect)) return;
  Presenter* presenter = presenter_of(engine, window);
  if (!presenter) return;
  BottomUpImage image{screen.pixels.get(), screen.width, screen.height};
  presenter->present(image, &rect, 1);
}

int present_window(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return 0;
  EngineWindow& w = windows_state(engine).windows[size_t(index)];
  DisplayObject* screen = w.screen;
  // cleared records that a picture was shown, so the black clear below happens once each time the
  // window has nothing visible.
  if (w.prepared && screen && screen->visible) {
    w.cleared = true;
    if (screen->changed) {
      if (presentation_state(engine).compose) {
        // A failing composer returns -1 before anything is copied to the window.
        if (presentation_state(engine).compose(engine, *screen) < 0) return -1;
      } else {
        whole_area(*screen);  // nothing composes: show the object as it stands
      }
      present_changed_area(engine, w, *screen);
      PresentationState& p = presentation_state(engine);
      // std::exchange empties the callback before calling it, so it runs at most once even if it
      // presents again.
      if (index == 0 && p.on_first_present) std::exchange(p.on_first_present, nullptr)();
    }
  } else if (w.cleared) {
    w.cleared = false;
    // cleared is reset even when the window has no presenter.
    if (Presenter* p = presenter_of(engine, w)) p->clear_black();
  }
  return 0;
}

void repaint_window(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return;
  EngineWindow& w = windows_state(engine).windows[size_t(index)];
  DisplayObject* screen = w.screen;
  // With no picture to show, the presenter is only asked to refresh what it holds.
  if (!w.prepared || !screen || !screen->visible || !screen->pixels) {
    if (Presenter* p = presenter_of(engine, w)) p->refresh();
    return;
  }
  whole_area(*screen);
  present_changed_area(engine, w, *screen);
  screen->changed = 1;
}

Presenter* window_presenter(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return nullptr;
  return presenter_of(engine, windows_state(engine).windows[size_t(index)]);
}

void paint_window_black(Engine& engine, int index) {
  if (index < 0 || index >= kEngineWindows) return;
  if (Presenter* p = presenter_of(engine, windows_state(engine).windows[size_t(index)])) p->clear_black();
}

PresentPath choose_present_path(Engine& engine) {
  PresentationState& p = presentation_state(engine);
  if (p.choice != PathChoice::automatic) {
    p.path = p.choice == PathChoice::renderer ? PresentPath::renderer : PresentPath::surface;
    return p.path;
  }
  p.path = PresentPath::surface;
  WindowSystem& ws = window_system(engine);
  Clock* clock = platform_clock(engine);
  // Without a clock the test cannot be timed, and headless systems keep the surface too.
  if (!clock || dynamic_cast<HeadlessWindowSystem*>(&ws)) return p.path;

  const EngineWindow& main = windows_state(engine).windows[0];
  // Sizes below 1 are raised to 1, so the test picture and the cache key describe a real window.
  int32_t w = std::max(main.width, 1), h = std::max(main.height, 1);
  const std::string display = ws.display_identity();
  const std::string key = present_cache_key(display, w, h, p.cache_tag);
  std::string kept;
  p.tested = false;
  // A kept value is used only when the display has an identity, no test is forced and it reads
  // back as one of the two known words; anything else falls through to the test.
  if (p.cache && !display.empty() && !p.force_test && p.cache->read(key, kept) &&
      (kept == "surface" || kept == "renderer")) {
    p.path = kept == "renderer" ? PresentPath::renderer : PresentPath::surface;
    return p.path;
  }
  std::vector<uint8_t> black(size_t(w) * size_t(h) * 4, 0);
  BottomUpImage image{black.data(), w, h};
  PresentRect whole{0, 0, 0, 0, w, h};
  const PresentPath paths[2] = {PresentPath::surface, PresentPath::renderer};
  for (int i = 0; i < 2; ++i) {
    p.test_counts[i] = 0;
    WindowSpec request;
    request.width = w;
    request.height = h;
    WindowHandle scratch = ws.create_window(request);
    // A scratch window that cannot be created leaves that path's count at 0.
    if (!scratch) continue;
    Presenter* presenter = ws.presenter(scratch, paths[i]);
    // A presenter that reports another path is not timed, so a renderer request served by the
    // surface cannot win.
    if (presenter && presenter->path() == paths[i]) {
      uint32_t start = clock->now_ms();
      // The iteration cap keeps a clock that does not move from holding start-up forever.
      for (int n = 0; n < 100000 && clock->now_ms() - start < p.test_ms; ++n)
        if (presenter->present(image, &whole, 1)) ++p.test_counts[i];
    }
    ws.destroy_window(scratch);
  }
  // Ties, including two zero counts, keep the surface.
  if (p.test_counts[1] > p.test_counts[0]) p.path = PresentPath::renderer;
  p.tested = true;
  // The result is stored even after a forced test, replacing any kept choice.
  if (p.cache && !display.empty()) p.cache->write(key, p.path == PresentPath::renderer ? "renderer" : "surface");
  return p.path;
}

std::string present_cache_key(const std::string& display, int32_t width, int32_t height, const std::string& tag) {
  return "present " + display + " " + std::to_string(width) + "x" + std::to_string(height) + " " + tag;
}

}  // namespace mv
