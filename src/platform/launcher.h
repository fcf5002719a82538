#pragma once
// Programs the engine starts and then leaves alone: the developer's editor and the engine's own
// restart. They run in a session of their own, keep none of the engine's files open beyond the
// standard three, and are never ended by the engine.
#include <string>
#include <vector>

namespace mv {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // argv[0] is a host path or a name looked up on PATH; no shell is involved. False when the
  // program could not be started.
  virtual bool start_detached(const std::vector<std::string>& argv) = 0;
};

// posix_spawn in a new session with every descriptor above 2 closed; the child is reaped when it
// ends, so it never lingers as a zombie.
class PosixLauncher final : public Launcher {
 public:
  bool start_detached(const std::vector<std::string>& argv) override;
};

// The twin for runs without a user: records each request and starts nothing.
class RecordingLauncher final : public Launcher {
 public:
  explicit RecordingLauncher(bool succeed = true) : succeed_(succeed) {}
  bool start_detached(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return succeed_;
  }
  std::vector<std::vector<std::string>> started;

 private:
  bool succeed_;
};

// One line for logs and tests: each argument in single quotes when it needs quoting, the
// quotes inside written '\'' as a POSIX shell would read them back.
std::string render_command_line(const std::vector<std::string>& argv);

}  // namespace mv
