/*
 * Opens a file by its host path exactly as given, with no root and no case matching, and finds the
 * engine's own executable through /proc/self/exe.
 */
#include "platform/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace mv {
namespace {

class HostReadFile final : public ReadFile {
 public:
  explicit HostReadFile(FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IONBF, 0); }
  ~HostReadFile() override { std::fclose(f_); }
  int64_t size() override {
    struct stat st;
    // fstat gives the size without moving the read position.
    return ::fstat(fileno(f_), &st) == 0 ? int64_t(st.st_size) : -1;
  }
  size_t read(void* buffer, size_t n) override { return std::fread(buffer, 1, n, f_); }
  bool seek(int64_t pos) override { return pos >= 0 && fseeko(f_, pos, SEEK_SET) == 0; }
  int64_t tell() override { return ftello(f_); }

 private:
  FILE* f_;
};

}  // namespace

std::unique_ptr<ReadFile> open_host_file(const std::string& host_path) {
  struct stat st;
  // Folders and other files that are not regular give null.
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  FILE* f = std::fopen(host_path.c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<HostReadFile>(f);
}

std::string own_executable_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating NUL, so the string takes exactly the n bytes it returned.
  return std::string(buf, size_t(n));
}

}  // namespace mv
