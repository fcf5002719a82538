// Start-up cost of the engine executable: the time from spawning
// `mvengine --headless --release --frames 1` to its first script pass (the first instruction),
// and the process's peak memory, for a small game and for a large generated one (1,000 scripts,
// 20,000 labels, 10,000 variables). Then the demo game: `mvengine --version` (loading the
// executable and its libraries, the floor of any start), the demo's first instruction headless,
// and its first presented frame in a real window on a virtual X server of the benchmark's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mbnwriter/mbn_writer.h"
#include "platform/instance_lock.h"

extern char** environ;

namespace {

using namespace mv;
using EB = mbn::ExpressionBuilder;

constexpr int kThreadQuery = 72;

std::string engine_path() {
  if (const char* p = std::getenv("MVENGINE")) return p;
  // bench_startup sits in <build>/bench; the engine in <build>/src/app.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "src/app/mvengine").string();
}

mbn::ScriptSetDesc base_game() {
  mbn::ScriptSetDesc d;
  d.commands.commands.resize(kThreadQuery + 1);
  mbn::CommandDesc& q = d.commands.commands[kThreadQuery];
  q.name = "thread_query";
  q.arguments.resize(4);
  q.arguments[0].evaluation_class = 1;
  d.error_texts = {{500000, "text %d"}};
  d.config.title = "bench";
  return d;
}

// SYSTEM's code: one query, then an opcode without a command (the run ends after frame 1).
mbn::CodeBuilder entry_code() {
  mbn::CodeBuilder b;
  b.instruction(kThreadQuery, 1, {b.argument(2, EB().reference(1000).bytes()), b.argument(3, EB().integer(1).bytes())});
  b.instruction(90, 2, {});
  return b;
}

mbn::ScriptSetDesc small_game() {
  mbn::ScriptSetDesc d = base_game();
  d.header.highest_variable = 1010;
  d.scripts = {{0, "main.txt"}};
  mbn::CodeBuilder b = entry_code();
  d.images[0] = {b.code(), b.expressions()};
  d.labels = {{"SYSTEM_START", 0, 0, 0, 0, {}}};
  d.declarations = {{1, 0, 1000, 1, {}, 0, 0, {}}};
  return d;
}

mbn::ScriptSetDesc large_game() {
  constexpr int kScripts = 1000, kLabelsPerScript = 20, kVariables = 10000, kEntryScript = 500;
  mbn::ScriptSetDesc d = base_game();
  d.header.highest_variable = 1000 + kVariables - 1;
  for (int s = 0; s < kScripts; ++s) {
    char name[32];
    std::snprintf(name, sizeof name, "scenario\\part%04d.txt", s);
    d.scripts.push_back({s, name});
    mbn::CodeBuilder b = s == kEntryScript ? entry_code() : mbn::CodeBuilder();
    for (int l = 0; l < kLabelsPerScript; ++l) {
      char label[32];
      std::snprintf(label, sizeof label, "L%04d_%02d", s, l);
      d.labels.push_back({label, b.position(), uint16_t(s), 0, 0, {}});
      for (int i = 0; i < 5; ++i)
        b.instruction(kThreadQuery, uint32_t(l * 5 + i),
                      {b.argument(2, EB().reference(uint16_t(1000 + (l * 5 + i) % kVariables)).bytes()),
                       b.argument(3, EB().integer(i).bytes())});
    }
    d.images[s] = {b.code(), b.expressions()};
  }
  d.labels.push_back({"SYSTEM_START", 0, uint16_t(kEntryScript), 0, 0, {}});
  for (int v = 0; v < kVariables; ++v) {
    mbn::DeclarationDesc decl;
    decl.kind = 1;
    decl.variable = uint16_t(1000 + v);
    decl.type = uint8_t(1 + v % 3);
    if (v % 10 == 0) decl.sizes = {uint32_t(4 + v % 7), 8};  // every tenth an array
    decl.integer_value = v;
    decl.real_value = v * 0.5;
    if (decl.type == 3) decl.text_expression = EB().text("value " + std::to_string(v)).bytes();
    d.declarations.push_back(std::move(decl));
  }
  return d;
}

// A game written into a fresh temporary folder, removed at the end.
class GameFolder {
 public:
  explicit GameFolder(const mbn::ScriptSetDesc& desc) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mvbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::create_directories(path_ + "/mvbin");
    for (const auto& [name, bytes] : mbn::write_script_set(desc)) {
      std::string rel = name;
      std::replace(rel.begin(), rel.end(), '\\', '/');
      std::ofstream(path_ + "/" + rel, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
  }
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Timed {
  double exit_ms = -1;                 // spawn to exit
  std::map<std::string, double> marks;  // "<name> <ns>" lines on stderr, from the spawn
  int status = -1;
  double peak_rss_mb = 0;
  std::string errors;
};

// Runs the engine with `args`, the environment plus `extra`, and times it from the spawn.
Timed run_engine(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  Timed out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.push_back(*e);
  env_texts.insert(env_texts.end(), extra.begin(), extra.end());
  std::vector<char*> env;
  for (auto& t : env_texts) env.push_back(t.data());
  env.push_back(nullptr);
  std::string exe = engine_path();
  std::vector<std::string> argv_texts = {exe};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& t : argv_texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.errors.append(buffer, size_t(n));
  close(pipe_fds[0]);
  if (spawned != 0) return out;
  rusage usage{};
  wait4(pid, &out.status, 0, &usage);
  out.peak_rss_mb = double(usage.ru_maxrss) / 1024.0;
  out.exit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long long start_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  size_t at = 0;
  while (at < out.errors.size()) {
    size_t end = out.errors.find('\n', at);
    if (end == std::string::npos) end = out.errors.size();
    std::string line = out.errors.substr(at, end - at);
    size_t space = line.find(" ");
    if (space != std::string::npos &&
        (line.compare(0, space, "first-instruction-ns") == 0 || line.compare(0, space, "first-present-ns") == 0))
      out.marks[line.substr(0, space)] = double(std::atoll(line.c_str() + space + 1) - start_ns) / 1e6;
    at = end + 1;
  }
  return out;
}

struct Launch {
  double first_instruction_ms = -1;
  double peak_rss_mb = 0;
  bool ran_entry_code = false;  // the run ended where the entry code ends
  std::string errors;
};

Launch launch(const std::string& game) {
  // Release mode: the game is compiled already, no script compiler is started.
  Timed t = run_engine({"--headless", "--release", "--frames", "1", game}, {"MV_REPORT_FIRST_INSTRUCTION=1"});
  Launch out;
  out.peak_rss_mb = t.peak_rss_mb;
  out.errors = t.errors;
  const std::string& err = t.errors;
  out.ran_entry_code = WIFEXITED(t.status) && WEXITSTATUS(t.status) == 1 &&
                       err.find("error 900050") != std::string::npos &&
                       err.find("error ", err.find("error 900050") + 1) == std::string::npos;
  if (t.marks.count("first-instruction-ns")) out.first_instruction_ms = t.marks["first-instruction-ns"];
  return out;
}

void run(benchmark::State& state, const mbn::ScriptSetDesc& desc) {
  GameFolder game(desc);
  double peak = 0, worst = 0;
  for (auto _ : state) {
    Launch l = launch(game.path());
    if (l.first_instruction_ms < 0 || !l.ran_entry_code) {
      std::fprintf(stderr, "%s", l.errors.c_str());
      state.SkipWithError("the engine did not run the entry code");
      break;
    }
    state.SetIterationTime(l.first_instruction_ms / 1000.0);
    peak = std::max(peak, l.peak_rss_mb);
    worst = std::max(worst, l.first_instruction_ms);
  }
  state.counters["peak_rss_MB"] = peak;
  state.counters["worst_first_instruction_ms"] = worst;
}

void BM_StartupSmallGame(benchmark::State& state) { run(state, small_game()); }
void BM_StartupLargeGame(benchmark::State& state) { run(state, large_game()); }

BENCHMARK(BM_StartupSmallGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupLargeGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The demo game's start ----

std::string demo_folder() {
  if (const char* p = std::getenv("MV_DEMO")) return p;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "examples/demo").string();
}

// A virtual X server of the benchmark's own, when Xvfb is installed; its display name, or empty.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> texts = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

double median_of(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The demo's start, in rounds: `--version`, the first instruction headless, and the first
// presented frame in a window (the presentation choice already kept by an untimed first start,
// as on every start but the first). Medians of each; the goal is the first presented frame
// within 100 ms of the `--version` time.
void BM_DemoStart(benchmark::State& state) {
  const std::string demo = demo_folder();
  if (!std::filesystem::exists(demo + "/mvbin")) {
    std::fprintf(stderr, "bench_startup: no demo game in %s (build the examples): the demo's start is not measured\n",
                 demo.c_str());
    for (auto _ : state) {
    }
    return;
  }
  char cache_template[] = "/tmp/bench-demo-XXXXXX";
  const std::string scratch = mkdtemp(cache_template) ? cache_template : "/tmp";
  const std::vector<std::string> quiet = {"XDG_CACHE_HOME=" + scratch, "MV_RUNTIME_DIR=" + scratch + "/run"};
  std::string display;
  std::unique_ptr<VirtualDisplay> server;
  if (const char* d = std::getenv("DISPLAY"); d && *d) {
    display = d;
  } else {
    server = std::make_unique<VirtualDisplay>();
    display = server->name();
  }
  if (display.empty())
    std::fprintf(stderr, "bench_startup: no X display and no Xvfb: the demo's window is not measured\n");
  std::vector<std::string> window_env = quiet;
  window_env.push_back("DISPLAY=" + display);
  window_env.push_back("MV_REPORT_FIRST_PRESENT=1");
  const std::vector<std::string> window_args = {"--release", "--no-dialogs", "--frames", "2", demo};
  if (!display.empty()) run_engine(window_args, window_env);  // keeps the presentation choice

  std::vector<double> version, instruction, present, after_load;
  for (auto _ : state) {
    for (int r = 0; r < int(state.range(0)); ++r) {
      Timed v = run_engine({"--version"}, quiet);
      std::vector<std::string> headless_env = quiet;
      headless_env.push_back("MV_REPORT_FIRST_INSTRUCTION=1");
      Timed h = run_engine({"--headless", "--release", "--frames", "1", demo}, headless_env);
      if (v.exit_ms < 0 || !h.marks.count("first-instruction-ns")) {
        std::fprintf(stderr, "%s", h.errors.c_str());
        state.SkipWithError("the demo did not start headless");
        break;
      }
      version.push_back(v.exit_ms);
      instruction.push_back(h.marks["first-instruction-ns"]);
      if (display.empty()) continue;
      Timed w = run_engine(window_args, window_env);
      if (w.errors.find("no display") != std::string::npos) {
        std::fprintf(stderr, "bench_startup: SDL could not open %s: the demo's window is not measured\n",
                     display.c_str());
        display.clear();
        continue;
      }
      if (!w.marks.count("first-present-ns")) {
        std::fprintf(stderr, "%s", w.errors.c_str());
        state.SkipWithError("the demo's window was never presented");
        break;
      }
      present.push_back(w.marks["first-present-ns"]);
      after_load.push_back(w.marks["first-present-ns"] - v.exit_ms);
    }
  }
  std::filesystem::remove_all(scratch);
  state.counters["version_ms"] = median_of(version);
  state.counters["first_instruction_headless_ms"] = median_of(instruction);
  state.counters["first_present_ms"] = median_of(present);
  state.counters["present_after_load_ms"] = median_of(after_load);
}
BENCHMARK(BM_DemoStart)->Arg(15)->ArgName("rounds")->Iterations(1)->Unit(benchmark::kMillisecond);

// The one-engine-per-game lock against its floor: a bare flock of a file and a socket bound
// beside it, in the same kind of private folder. The lock's own work (the folder check, the
// hash, the stale socket's removal) must stay within twice the floor.
std::string lock_folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/bench-lock-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

void BM_InstanceLockAcquireRelease(benchmark::State& state) {
  PosixInstanceLocks locks(lock_folder() + "/run");
  for (auto _ : state) {
    LockAttempt a = locks.acquire("/games/bench");
    if (a.outcome != LockOutcome::acquired) state.SkipWithError(a.warning.c_str());
  }
}

void BM_BareFlockAndBind(benchmark::State& state) {
  const std::string base = lock_folder() + "/bare";
  for (auto _ : state) {
    int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(fd, LOCK_EX | LOCK_NB);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s.sock", base.c_str());
    ::unlink(addr.sun_path);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(s, 4);
    ::unlink(addr.sun_path);
    ::close(s);
    ::close(fd);
  }
}

BENCHMARK(BM_InstanceLockAcquireRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFlockAndBind)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
