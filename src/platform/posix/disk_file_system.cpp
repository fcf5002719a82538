/*
 * Maps the game's CP932 file names onto a host folder tree whose letter case may differ from the
 * names as written. resolve turns a name into a host path, first as written and then folder by
 * folder with an ASCII case-insensitive match. Each operation works on the path it returns, and an
 * empty path means not found. Names go to the host as UTF-8 and listings come back as CP932.
 * replace_file writes a temporary file beside the target, syncs it and renames it over the target,
 * so readers see either the old content or the new.
 */
#include <fcntl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "common/cp932.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace mv {
namespace {

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class DiskReadFile final : public ReadFile {
 public:
  // Unbuffered, so stdio keeps no data of its own, and seek and tell have no buffer to keep in
  // step.
  explicit DiskReadFile(FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IONBF, 0); }
  ~DiskReadFile() override { std::fclose(f_); }
  // Finds the size by seeking to the end and back to the saved position, so the read position
  // stays where it was; returns -1 when the end cannot be reached.
  int64_t size() override {
    int64_t here = tell();
    if (fseeko(f_, 0, SEEK_END) != 0) return -1;
    int64_t end = ftello(f_);
    fseeko(f_, here, SEEK_SET);
    return end;
  }
  size_t read(void* buffer, size_t n) override { return std::fread(buffer, 1, n, f_); }
  bool seek(int64_t pos) override { return pos >= 0 && fseeko(f_, pos, SEEK_SET) == 0; }
  int64_t tell() override { return ftello(f_); }

 private:
  FILE* f_;
};

// The host path of a name taken exactly as written (the root prepended unless it is absolute),
// and its components.
std::string exact_path(const std::string& root, std::string_view name, std::vector<std::string_view>& parts) {
  // Empty and "." components are dropped, so "a//./b" gives the parts a and b. ".." is kept and
  // left to the host.
  for_each_component(name, [&](std::string_view c) {
    if (!c.empty() && c != ".") parts.push_back(c);
  });
  // A name starting with either slash is absolute and gets no root.
  std::string path = !name.empty() && (name[0] == '/' || name[0] == '\\') ? std::string() : root;
  for (std::string_view part : parts) path += "/" + cp932_to_utf8(part);
  return path;
}

}  // namespace

DiskFileSystem::DiskFileSystem(std::string root) : root_(std::move(root)) {
  // Trailing slashes are stripped: "data/" becomes "data", an empty root becomes "." and a root
  // made only of slashes becomes "/".
  size_t end = root_.find_last_not_of('/');
  if (root_.empty()) root_ = ".";
  else if (end == std::string::npos) root_ = "/";
  else root_.resize(end + 1);
}

std::string DiskFileSystem::resolve(std::string_view name, bool for_create) {
  std::vector<std::string_view> parts;
  std::string path = exact_path(root_, name, parts);
  // A name as written is found with one look-up; the walk below matches other cases.
  if (path_exists(path)) return path;
  bool failed = false;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) path.clear();
  else path = root_;
  // The walk stops at the first component that cannot be found. ".." is taken as written without a
  // check.
  for (size_t i = 0; i < parts.size() && !failed; ++i) {
    std::string part = cp932_to_utf8(parts[i]);
    std::string exact = path + "/" + part;
    if (part == ".." || path_exists(exact)) {
      path = exact;
      continue;
    }
    // Not there as written: look for the same name in another case.
    bool found = false;
    // The first entry in readdir's order that matches in ASCII case wins, so with two names that
    // differ only in case, the one the folder lists first is taken.
    if (DIR* dir = ::opendir(path.empty() ? "/" : path.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        if (ascii_equal_ci(e->d_name, part)) {
          path += "/";
          path += e->d_name;
          found = true;
          break;
        }
      }
      ::closedir(dir);
    }
    if (!found) {
      // When creating, only the last component may be missing, and it is then used as written. A
      // missing folder above it fails the whole name.
      if (for_create && i + 1 == parts.size()) {
        path = exact;
      } else {
        failed = true;
      }
    }
  }
  return failed ? std::string() : path;
}

std::unique_ptr<ReadFile> DiskFileSystem::open_read(std::string_view name) {
  std::string path = resolve(name, false);
  if (path.empty()) return nullptr;
  struct stat st;
  // Only regular files are opened, so a folder or a device gives null, just as a missing file
  // does.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<DiskReadFile>(f);
}

bool DiskFileSystem::is_file(std::string_view name) {
  std::string path = resolve(name, false);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DiskFileSystem::is_directory(std::string_view name) {
  std::string path = resolve(name, false);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskFileSystem::write_file(std::string_view name, const void* data, size_t size) {
  std::string path = resolve(name, true);
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // A zero size writes nothing and leaves an empty file. The result of fclose counts too, because
  // buffered bytes reach the file only there.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool DiskFileSystem::create_new_file(std::string_view name) {
  std::string path = resolve(name, true);
  if (path.empty()) return false;
  // O_EXCL fails when the name already exists, and O_NOFOLLOW refuses a symbolic link as the last
  // component. The new file is readable and writable by its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool DiskFileSystem::remove_file(std::string_view name) {
  std::string path = resolve(name, false);
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::vector<std::string> DiskFileSystem::list_directory(std::string_view name) {
  std::vector<std::string> out;
  std::string path = resolve(name, false);
  if (path.empty()) return out;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      // Host names come back converted to CP932. "." and ".." are left out, and the order is
      // readdir's.
      out.push_back(utf8_to_cp932(n));
    }
    ::closedir(dir);
  }
  return out;
}

std::string DiskFileSystem::host_path(std::string_view name) { return resolve(name, false); }

int DiskFileSystem::create_directory(std::string_view name, bool private_to_owner) {
  // Folder by folder from the top, each found in any letter case or made.
  std::string prefix;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) prefix = "/";
  int error = 0;
  // Example: "save/slot1" first checks "save" and makes it when no folder of that name exists in
  // any case, then does the same for "save/slot1". The mode 0700 or 0777 is further narrowed by
  // the umask. Returns 0, or the errno of the first failure (ENOENT when the path cannot be
  // resolved), and skips the remaining components after a failure.
  for_each_component(name, [&](std::string_view c) {
    if (error || c.empty() || c == ".") return;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += c;
    if (is_directory(prefix)) return;
    std::string path = resolve(prefix, true);
    if (path.empty()) error = ENOENT;
    else if (::mkdir(path.c_str(), private_to_owner ? 0700 : 0777) != 0) error = errno;
  });
  return error;
}

namespace {

// Writes again until all n bytes are out, since one write may take fewer. An interrupted write is
// retried; any other failure returns its errno.
int write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= size_t(w);
  }
  return 0;
}

// fsync on the folder's own descriptor makes its entries durable, including a name a rename has
// just changed. Returns 0 or errno.
int sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

// Returns 0 or an errno value. The temporary file sits in the same folder, so the rename stays on
// one file system and replaces the target in one step.
int DiskFileSystem::replace_file(std::string_view name, const void* data, size_t size) {
  const std::string path = resolve(name, true);
  if (path.empty()) return ENOENT;
  const size_t slash = path.rfind('/');
  // The folder of the resolved path: "/a/b" gives "/a", "/b" gives "/", and a path with no slash
  // gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat old;
  const bool had_old = ::stat(path.c_str(), &old) == 0;
  if (had_old && !S_ISREG(old.st_mode)) return EISDIR;

  // A name of our own beside the file: O_EXCL refuses one that exists, from another writer too.
  std::random_device random;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[32];
    // The name is the target path followed by ".<pid>.<eight hex digits>.tmp". A name already
    // taken draws new digits, up to 100 tries, and EEXIST is returned when every try is taken.
    std::snprintf(suffix, sizeof suffix, ".%d.%08x.tmp", int(::getpid()), unsigned(random()));
    temp = path + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  // The replacement keeps the old file's permission bits. A brand-new file gets 0666 narrowed by
  // the umask.
  int error = had_old && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
  if (!error) error = write_all(fd, static_cast<const uint8_t*>(data), size);
  // The data reaches the device before the rename makes it visible under the target name.
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the temporary file is removed and the target keeps its old content.
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself reaches the device with the folder.
  return sync_folder(folder);
}

std::string DiskFileSystem::user_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only absolute values are used: XDG_DATA_HOME, otherwise HOME/.local/share, otherwise empty.
  // The result is returned in CP932.
  if (xdg && xdg[0] == '/') return utf8_to_cp932(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return utf8_to_cp932(std::string(home) + "/.local/share");
  return {};
}

std::string DiskFileSystem::real_path(std::string_view name) {
  std::string path = resolve(name, false);
  if (path.empty()) return {};
  char buffer[PATH_MAX];
  // realpath resolves symbolic links, "." and "..", and gives the canonical absolute path.
  if (!::realpath(path.c_str(), buffer)) return {};
  return utf8_to_cp932(buffer);
}

bool DiskFileSystem::remove_directory(std::string_view name) {
  const std::string path = resolve(name, false);
  return !path.empty() && ::rmdir(path.c_str()) == 0;
}

bool DiskFileSystem::file_stamp(std::string_view name, FileStamp& out) {
  std::vector<std::string_view> parts;
  std::string path = exact_path(root_, name, parts);
  struct stat st;
  // The name as written is tried first with a single stat. The case-insensitive walk runs only
  // when that fails.
  if (::stat(path.c_str(), &st) != 0) {
    path = resolve(name, false);
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  }
  if (!S_ISREG(st.st_mode)) return false;
  out.device = uint64_t(st.st_dev);
  out.identity = uint64_t(st.st_ino);
  out.size = uint64_t(st.st_size);
  // Example: 2 seconds and 500 nanoseconds give 2000000500.
  out.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.changed_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

}  // namespace mv
