// The demo's tone through SDL's disk audio driver in a window run: the raw mix the driver writes
// holds the 440 Hz tone at its level (amplitude 8000 at volume 128: a quarter, 2000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/le_reader.h"
#include "support/process.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(DemoSound, TheDiskDriverHoldsTheToneAtItsFrequencyAndLevel) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  test::TempDir dir;
  std::string raw = dir / "mix.raw";
  test::RunResult r = test::run_shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " " + test::app_dir() +
                                      "/mvengine --release --frames 80 " + MV_DEMO_GAME + " 2>&1");
  if (r.out.find("no display: running headless") != std::string::npos)
    GTEST_SKIP() << "SDL could not open the X display: " << r.out;
  ASSERT_EQ(r.status, 0) << r.out;
  std::string bytes = test::read_file(raw);
  const size_t frames = bytes.size() / 4;
  auto left = [&](size_t k) { return int16_t(load_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * k)); };
  // The device runs from the end of the start-up; the tone begins with the first script pass,
  // which may come seconds later on a loaded machine. A quarter of a second, 0.1 s after it.
  size_t onset = 0;
  while (onset < frames && left(onset) == 0) ++onset;
  const size_t from = onset + 4410, to = from + 11025;
  ASSERT_LT(to, frames) << "the driver wrote " << frames << " frames, the tone began at " << onset;
  int peak = 0, crossings = 0;
  for (size_t k = from; k < to; ++k) {
    peak = std::max(peak, std::abs(int(left(k))));
    crossings += (left(k - 1) < 0) != (left(k) < 0);
  }
  EXPECT_NEAR(peak, 2000, 20);
  EXPECT_NEAR(crossings, 220, 3);  // 440 Hz: 880 crossings a second
}

}  // namespace
}  // namespace mv
