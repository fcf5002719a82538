// The cost of getting a 1280 x 720 picture onto the screen on each path: the whole frame, and a
// small changed rectangle. Uses the display in DISPLAY (run under xvfb-run for a virtual one),
// else SDL's dummy driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_window_system.h"

namespace {

constexpr int kW = 1280, kH = 720;

// Opened once and shared by every benchmark. If opening fails, ws stays null and each benchmark
// reports driver as its error.
struct Setup {
  std::unique_ptr<mv::WindowSystem> ws;
  std::vector<uint8_t> pixels;
  std::string driver;

  Setup() {
    // Falls back to the dummy driver only when DISPLAY is unset. The overwrite flag of 0 keeps any
    // SDL_VIDEODRIVER that is already set.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    std::string error;
    ws = mv::open_sdl_window_system({}, &error);
    // Holds either the driver name, used as the result label, or "none: " followed by the error,
    // used as the skip message.
    driver = ws ? mv::sdl_video_driver() : "none: " + error;
    pixels.resize(size_t(kW) * kH * 4);
    // i × 7 wraps to a byte, giving a repeating pattern that is not constant.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Each benchmark creates and destroys its own window. It is skipped when the window system does
// not hand back a presenter for the requested path, either null or a presenter on a different
// path.
void present(benchmark::State& state, mv::PresentPath path, const mv::PresentRect& rect) {
  Setup& s = setup();
  if (!s.ws) {
    state.SkipWithError(s.driver.c_str());
    return;
  }
  mv::WindowSpec request;
  request.width = kW;
  request.height = kH;
  mv::WindowHandle h = s.ws->create_window(request);
  s.ws->show(h);
  mv::Presenter* p = s.ws->presenter(h, path);
  if (!p || p->path() != path) {
    state.SkipWithError("path not available");
    s.ws->destroy_window(h);
    return;
  }
  mv::BottomUpImage image{s.pixels.data(), kW, kH};
  mv::WindowEvent e;
  for (auto _ : state) {
    p->present(image, &rect, 1);
    // Drains all pending events after each present, so the event queue does not grow during the
    // loop.
    while (s.ws->poll_event(e)) {
    }
  }
  state.SetLabel(s.driver);
  // One item per present call.
  state.SetItemsProcessed(state.iterations());
  s.ws->destroy_window(h);
}

void BM_SurfaceFullFrame(benchmark::State& state) {
  present(state, mv::PresentPath::surface, {0, 0, 0, 0, kW, kH});
}
void BM_SurfaceSmallRect(benchmark::State& state) {
  present(state, mv::PresentPath::surface, {600, 300, 600, 380, 64, 40});
}
void BM_RendererFullFrame(benchmark::State& state) {
  present(state, mv::PresentPath::renderer, {0, 0, 0, 0, kW, kH});
}
void BM_RendererSmallRect(benchmark::State& state) {
  present(state, mv::PresentPath::renderer, {600, 300, 600, 380, 64, 40});
}

BENCHMARK(BM_SurfaceFullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceSmallRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererFullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererSmallRect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
