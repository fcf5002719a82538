// The engine's clipboard on a real X server, with xclip as the other program: Japanese text
// crosses as UTF-8 on the desktop and as CP932 in the engine.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/engine.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/text_codec.h"
#include "services/clipboard_commands.h"
#include "support/process.h"

extern char** environ;

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

// Runs xclip with these arguments and returns what it printed. The clipboard's owner answers
// xclip from its event loop, so SDL's events are pumped while xclip runs.
std::string run_xclip_pumping(std::vector<std::string> args) {
  args.insert(args.begin(), "xclip");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return "<no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return "<xclip did not start>";
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  bool open = true;
  while (open && Clock::now() < deadline) {
    SDL_PumpEvents();
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) text.append(buffer, size_t(n));
      else if (n == 0) open = false;
    }
  }
  close(out[0]);
  if (open) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return text;
}

TEST(ClipboardOnX, XclipAndTheEngineExchangeJapaneseText) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip (scripts/deps.sh installs it)";
  std::string error;
  std::unique_ptr<Clipboard> clipboard = open_sdl_clipboard(&error);
  if (!clipboard) GTEST_SKIP() << "no SDL video: " << error;
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem files;
  PlatformServices services{&clock, &dialogs, &files};
  services.clipboard = clipboard.get();
  Engine engine(services);

  ASSERT_TRUE(copy_to_clipboard_cp932(engine, utf8_to_cp932("日本語のテキスト")));
  EXPECT_EQ(run_xclip_pumping({"-o", "-selection", "clipboard"}), "日本語のテキスト");

  // xclip stays in the background as the clipboard's owner until another program takes it.
  test::RunResult started = test::run_shell(
      "printf '%s' 'かなカナ漢字' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 & echo $!");
  const pid_t owner = pid_t(std::atol(started.out.c_str()));
  std::optional<std::string> read;
  for (auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
    read = read_clipboard_cp932(engine);
    if (read && *read != utf8_to_cp932("日本語のテキスト")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(read.value_or("<none>"), utf8_to_cp932("かなカナ漢字"));
  // Taking the clipboard back ends xclip; it is ended anyway if it still runs.
  copy_to_clipboard_cp932(engine, "x");
  if (owner > 0 && test::read_file("/proc/" + std::to_string(owner) + "/comm") == "xclip\n") kill(owner, SIGTERM);
}

}  // namespace
}  // namespace mv
