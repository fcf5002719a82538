/*
 * Starts a program with a chosen environment, arguments and working folder, and follows it until
 * it ends. spawn_process builds every argv and environment string before fork and uses a
 * close-on-exec pipe to learn whether exec succeeded. It then returns a PosixChildProcess that
 * polls the child and reaps it. Dropping that object kills a child that is still running and waits
 * for it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/child_process.h"

extern char** environ;

namespace mv {
namespace {

class PosixChildProcess final : public ChildProcess {
 public:
  explicit PosixChildProcess(pid_t pid) : pid_(pid) {}
  ~PosixChildProcess() override {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool running() override {
    if (ended_) return false;
    int status;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // A reaped child counts as ended for good, and so does a wait error other than an
    // interruption, such as no such child; later calls skip waitpid.
    if (r == pid_ || (r < 0 && errno != EINTR)) ended_ = true;
    return !ended_;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<ChildProcess> spawn_process(const SpawnRequest& request) {
  // Everything the child needs is built before fork: after it only exec-safe calls run.
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (auto& [key, value] : request.environment) {
      // Drops an inherited entry whose name equals a requested key: "PATH=/bin" is dropped for the
      // key PATH, but the key "PAT" does not match it because the next character is not '='.
      if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=') replaced = true;
    }
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (auto& [key, value] : request.environment) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_strings{request.program};
  arg_strings.insert(arg_strings.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // execve does not search PATH, so the program must be a path to an executable file; anything
  // else is refused here, before any fork.
  if (::access(request.program.c_str(), X_OK) != 0) return nullptr;
  // A pipe closed on exec tells the parent whether exec succeeded.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return nullptr;
  }
  if (pid == 0) {
    ::close(status_pipe[0]);
    // An empty working folder keeps the parent's. A failed chdir falls through and reports its
    // errno the same way a failed exec does.
    if (request.working_directory.empty() || ::chdir(request.working_directory.c_str()) == 0) {
      ::execve(argv[0], argv.data(), envp.data());
    }
    int err = errno;
    ssize_t ignored = ::write(status_pipe[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  int err = 0;
  ssize_t n;
  // The parent has closed its write end, so read returns 0 when exec succeeds and the child's copy
  // closes. It returns the child's errno bytes when exec fails.
  do {
    n = ::read(status_pipe[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  auto child = std::make_unique<PosixChildProcess>(pid);
  if (n > 0) return nullptr;  // exec failed; the destructor reaps the child
  return child;
}

std::string private_name_suffix() {
  std::random_device rd;
  char buf[64];
  // The user id and the process id, then eight hex digits from the random device, as in
  // "-1000-4321-" followed by those digits.
  std::snprintf(buf, sizeof buf, "-%u-%d-%08x", unsigned(::getuid()), int(::getpid()), unsigned(rd()));
  return buf;
}

}  // namespace mv
