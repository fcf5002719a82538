// The process around a run: the command line, the screen-saver arguments and preview, the lock
// and the restart, with the in-process twins standing in for the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/command_line.h"
#include "host/engine_main.h"
#include "host/screen_saver.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/launcher.h"
#include "support/test_paths.h"

namespace mv {
namespace {

using Args = std::vector<std::string>;

// Points an argv at the strings of the by-value copy of args, which outlive the call. It expects
// the parse status (0 is success) and prints the error on a mismatch. It returns the options even
// when parsing failed.
EngineOptions parse(Args args, int expected = 0) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  EngineOptions o;
  std::string error;
  EXPECT_EQ(parse_engine_options(int(argv.size()), argv.data(), o, error), expected) << error;
  return o;
}

// Everything after "--" belongs to the game, and the program name is kept as the game's first
// argument. An engine option placed there, such as --headless, is passed on and not parsed.
TEST(EngineCommandLine, ArgumentsAfterTheSeparatorAreTheGames) {
  EngineOptions o = parse({"/bin/mvengine", "--release", "dir", "--", "--headless", "/s", "x y"});
  EXPECT_TRUE(o.release);
  EXPECT_FALSE(o.headless);  // after --, an option is the game's
  EXPECT_EQ(o.game_dir, "dir");
  EXPECT_TRUE(o.game_dir_given);
  EXPECT_EQ(o.game_arguments, (Args{"/bin/mvengine", "--headless", "/s", "x y"}));
  // The game reads its first 8 arguments.
  o = parse({"mvengine", "--", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  // Nine arguments follow the separator, so the ninth is dropped: the program name plus eight
  // makes nine entries.
  EXPECT_EQ(o.game_arguments, (Args{"mvengine", "1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_FALSE(o.game_dir_given);
  EXPECT_TRUE(parse({"mvengine", "--no-dialogs"}).no_dialogs);
  EXPECT_TRUE(parse({"mvengine", "--present-test"}).present_test);
}

// Slash and dash forms are accepted in either case. /c alone or with a colon value means about,
// but /c followed by another argument runs. /p needs a nonzero decimal window after it or the
// process ends, and /p with nothing after it runs. /a ends, and an unrecognised word, a bare slash
// or a letter without a prefix runs.
TEST(ScreenSaver, ArgumentGrammar) {
  using A = ScreenSaverAction;
  struct Case {
    Args args;
    A action;
    uint64_t window;
  } cases[] = {
      {{"ss"}, A::about, 0},
      {{"ss", "/c"}, A::about, 0},
      {{"ss", "-C"}, A::about, 0},
      {{"ss", "/c:1234"}, A::about, 0},
      {{"ss", "/c", "x"}, A::run, 0},
      {{"ss", "/p", "4194305"}, A::preview, 4194305},
      {{"ss", "-P", "12"}, A::preview, 12},
      {{"ss", "/p", "12x"}, A::end, 0},
      {{"ss", "/p", "0"}, A::end, 0},
      {{"ss", "/p"}, A::run, 0},
      {{"ss", "/a", "77"}, A::end, 0},
      {{"ss", "/s"}, A::run, 0},
      {{"ss", "/"}, A::run, 0},
      {{"ss", "c"}, A::run, 0},
  };
  for (const Case& c : cases) {
    ScreenSaverCommand got = parse_screen_saver_arguments(c.args);
    EXPECT_EQ(got.action, c.action) << c.args.size() << " " << c.args.back();
    EXPECT_EQ(got.preview_window, c.window) << c.args.back();
  }
}

// A preview bitmap: file header, 40-byte information header, then `rows` padded rows.
std::vector<uint8_t> preview_bitmap(int32_t width, int32_t height, uint16_t bits = 24, uint32_t header = 40,
                                    uint32_t compression = 0, int64_t pixel_bytes = -1) {
  // Height is negated in 64 bits, so INT32_MIN becomes 2147483648 rows instead of overflowing.
  const size_t rows = size_t(height < 0 ? -int64_t(height) : height);
  // Rows hold 3 bytes per pixel rounded up to a multiple of 4: width 3 gives 9 bytes, padded to
  // 12. A width of zero or less gives stride 0.
  const size_t stride = (size_t(width > 0 ? width : 0) * 3 + 3) & ~size_t(3);
  // 54 is the 14-byte file header plus the 40-byte information header. A non-negative pixel_bytes
  // replaces the computed pixel area, so cases can store short or unpadded rows.
  std::vector<uint8_t> b(54 + (pixel_bytes >= 0 ? size_t(pixel_bytes) : stride * rows), 0);
  b[0] = 'B';
  b[1] = 'M';
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(14, header);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  b[26] = 1;
  b[28] = uint8_t(bits);
  put32(30, compression);
  // Pixels are written only when every padded row fits, so a short pixel area stays zero and
  // nothing is written past its end.
  for (size_t y = 0; y < rows && b.size() >= 54 + stride * rows; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &b[54 + y * stride + size_t(x) * 3];
      p[0] = uint8_t(x);       // blue
      p[1] = uint8_t(y);       // green
      p[2] = uint8_t(100 + x); // red
    }
  return b;
}

// Two 3-wide rows need 24 bytes, so 23 bytes fails, and so do 18 bytes of unpadded 9-byte rows.
// Only uncompressed 24-bit data with the 40-byte header and a width of 1 to 8192 is taken.
TEST(ScreenSaver, PreviewIsTakenOnlyWhenItsRowsFitInside) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool ok;
    const char* what;
  } cases[] = {
      {preview_bitmap(3, 2), true, "padded rows, bottom-up"},
      {preview_bitmap(3, -2), true, "top-down"},
      {preview_bitmap(8192, 1), true, "widest"},
      {preview_bitmap(3, 2, 24, 40, 0, 2 * 12 - 1), false, "last row one byte short"},
      {preview_bitmap(3, 2, 24, 40, 0, 2 * 9), false, "rows taken unpadded"},
      {preview_bitmap(3, 2, 32), false, "32 bits"},
      {preview_bitmap(3, 2, 24, 124), false, "another header"},
      {preview_bitmap(3, 2, 24, 40, 1), false, "compressed"},
      {preview_bitmap(0, 2), false, "no width"},
      {preview_bitmap(3, 0), false, "no height"},
      {preview_bitmap(8193, 1, 24, 40, 0, 0), false, "too wide"},
      {preview_bitmap(1, INT32_MIN, 24, 40, 0, 0), false, "height that cannot be negated"},
      {std::vector<uint8_t>(53, 0), false, "shorter than its headers"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_preview(c.bytes.data(), c.bytes.size()).has_value(), c.ok) << c.what;

  // Bottom-up data stores the bottom row first, so the top row is stored row 1. At x=0 that gives
  // red 100, green 1, blue 0, and at x=1 it gives 101, 1, 1.
  auto up = decode_preview(preview_bitmap(3, 2).data(), preview_bitmap(3, 2).size());
  ASSERT_TRUE(up);
  EXPECT_EQ(up->width, 3);
  EXPECT_EQ(up->height, 2);
  // The top row is the last stored row (green 1); pixels turn into red, green, blue.
  EXPECT_EQ(std::vector<uint8_t>(up->rgb.begin(), up->rgb.begin() + 6), (std::vector<uint8_t>{100, 1, 0, 101, 1, 1}));
  auto down = decode_preview(preview_bitmap(3, -2).data(), preview_bitmap(3, -2).size());
  EXPECT_EQ(down->rgb[1], 0);
}

// The restart keeps release, scale, present, frame thread and no-dialogs. It drops present-test,
// the frame limit, the screenshot and the game's arguments. The folder goes last as one argument,
// spaces included, and defaults to ".".
TEST(EngineMain, RestartCommandKeepsWhatShapesTheRunAndNothingElse) {
  EngineOptions o = parse({"mvengine", "--release", "--scale", "2", "--present", "surface", "--frame-thread",
                           "--no-dialogs", "--present-test", "--frames", "9", "--screenshot", "s.png", "g", "--",
                           "once"});
  o.game_dir = "/abs/my game";
  EXPECT_EQ(restart_command(o, "/opt/mv/mvengine"),
            (Args{"/opt/mv/mvengine", "--release", "--scale", "2", "--present", "surface", "--frame-thread",
                  "--no-dialogs", "/abs/my game"}));
  EXPECT_EQ(restart_command(parse({"mvengine"}), "/e"), (Args{"/e", "."}));
}

class MainRun : public ::testing::Test {
 protected:
  MainRun() {
    std::filesystem::create_directories(dir / "game");
    services.executable = "/nonexistent/mvengine";
    services.locks = &locks;
    services.launcher = &launcher;
    services.dialogs = &dialogs;
    // The stub counts runs, copies the options and notes whether a lock came with them. It returns
    // end as it stands at call time, so each test sets end first.
    services.run = [this](const EngineOptions& o, InstanceLock* lock) {
      ++runs;
      seen = o;
      had_lock = lock != nullptr;
      return end;
    };
  }
  EngineOptions options_for(const std::string& folder) {
    return parse({"mvengine", folder, "--", "once"});
  }
  test::TempDir dir;
  MemoryInstanceLocks locks;
  RecordingLauncher launcher;
  HeadlessDialogs dialogs{false};
  MainServices services;
  GameEnd end;
  int runs = 0;
  bool had_lock = false;
  EngineOptions seen;
};

TEST_F(MainRun, RunsInTheRealFolderAndRestartsOnceTheLockIsGone) {
  const std::string real = std::filesystem::canonical(dir / "game").string();
  end = {0, true};
  bool lock_free_at_restart = false;
  // At launch time it checks that the lock on the folder is already released, so the new process
  // can take it. Returning true reports a successful launch.
  struct CheckingLauncher final : Launcher {
    std::function<bool(const Args&)> f;
    bool start_detached(const Args& a) override { return f(a); }
  } checking;
  Args restarted;
  checking.f = [&](const Args& a) {
    lock_free_at_restart = !locks.held(real);
    restarted = a;
    return true;
  };
  services.launcher = &checking;
  EXPECT_EQ(EngineMain(options_for(dir.path() + "/game/../game"), services), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(had_lock);
  EXPECT_EQ(seen.game_dir, real);
  EXPECT_EQ(seen.game_arguments, (Args{"mvengine", "once"}));
  EXPECT_TRUE(lock_free_at_restart);
  // The restart names only the executable and the canonical folder, so the game argument "once" is
  // not carried over.
  EXPECT_EQ(restarted, (Args{"/nonexistent/mvengine", real}));
}

TEST_F(MainRun, ASecondStartOfARunningGameEndsQuietlyAndAMissingFolderIsAnError) {
  const std::string real = std::filesystem::canonical(dir / "game").string();
  // Holding the lock first makes the next start a second instance. That start returns 0 without
  // running and leaves a raise request on the holder's lock.
  LockAttempt first = locks.acquire(real);
  ASSERT_EQ(first.outcome, LockOutcome::acquired);
  EXPECT_EQ(EngineMain(options_for(dir.path() + "/game"), services), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(first.lock->take_raise_request());

  EXPECT_EQ(EngineMain(options_for(dir.path() + "/none"), services), 1);
  EXPECT_EQ(runs, 0);

  // Headless: no lock is taken, the run's status is the process's, a restart is only named.
  services.locks = nullptr;
  services.launcher = nullptr;
  end = {1, true};
  testing::internal::CaptureStderr();
  EXPECT_EQ(EngineMain(options_for(dir.path() + "/game"), services), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "restart\n");
  EXPECT_FALSE(had_lock);
}

}  // namespace
}  // namespace mv
