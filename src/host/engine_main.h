#pragma once
// The process around a run: one engine per game, the game folder and command line, the
// screen-saver command line, the run itself, and a restart when the game asked for one.
#include <functional>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace mv {

class Dialogs;
class InstanceLock;
class InstanceLocks;
class Launcher;

// How a run ended.
struct GameEnd {
  int status = 0;        // the process's exit status
  bool restart = false;  // the end command asked for a restart
};

struct MainServices {
  // The engine's own executable (a real path): the trailer is read from it, a restart starts it.
  std::string executable;
  // Null: no lock is taken (headless runs).
  InstanceLocks* locks = nullptr;
  // Starts the restarted engine; null: "restart" is printed on stderr instead.
  Launcher* launcher = nullptr;
  // The screen saver's version box.
  Dialogs* dialogs = nullptr;
  // Runs the game with the options as completed here; the lock (null when none is held) is
  // polled each frame for raise requests.
  std::function<GameEnd(const EngineOptions&, InstanceLock*)> run;
  // A screen saver's preview into the desktop window given by /p; returns when it ends.
  std::function<int(const EngineOptions&, uint64_t window)> preview;
};

// The game folder as the run uses it: the real path of the folder given, or, when none is given
// and the executable carries the game's data, the executable's folder. Empty when it does not
// exist.
std::string resolve_game_folder(const EngineOptions& options, const std::string& executable, bool appended);

// The lock key of a game: its real folder, and the executable too when that carries the data.
std::string instance_key(const std::string& game_folder, const std::string& executable, bool appended);

// The command line of a restart: the executable, the options that shape the run as given
// (--release, --scale, --present, --frame-thread, --no-dialogs, --headless), the absolute game
// folder; no game arguments and no one-shot options (frame limits, output files).
std::vector<std::string> restart_command(const EngineOptions& options, const std::string& executable);

// The whole process after its options were read: 0 normal end (also when another engine runs
// the game), 1 an error stopped the run.
int EngineMain(EngineOptions options, MainServices& services);

}  // namespace mv
