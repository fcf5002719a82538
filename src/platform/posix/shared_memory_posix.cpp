/*
 * Creates a new named shared-memory area, maps it read-write, and removes the name again when the
 * returned object is destroyed; a separate check tells whether a name is currently taken.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_memory.h"

namespace mv {
namespace {

class PosixSharedMemory final : public SharedMemoryArea {
 public:
  PosixSharedMemory(std::string name, uint8_t* data, size_t size) : name_(std::move(name)), data_(data), size_(size) {}
  ~PosixSharedMemory() override {
    ::munmap(data_, size_);
    ::shm_unlink(name_.c_str());
  }
  uint8_t* data() override { return data_; }
  size_t size() const override { return size_; }

 private:
  std::string name_;
  uint8_t* data_;
  size_t size_;
};

}  // namespace

std::unique_ptr<SharedMemoryArea> create_shared_memory(const std::string& name, size_t size) {
  if (size == 0) return nullptr;
  // O_EXCL makes creation fail when the name already exists, so an existing area is never reused
  // or resized.
  int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  // ftruncate zero-fills; the mode is applied again in case the umask narrowed it oddly.
  void* p = MAP_FAILED;
  if (::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::ftruncate(fd, off_t(size)) == 0) {
    p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  // p stays MAP_FAILED when fchmod or ftruncate fails too, so every failure after shm_open unlinks
  // the name and leaves nothing behind.
  if (p == MAP_FAILED) {
    ::shm_unlink(name.c_str());
    return nullptr;
  }
  return std::make_unique<PosixSharedMemory>(name, static_cast<uint8_t*>(p), size);
}

bool shared_memory_exists(const std::string& name) {
  int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace mv
