#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// A program started by the engine.
class ChildProcess {
 public:
  // Ends (and reaps) a process that is still running.
  virtual ~ChildProcess() = default;
  // False once the process has ended.
  virtual bool running() = 0;
};

struct SpawnRequest {
  std::string program;                 // host path, run directly (no shell)
  std::vector<std::string> arguments;  // after the program name
  // Added to (or replacing in) the engine's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string working_directory;       // empty: the engine's own
};

// Null when the program cannot be started.
std::unique_ptr<ChildProcess> spawn_process(const SpawnRequest& request);

// A suffix for names shared with a child process that no other process of this or another
// user shares: user id, process id and a random part.
std::string private_name_suffix();

}  // namespace mv
