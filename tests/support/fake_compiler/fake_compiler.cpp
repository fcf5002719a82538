// A stand-in for the script compiler, run by the compiler link tests. It reads what to do
// from "fake_mode.txt" in its working folder (the game folder):
//   files     two compiled files, result 1, project folder "/project/dir"
//   nofiles   no files, data size 0, result 1
//   zerosize  a file count of 2 but data size 0, result 1
//   crash     aborts before it is ready
//   fail      files, but result 0
//   badlen    a name length that runs past the data area
//   noterm    a name without its terminator
//   longdir   380 bytes of project folder without a terminator
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devsupport/compiler_link.h"

using namespace mv::compiler_link;

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

void put_file(std::vector<uint8_t>& v, const std::string& name, const std::string& data) {
  put_u32(v, uint32_t(name.size() + 1));
  v.insert(v.end(), name.begin(), name.end());
  v.push_back(0);
  put_u32(v, uint32_t(data.size()));
  v.insert(v.end(), data.begin(), data.end());
}

uint8_t* map_area(const std::string& name, size_t size) {
  int fd = shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  std::ifstream("fake_mode.txt") >> mode;
  const char* suffix = std::getenv(kSuffixVariable);
  if (!suffix) return 2;
  uint8_t* control = map_area(std::string(kControlName) + suffix, kControlSize);
  if (!control) return 3;
  if (mode == "crash") std::abort();

  uint32_t version;
  std::memcpy(&version, control + kEngineVersion, 4);
  const bool called_right = argc == 2 && std::string(argv[1]) == "mv" && version == kVersion &&
                            control[kDirectory] != 0;

  std::vector<uint8_t> data;
  uint32_t count = 0;
  if (mode == "files" || mode == "fail") {
    put_file(data, "mvbin\\mvc.mbn", "compiled commands");
    put_file(data, "MVBIN\\MVT.mbn", std::string("\x01\x02\x03", 3));
    count = 2;
  } else if (mode == "zerosize") {
    count = 2;
  } else if (mode == "badlen") {
    put_u32(data, 1000);
    data.resize(32, 'x');
    count = 1;
  } else if (mode == "noterm") {
    put_u32(data, 4);
    data.insert(data.end(), {'a', 'b', 'c', 'd'});
    put_u32(data, 0);
    count = 1;
  }
  store(control + kFileCount, count);
  store(control + kDataSize, uint32_t(data.size()));
  control[kResult] = (mode == "fail" || !called_right) ? 0 : 1;
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(control + kReady)).store(1);

  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(control + kAcknowledge)).load() != 1) {
    if (std::chrono::steady_clock::now() > give_up) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  size_t area_size = data.empty() ? 16 : data.size();
  uint8_t* area = map_area(std::string(kDataName) + suffix, area_size);
  if (!area) return 5;
  if (!data.empty()) std::memcpy(area, data.data(), data.size());

  std::memset(control + kDirectory, 0, kDirectorySize);
  if (mode == "longdir") {
    std::memset(control + kDirectory, 'a', kDirectorySize);
  } else {
    std::strcpy(reinterpret_cast<char*>(control + kDirectory), "/project/dir");
  }
  return 0;
}
