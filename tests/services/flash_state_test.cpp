// The Flash window without a player: the rectangle arithmetic, the movie check, what command 15
// answers with and without a shown movie, and closing.
#include <gtest/gtest.h>

#include "file_game.h"
#include "host/engine_window.h"
#include "services/flash_state.h"

namespace mv {
namespace {

using Request = FlashRequest;

class Flash : public ::testing::Test, protected test::FileGameFolder {
 protected:
  void SetUp() override {
    test::write_host(game / "movie.swf", "FWS");
    game_.emplace(files, source(""));
  }
  Engine& engine() { return game_->engine; }
  std::optional<int64_t> value(int which) { return flash_value(engine(), which); }
  static Request movie(const char* path, std::optional<int64_t> open = std::nullopt) {
    Request r;
    r.movie = path;
    r.open = open;
    return r;
  }
  std::optional<test::SaveGame> game_;
};

TEST_F(Flash, APathAloneStoresItAndCoversWindowZeroWithoutOpening) {
  const EngineWindow& main = engine().windows->windows[0];
  Request r = movie("MOVIE.swf");
  r.y = {{0, 30}};
  ASSERT_EQ(open_flash(engine(), r), 0);
  EXPECT_EQ(flash_state(engine()).movie, "movie.swf");
  EXPECT_EQ(value(1), 0);
  EXPECT_EQ(value(2), 30);  // given with the path: kept
  EXPECT_EQ(value(3), main.width);
  EXPECT_EQ(value(4), main.height);
  EXPECT_FALSE(flash_state(engine()).shown);
  EXPECT_EQ(value(5), std::nullopt);  // frame, user value and frames need a shown movie
  EXPECT_EQ(value(6), std::nullopt);
  EXPECT_EQ(value(7), std::nullopt);

  Request open;
  open.open = 1;
  open.user_value = 42;
  open.width = {{1, 10}};  // add: widens by 10
  ASSERT_EQ(open_flash(engine(), open), 0);
  EXPECT_TRUE(flash_state(engine()).shown);
  EXPECT_EQ(value(0), 0);  // never playing
  EXPECT_EQ(value(3), main.width + 10);
  EXPECT_EQ(value(5), 0);
  EXPECT_EQ(value(6), 42);
  EXPECT_EQ(value(7), 0);
}

TEST_F(Flash, OperatorsApplyToTheStoredRectangle) {
  Request r;
  r.x = {{0, 100}};
  r.y = {{0, 50}};
  ASSERT_EQ(open_flash(engine(), r), 0);
  Request ops;
  ops.x = {{2, 30}};   // subtract
  ops.y = {{3, 3}};    // multiply
  ops.width = {{4, 0}};  // divide by zero leaves the value
  ASSERT_EQ(open_flash(engine(), ops), 0);
  EXPECT_EQ(value(1), 70);
  EXPECT_EQ(value(2), 150);
  EXPECT_EQ(value(3), 0);
}

TEST_F(Flash, AMissingOrOutsideMovieIsReported) {
  for (const char* path : {"none.swf", "../movie.swf", "c:\\movie.swf"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(open_flash(engine(), movie(path, 1)), -1);
    EXPECT_TRUE(game_->reported(flash_error::not_found));
    EXPECT_FALSE(flash_state(engine()).shown);
  }
}

TEST_F(Flash, OpeningAgainReplacesTheShownMovieAndClosingTwiceDoesNoHarm) {
  Request first = movie("movie.swf", 1);
  first.user_value = 7;
  ASSERT_EQ(open_flash(engine(), first), 0);
  // A new path while one is shown closes the window first; it opens again only with id 1.
  ASSERT_EQ(open_flash(engine(), movie("movie.swf")), 0);
  EXPECT_FALSE(flash_state(engine()).shown);
  EXPECT_EQ(value(6), std::nullopt);
  ASSERT_EQ(open_flash(engine(), movie("movie.swf", 1)), 0);
  EXPECT_EQ(value(6), 0);  // no user value given this time
  close_flash(engine());
  close_flash(engine());
  EXPECT_FALSE(flash_state(engine()).shown);
  EXPECT_EQ(flash_state(engine()).movie, "");
  EXPECT_EQ(value(7), std::nullopt);
}

// Command 15 in a game: a cleared variable without a movie, numbers with one.
TEST(FlashCommands, InfoClearsOrAnswersTheVariable) {
  test::FileGameFolder folder;
  test::write_host(folder.game / "movie.swf", "FWS");
  test::SaveGame g(folder.files, test::FileGameFolder::source(
                                     "n = 9\nr = 9\n"
                                     "flash_info frame = 1, result = n\n"
                                     "flash_info total_frames = 1, result = r\n"
                                     "open_flash movie = \"movie.swf\", open = 1, x = 5, user_value = 3\n"
                                     "flash_info x = 1, result = a\n"
                                     "flash_info user_value = 1, width = 1, result = b\n"  // the first id decides
                                     "flash_info playing = 1, result = c\n"
                                     "close_flash\n close_flash\n"
                                     "flash_info user_value = 1, result = d\n",
                                     "global int a = -1\nglobal int b = -1\nglobal int c = -1\nglobal int d = -1\n"));
  g.run();
  EXPECT_TRUE(g.errors().empty());
  EXPECT_EQ(g.integer(1000), 0);
  EXPECT_EQ(g.real(1002), 0.0);
  EXPECT_EQ(g.integer(1003), 5);
  EXPECT_EQ(g.integer(1004), g.engine.windows->windows[0].width);
  EXPECT_EQ(g.integer(1005), 0);
  EXPECT_EQ(g.integer(1006), 0);
}

}  // namespace
}  // namespace mv
