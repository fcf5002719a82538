/*
 * Keeps a per-user key-value cache as one text file of key, tab, value lines. A read returns the
 * first matching line. A write rewrites the file with that key replaced and swaps the new file in
 * by rename. open_user_cache takes the folder from XDG_CACHE_HOME or HOME, accepts only absolute
 * paths, and returns null when neither gives one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/user_cache.h"

namespace mv {
namespace {

// A tab or line break in a key or value would break the line format, so write drops such pairs
// silently.
bool plain(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

class FileUserCache final : public UserCache {
 public:
  FileUserCache(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}

  bool read(std::string_view key, std::string& value) override {
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos && std::string_view(line).substr(0, tab) == key) {
        value = line.substr(tab + 1);
        return true;
      }
    }
    return false;
  }

  void write(std::string_view key, std::string_view value) override {
    if (!plain(key) || !plain(value)) return;
    // The other keys stay; the file is replaced whole by a rename, so a reader never sees half.
    std::vector<std::string> lines;
    {
      std::ifstream in(path_, std::ios::binary);
      std::string line;
      while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, std::string(key) + "\t") != 0) lines.push_back(line);
    }
    lines.push_back(std::string(key) + "\t" + std::string(value));
    std::ostringstream text;
    for (const std::string& l : lines) text << l << '\n';
    const std::string bytes = text.str();
    make_folders();
    // The process id in the temporary name keeps two processes writing the same cache from sharing
    // a temporary file.
    const std::string temp = path_ + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) ::unlink(temp.c_str());
  }

 private:
  void make_folders() {
    // Creates each prefix of the folder in turn, starting after the leading slash: /a/b/c makes
    // /a, then /a/b, then /a/b/c. Folders that already exist just make mkdir fail.
    for (size_t slash = folder_.find('/', 1);; slash = folder_.find('/', slash + 1)) {
      ::mkdir(folder_.substr(0, slash).c_str(), 0700);
      if (slash == std::string::npos) break;
    }
  }

  std::string folder_, path_;
};

}  // namespace

std::unique_ptr<UserCache> open_user_cache(std::string_view name) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/') base = std::string(home) + "/.cache";
  if (base.empty()) return nullptr;
  std::string folder = base + "/mvengine";
  std::string path = folder + "/" + std::string(name);
  return std::make_unique<FileUserCache>(std::move(folder), std::move(path));
}

}  // namespace mv
