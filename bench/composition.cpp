// One 1280 x 720 scene composed the way a frame does it: an opaque background, three alpha
// sprites, a message window at opacity 200 holding a text container, six buttons, a light in
// add mode and a full-screen mask transition. Reports ms per frame and the pixels the composer
// touched per frame (the area of every dirty rectangle of every container it composed). Also
// reports the demo game run headless, start to end, per frame (script passes and composition).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graphics/composer.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "host/headless_runner.h"
#include "resource/pack_archive.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace {

using namespace mv;

// Width and height of the screen, and of the background, the wipe and the next images.
constexpr int kWidth = 1280, kHeight = 720;

// The engine's initializer takes the addresses of clock, dialogs and fs, so these members must
// stay declared above it; members are constructed in declaration order.
struct Scene {
  VirtualClock clock;
  HeadlessDialogs dialogs{false};
  MemoryFileSystem fs;
  Engine engine{{&clock, &dialogs, &fs}};
  // Set by the constructor. SpriteMoves4Pixels changes sprite, SmallCellChange changes cell and
  // TransitionFrame changes next.
  NamedNode* sprite = nullptr;
  NamedNode* cell = nullptr;
  NamedNode* next = nullptr;

  // Creates an image object at path, finds its node, gives it w x h pixels at (x, y) and fills
  // them with a pattern that depends on seed, so each image gets different colours. The node is
  // marked changed and returned.
  NamedNode* image(const std::string& path, int64_t priority, int w, int h, int x, int y, bool alpha, uint32_t seed) {
    create_image_object(engine, path, priority);
    NamedNode* n = find_node(engine, engine.trees.display.get(), path, 0);
    DisplayObject& o = *display_object_of(n);
    allocate_pixels(o, w, h);
    o.x = x;
    o.y = y;
    o.has_alpha = alpha;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        uint8_t* p = o.pixel_at(px, py);
        // Channel values wrap through uint8_t. For example, px = 100 with seed 2 gives 302, which
        // stores as 46.
        p[0] = uint8_t(px * 3 + seed);
        p[1] = uint8_t(py * 5 + seed * 7);
        p[2] = uint8_t((px ^ py) + seed * 13);
        // Alpha sprites: a soft-edged shape with a transparent surround.
        int dx = px - w / 2, dy = py - h / 2;
        // Gives a distance on the ellipse inscribed in the image: each axis adds 4 * d^2 / (size^2
        // / 16 + 1). At dx = w / 4 that term is about 4, and at the image edge (dx = w / 2) it is
        // about 16. Integer division truncates each term.
        int64_t d = int64_t(dx) * dx * 4 / (int64_t(w) * w / 16 + 1) + int64_t(dy) * dy * 4 / (int64_t(h) * h / 16 + 1);
        // Inside the ellipse, alpha falls by 15 per unit of d: 255 at the centre, 105 at d = 10,
        // 30 at d = 15. At d >= 16 alpha is 0. Images without alpha are fully opaque.
        p[3] = alpha ? uint8_t(d >= 16 ? 0 : 255 - d * 15) : 255;
      }
    mark_changed(n);
    return n;
  }

  Scene() {
    create_startup_display_tree(engine, kWidth, kHeight);
    image("W0/bg", 1, kWidth, kHeight, 0, 0, false, 1);
    sprite = image("W0/sprite1", 2, 600, 720, 40, 0, true, 2);
    image("W0/sprite2", 2, 600, 720, 340, 0, true, 3);
    image("W0/sprite3", 2, 600, 720, 680, 0, true, 4);
    NamedNode* light = image("W0/light", 3, 400, 400, 700, 60, true, 5);
    display_object_of(light)->blend_mode = 1;
    create_container_object(engine, "W0/msg", kWidth, 200, 4);
    // With 200 rows starting at y 520, the message window reaches the bottom edge at 720.
    display_object_of(find_node(engine, engine.trees.display.get(), "W0/msg", 1))->y = 520;
    display_object_of(find_node(engine, engine.trees.display.get(), "W0/msg", 1))->opacity = 200;
    image("W0/msg/frame", 1, kWidth, 200, 0, 0, true, 6);
    create_container_object(engine, "W0/msg/text", 1200, 160, 2);
    // The 1200-wide text container at x 40 spans columns 40 to 1239 of the window.
    display_object_of(find_node(engine, engine.trees.display.get(), "W0/msg/text", 1))->x = 40;
    image("W0/msg/text/glyphs", 1, 1200, 160, 0, 0, true, 7);
    cell = image("W0/msg/text/cell", 2, 24, 24, 300, 40, true, 8);
    // The buttons sit at x 40, 240, ... 1040, so the last one ends at column 1200.
    for (int i = 0; i < 6; ++i) image("W0/button" + std::to_string(i), 5, 160, 48, 40 + i * 200, 20, true, 9 + i);
    image("W0/wipe", 0, kWidth, kHeight, 0, 0, false, 20);
    // The wipe stays hidden; next names it through transition_mask_path below.
    display_object_of(find_node(engine, engine.trees.display.get(), "W0/wipe", 0))->visible = 0;
    next = image("W0/next", 6, kWidth, kHeight, 0, 0, false, 30);
    DisplayObject& n = *display_object_of(next);
    n.transition_mask_path = "wipe";
    n.transition_progress = 128;
    n.transition_softness = 64;
    n.visible = 0;
    // One composition plus a reset, so every benchmark starts from a state with nothing changed.
    compose_frame();
  }

  DisplayObject& screen() { return *engine.display->screens[0]; }

  // Pixels inside the (clamped) dirty rectangles of every container below `first`.
  static int64_t touched(NamedNode* first) {
    // Recurses over siblings and children. Only group nodes that have a display object contribute,
    // and each used dirty slot adds its own area.
    int64_t sum = 0;
    for (NamedNode* n = first; n; n = n->next_sibling) {
      DisplayObject* o = display_object_of(n);
      if (!o || !n->is_group()) continue;
      for (int j = 0; j < DirtyList::kSlots; ++j)
        if (o->dirty.used[j]) {
          const DirtyRect& r = o->dirty.slots[j];
          // Rectangle bounds are inclusive, hence the +1: left 0 and right 1279 give 1280 columns.
          sum += (r.right - r.left + 1) * (r.bottom - r.top + 1);
        }
      sum += touched(n->first_child);
    }
    return sum;
  }

  int64_t compose_frame() {
    compose_object(engine, screen(), 0);
    // Counted after composing and before reset_change_state, while this frame's rectangles are
    // still held.
    int64_t t = touched(engine.trees.display->first_child);
    reset_change_state(engine.trees.display->first_child);
    return t;
  }
};

// A function-local static, so the scene is built once and shared by every benchmark. Each
// benchmark inherits the state the previous ones left behind.
Scene& scene() {
  static Scene s;
  return s;
}

// Time per iteration is the time per frame.
void report(benchmark::State& state, int64_t pixels) { state.counters["pixels_touched"] = double(pixels); }

void FullRedraw(benchmark::State& state) {
  Scene& s = scene();
  int64_t pixels = 0;
  for (auto _ : state) {
    // Marks the whole tree changed each iteration, so every frame redraws everything.
    mark_whole_changed(s.engine.trees.display->first_child);
    pixels = s.compose_frame();
  }
  report(state, pixels);
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

void SmallCellChange(benchmark::State& state) {
  Scene& s = scene();
  int64_t pixels = 0;
  DisplayObject& cell = *display_object_of(s.cell);
  for (auto _ : state) {
    // Alternates between 256 and 128. If the opacity is neither, the first iteration sets it to
    // 256.
    cell.opacity = cell.opacity == 256 ? 128 : 256;
    mark_changed(s.cell);
    pixels = s.compose_frame();
  }
  report(state, pixels);
}
BENCHMARK(SmallCellChange)->Unit(benchmark::kMillisecond);

void SpriteMoves4Pixels(benchmark::State& state) {
  Scene& s = scene();
  int64_t pixels = 0;
  DisplayObject& sprite = *display_object_of(s.sprite);
  int step = 4;
  for (auto _ : state) {
    // Marked both before and after the move, so the change covers the position left as well as the
    // one entered.
    mark_changed(s.sprite);
    sprite.x += step;
    // The step alternates +4 and -4, so x returns to its starting value only after an even number
    // of iterations.
    step = -step;
    mark_changed(s.sprite);
    pixels = s.compose_frame();
  }
  report(state, pixels);
}
BENCHMARK(SpriteMoves4Pixels)->Unit(benchmark::kMillisecond);

void TransitionFrame(benchmark::State& state) {
  Scene& s = scene();
  int64_t pixels = 0;
  DisplayObject& next = *display_object_of(s.next);
  next.visible = 1;
  for (auto _ : state) {
    // Progress cycles 8, 16, ... 248, then back to 8. From the constructor's 128 it goes 136, 144,
    // and so on. The value carries over between runs.
    next.transition_progress = int16_t(next.transition_progress >= 248 ? 8 : next.transition_progress + 8);
    mark_changed(s.next);
    pixels = s.compose_frame();
  }
  next.visible = 0;
  mark_changed(s.next);
  s.compose_frame();
  report(state, pixels);
}
BENCHMARK(TransitionFrame)->Unit(benchmark::kMillisecond);

void HeadlessDemoFrame(benchmark::State& state) {
  uint64_t frames = 0;
  // Each iteration builds a fresh engine and runs the demo from MV_DEMO_DIR to its end. A non-zero
  // exit status or zero frames aborts the benchmark.
  for (auto _ : state) {
    VirtualClock clock;
    HeadlessDialogs dialogs{false};
    DiskFileSystem files(MV_DEMO_DIR);
    HeadlessDisplay display;
    Engine engine({&clock, &dialogs, &files, &display});
    engine.packs->release_mode = true;
    RunOutcome out = run_headless(engine, {});
    if (out.exit_status != 0 || out.frames == 0) {
      state.SkipWithError("the demo did not run (is it built?)");
      return;
    }
    frames += out.frames;
  }
  // kAvgIterations divides the total frames by the number of iterations, giving frames per run.
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  // Seconds of CPU time per frame, printed with an SI prefix (e.g. 295u).
  state.counters["per_frame"] =
      benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HeadlessDemoFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
