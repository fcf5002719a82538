// mvcom: the assembler as the script compiler that the engine starts in development mode.
// The engine runs it as "system/MVCom/MVCom.exe mv" in the game folder (install it there as a
// link or a copy); it assembles the folder's project file (the one *.mvp) and hands the
// compiled files over through the two shared areas named by the link.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assembler.h"
#include "devsupport/compiler_link.h"
#include "tool_options.h"

namespace fs = std::filesystem;
using namespace mv::compiler_link;

namespace {

class SharedArea {
 public:
  SharedArea(const std::string& name, size_t size) : size_(size) {
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) return;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED) data_ = static_cast<uint8_t*>(p);
  }
  ~SharedArea() {
    if (data_) munmap(data_, size_);
  }
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_;
};

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

std::atomic_ref<uint32_t> flag(uint8_t* control, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(control + offset));
}

std::optional<std::string> read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The one project file of the game folder.
std::string find_project() {
  std::string found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) {
    if (e.path().extension() != ".mvp") continue;
    if (!found.empty()) return {};
    found = e.path().filename().string();
  }
  return found;
}

}  // namespace

constexpr char kUsage[] =
    "usage: mvcom mv\n"
    "  the script compiler the engine starts in development mode, as system/MVCom/MVCom.exe in the\n"
    "  game folder: assembles the folder's project file and hands the files over to the engine\n"
    "  --help, --version\n";

int main(int argc, char** argv) {
  if (mv::tools::answer_help_or_version(argc, argv, "mvcom", kUsage)) return 0;
  const char* suffix = std::getenv(kSuffixVariable);
  if (argc != 2 || std::strcmp(argv[1], "mv") != 0 || !suffix) {
    std::fprintf(stderr, "mvcom is started by the engine in development mode\n");
    return mv::tools::usage_error(kUsage);
  }
  SharedArea control_area(std::string(kControlName) + suffix, kControlSize);
  uint8_t* control = control_area.data();
  if (!control) {
    std::fprintf(stderr, "mvcom: the engine's link area is missing\n");
    return 3;
  }

  // Compile: the files in the link's layout, or a failure with its message on stderr.
  std::vector<uint8_t> data;
  uint32_t count = 0;
  bool ok = false;
  std::string project = find_project();
  if (project.empty()) {
    std::fprintf(stderr, "mvcom: the game folder must hold exactly one .mvp project file\n");
  } else {
    mv::asmtool::AssembleResult r = mv::asmtool::assemble(project, read_file);
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
    } else {
      for (const auto& [name, bytes] : r.files) {
        put_u32(data, uint32_t(name.size() + 1));
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
        put_u32(data, uint32_t(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        ++count;
      }
      ok = data.size() <= kMaxDataSize;
      if (!ok) std::fprintf(stderr, "mvcom: the compiled files are too large to hand over\n");
    }
  }
  if (!ok) {
    data.clear();
    count = 0;
  }

  std::memcpy(control + kFileCount, &count, 4);
  uint32_t size = uint32_t(data.size());
  std::memcpy(control + kDataSize, &size, 4);
  control[kResult] = ok ? 1 : 0;
  flag(control, kReady).store(1);

  // The engine creates the data area once it has seen the ready flag.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (flag(control, kAcknowledge).load() != 1) {
    if (std::chrono::steady_clock::now() > give_up) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!data.empty()) {
    SharedArea area(std::string(kDataName) + suffix, data.size());
    if (!area.data()) return 5;
    std::memcpy(area.data(), data.data(), data.size());
  }

  // The project folder is the game folder itself.
  std::string here = fs::current_path().string();
  std::memset(control + kDirectory, 0, kDirectorySize);
  std::memcpy(control + kDirectory, here.data(), std::min(here.size(), kDirectorySize - 1));
  return ok ? 0 : 1;
}
