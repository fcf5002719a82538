// Headless runs compose every frame as a window run does: what scripts observe of composition
// (a container's pixels, a mask's size error, an effect on a container) and the final
// screenshot of a game whose changes all happen in its early frames.
#include <gtest/gtest.h>

#include "graphics/image_decoding.h"
#include "support/composition_games.h"
#include "support/test_paths.h"

namespace mv {
namespace {

TEST(HeadlessComposition, ScriptsObserveComposedScreens) {
  for (const test::CompositionGame& game : test::composition_games()) {
    SCOPED_TRACE(game.name);
    test::TempDir dir;
    ASSERT_EQ(test::build_composition_game(game, dir.path()), "");
    test::GameRun run = test::run_composition_game(game, dir.path(), "--headless", "headless");
    EXPECT_EQ(run.status, game.exit_status) << run.output;
    for (const std::string& fragment : game.dump_has) EXPECT_NE(run.dump.find(fragment), std::string::npos) << run.dump;
    EXPECT_NE(run.output.find(game.output_has), std::string::npos) << run.output;
  }
}

TEST(HeadlessComposition, FinalScreenshotShowsChangesOfEarlyFrames) {
  const test::CompositionGame* game = nullptr;
  for (const test::CompositionGame& g : test::composition_games())
    if (std::string(g.name) == "early_changes_only") game = &g;
  ASSERT_NE(game, nullptr);
  test::TempDir dir;
  ASSERT_EQ(test::build_composition_game(*game, dir.path()), "");
  test::GameRun run = test::run_composition_game(*game, dir.path(), "--headless", "headless");
  ASSERT_EQ(run.status, 0) << run.output;
  DecodedImage shot;
  ASSERT_EQ(decode_png(reinterpret_cast<const uint8_t*>(run.screenshot.data()), run.screenshot.size(), shot), 0);
  auto rgb = [&](int x, int y) {
    const uint8_t* p = shot.row_from_top(y) + x * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  // Red moved to x 40 in the third frame; blue stays where the second frame put it.
  EXPECT_EQ(rgb(6, 6), 0u);
  EXPECT_EQ(rgb(45, 8), 0xFF0000u);
  EXPECT_EQ(rgb(20, 20), 0x0000FFu);
  EXPECT_EQ(rgb(70, 50), 0u);
}

}  // namespace
}  // namespace mv
