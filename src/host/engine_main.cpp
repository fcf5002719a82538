/*
 * Runs the process around one game. It reads the executable's trailer, settles the game folder,
 * handles a screen saver's command line, takes the one-engine-per-game lock, runs the game, and
 * starts a restarted engine when the run asks for one. EngineMain drives these steps in that
 * order. The helpers resolve the folder, build the lock key and build the restart's argument list.
 */
#include "host/engine_main.h"

#include <cstdio>
#include <filesystem>

#include "host/exe_trailer.h"
#include "host/screen_saver.h"
#include "platform/dialogs.h"
#include "platform/instance_lock.h"
#include "platform/launcher.h"

namespace mv {

std::string resolve_game_folder(const EngineOptions& options, const std::string& executable, bool appended) {
  namespace fs = std::filesystem;
  fs::path folder = options.game_dir;
  // Example: with no folder given, appended data in the trailer and the executable /games/x/run,
  // the folder becomes /games/x. A folder given on the command line wins, even when the data is
  // appended.
  if (!options.game_dir_given && appended) folder = fs::path(executable).parent_path();
  std::error_code ec;
  // canonical resolves symbolic links and ".." and fails on a path that does not exist. With the
  // error_code overloads, failures are reported through ec rather than thrown. Any failure, or a
  // path that is not a directory, yields the empty string.
  fs::path real = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(real, ec)) return {};
  return real.string();
}

std::string instance_key(const std::string& game_folder, const std::string& executable, bool appended) {
  // The executable belongs to the key when it carries the data: two packed games in one folder
  // are two games.
  return appended ? game_folder + "\n" + executable : game_folder;
}

std::vector<std::string> restart_command(const EngineOptions& options, const std::string& executable) {
  std::vector<std::string> argv{executable};
  if (options.release) argv.push_back("--release");
  if (options.scale != 1) {
    argv.push_back("--scale");
    argv.push_back(std::to_string(options.scale));
  }
  if (options.present != PathChoice::automatic) {
    argv.push_back("--present");
    argv.push_back(options.present == PathChoice::surface ? "surface" : "renderer");
  }
  if (options.frame_thread) argv.push_back("--frame-thread");
  if (options.no_dialogs) argv.push_back("--no-dialogs");
  // Absolute (it starts with '/'), so never taken for an option.
  argv.push_back(options.game_dir);
  return argv;
}

int EngineMain(EngineOptions options, MainServices& services) {
  const ExeTrailer trailer = read_exe_trailer(services.executable);
  const std::string folder = resolve_game_folder(options, services.executable, trailer.appended);
  if (folder.empty()) {
    std::fprintf(stderr, "mvengine: no game folder %s\n", options.game_dir.c_str());
    return 1;
  }
  // From here on, both the run and a restart see the resolved real folder rather than the folder
  // as typed.
  options.game_dir = folder;

  // A screen saver decides from its command line whether to run at all.
  if (trailer.screen_saver) {
    ScreenSaverCommand command = parse_screen_saver_arguments(options.game_arguments);
    switch (command.action) {
      case ScreenSaverAction::end: return 0;
      case ScreenSaverAction::about:
        if (services.dialogs) services.dialogs->show_message(kScreenSaverAboutText, kScreenSaverAboutCaption);
        return 0;
      case ScreenSaverAction::preview:
        return services.preview ? services.preview(options, command.preview_window) : 0;
      case ScreenSaverAction::run: break;
    }
  }

  std::unique_ptr<InstanceLock> lock;
  if (services.locks) {
    LockAttempt attempt = services.locks->acquire(instance_key(folder, services.executable, trailer.appended));
    // Another engine already holds the lock for this key, so this process exits with 0 without
    // running the game.
    if (attempt.outcome == LockOutcome::held) return 0;  // the running engine comes forward
    // An unavailable lock does not stop the start: only a warning is printed, and the run goes
    // ahead.
    if (attempt.outcome == LockOutcome::unavailable)
      std::fprintf(stderr, "mvengine: warning: starting without the one-engine-per-game lock: %s\n",
                   attempt.warning.c_str());
    lock = std::move(attempt.lock);
  }

  // lock.get() is null when services.locks is null.
  GameEnd end = services.run(options, lock.get());
  // The new engine must find the lock free.
  lock.reset();
  if (end.restart) {
    if (!services.launcher) {
      std::fprintf(stderr, "restart\n");
    } else if (!services.launcher->start_detached(restart_command(options, services.executable))) {
      std::fprintf(stderr, "mvengine: the restart could not be started\n");
    }
  }
  // A failed restart does not change the exit status; the run's own status is returned.
  return end.status;
}

}  // namespace mv
