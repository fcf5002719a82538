// The same games run headless and in a real window observe the same composition: equal
// variable dumps, exit statuses and screenshots.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/composition_games.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(HeadlessParity, WindowAndHeadlessRunsObserveTheSameComposition) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  for (const test::CompositionGame& game : test::composition_games()) {
    SCOPED_TRACE(game.name);
    test::TempDir dir;
    ASSERT_EQ(test::build_composition_game(game, dir.path()), "");
    test::GameRun headless = test::run_composition_game(game, dir.path(), "--headless", "headless");
    test::GameRun window = test::run_composition_game(game, dir.path(), "", "window");
    if (window.output.find("no display: running headless") != std::string::npos)
      GTEST_SKIP() << "SDL could not open the X display: " << window.output;
    EXPECT_EQ(headless.status, game.exit_status) << headless.output;
    EXPECT_EQ(window.status, headless.status) << window.output;
    EXPECT_EQ(window.dump, headless.dump);
    // A screen that cannot be composed (the mask's error) cannot be written either, in both runs.
    EXPECT_EQ(headless.screenshot.empty(), game.exit_status != 0);
    EXPECT_TRUE(window.screenshot == headless.screenshot) << "screenshots differ";
    EXPECT_NE(window.output.find(game.output_has), std::string::npos) << window.output;
  }
}

}  // namespace
}  // namespace mv
