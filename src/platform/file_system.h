#pragma once
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// An open file for reading.
class ReadFile {
 public:
  virtual ~ReadFile() = default;
  virtual int64_t size() = 0;
  // Reads up to n bytes at the current position; returns the number read.
  virtual size_t read(void* buffer, size_t n) = 0;
  virtual bool seek(int64_t pos) = 0;
  virtual int64_t tell() = 0;
};

// What tells one version of a file from another without reading it: while a name's stamp stays
// the same, a handle opened under that stamp still reads the bytes the name holds.
struct FileStamp {
  uint64_t device = 0, identity = 0, size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file over bytes held in memory.
std::unique_ptr<ReadFile> memory_read_file(std::shared_ptr<const std::vector<uint8_t>> bytes);
// `length` bytes of another file from `offset` on, seen as a whole file (a stored pack entry).
std::unique_ptr<ReadFile> range_read_file(std::unique_ptr<ReadFile> file, int64_t offset, int64_t length);

// Access to the game folder. Names are CP932 bytes with '\' or '/' separators, relative to the
// game folder; game data is made on Windows, so every component is matched case-insensitively
// (ASCII letters) against what the folder holds. A directory is never a file.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<ReadFile> open_read(std::string_view name) = 0;
  virtual bool is_file(std::string_view name) = 0;
  virtual bool is_directory(std::string_view name) = 0;
  // Creates or replaces a file with these bytes.
  virtual bool write_file(std::string_view name, const void* data, size_t size) = 0;
  virtual bool remove_file(std::string_view name) = 0;
  // Creates an empty file that must not exist yet; false when it exists or cannot be made.
  virtual bool create_new_file(std::string_view name) {
    if (is_file(name) || is_directory(name)) return false;
    return write_file(name, "", 0);
  }
  // Names (CP932) of the entries of a directory; empty when it does not exist.
  virtual std::vector<std::string> list_directory(std::string_view name) = 0;
  // Where a name would be found on the host (for messages and for opening it outside this
  // interface); empty when the name does not resolve.
  virtual std::string host_path(std::string_view name) = 0;

  // Creates a folder and every missing folder above it; an existing folder is fine. A private
  // folder is made readable by its owner only. 0, or the POSIX error number of the failure.
  virtual int create_directory(std::string_view /*name*/, bool /*private_to_owner*/) { return EROFS; }
  // Replaces a file (or creates it) as one step that a crash or a full disk cannot tear: the
  // bytes go to a new file beside it, reach the device, and are renamed over the name; then the
  // folder is flushed. An existing file keeps its permissions. On failure the old file is as it
  // was and nothing is left beside it. 0, or the POSIX error number of the step that failed.
  virtual int replace_file(std::string_view /*name*/, const void* /*data*/, size_t /*size*/) { return EROFS; }
  // The folder for the user's own data (CP932, absolute), where games that cannot write to
  // their own folder keep what they write; empty when there is none.
  virtual std::string user_data_folder() { return {}; }
  // The canonical absolute path of a name (CP932, '/' separators); empty when it does not resolve.
  virtual std::string real_path(std::string_view /*name*/) { return {}; }
  // Removes a folder that holds nothing; false when it is missing, not empty or not removable.
  virtual bool remove_directory(std::string_view /*name*/) { return false; }
  // The stamp of a file; false when the name is no file or the folder cannot tell versions apart.
  virtual bool file_stamp(std::string_view /*name*/, FileStamp& /*out*/) { return false; }
};

// The game folder on disk.
class DiskFileSystem final : public FileSystem {
 public:
  explicit DiskFileSystem(std::string root);
  std::unique_ptr<ReadFile> open_read(std::string_view name) override;
  bool is_file(std::string_view name) override;
  bool is_directory(std::string_view name) override;
  bool write_file(std::string_view name, const void* data, size_t size) override;
  bool remove_file(std::string_view name) override;
  bool create_new_file(std::string_view name) override;
  std::vector<std::string> list_directory(std::string_view name) override;
  std::string host_path(std::string_view name) override;
  int create_directory(std::string_view name, bool private_to_owner) override;
  int replace_file(std::string_view name, const void* data, size_t size) override;
  std::string user_data_folder() override;
  std::string real_path(std::string_view name) override;
  bool remove_directory(std::string_view name) override;
  bool file_stamp(std::string_view name, FileStamp& out) override;
  const std::string& root() const { return root_; }

 private:
  // Resolves a game name to a host path, matching each component case-insensitively.
  // `for_create` lets the last component not exist yet.
  std::string resolve(std::string_view name, bool for_create);
  std::string root_;
};

// A folder held in memory: tests build game folders without touching the disk.
class MemoryFileSystem final : public FileSystem {
 public:
  void add_file(std::string_view name, std::vector<uint8_t> bytes);
  void add_file(std::string_view name, std::string_view bytes);
  void add_directory(std::string_view name);
  const std::vector<uint8_t>* find(std::string_view name) const;
  // Number of times a file was opened (tests check that a file is read only once).
  int open_count(std::string_view name) const;

  std::unique_ptr<ReadFile> open_read(std::string_view name) override;
  bool is_file(std::string_view name) override;
  bool is_directory(std::string_view name) override;
  bool write_file(std::string_view name, const void* data, size_t size) override;
  bool remove_file(std::string_view name) override;
  std::vector<std::string> list_directory(std::string_view name) override;
  std::string host_path(std::string_view name) override;
  int create_directory(std::string_view name, bool private_to_owner) override;
  int replace_file(std::string_view name, const void* data, size_t size) override;
  std::string user_data_folder() override { return data_home_; }
  std::string real_path(std::string_view name) override;
  bool remove_directory(std::string_view name) override;
  bool file_stamp(std::string_view name, FileStamp& out) override;

  // The steps of replace_file a test can make fail.
  enum class Fault { none, write, fsync, rename };
  // The next replace_file fails at this step with this error number (once).
  void fail_next_replace(Fault step, int error) {
    fault_ = step;
    fault_error_ = error;
  }
  // A game folder that refuses writes (an installed game): every write to a relative name fails
  // with EACCES; absolute names (the user's data folder) stay writable.
  void set_game_folder_writable(bool writable) { game_folder_writable_ = writable; }
  void set_user_data_folder(std::string folder) { data_home_ = std::move(folder); }
  // Number of replace_file calls that replaced a file.
  int replace_count() const { return replaces_; }

 private:
  static std::string key(std::string_view name);
  bool writable(std::string_view name) const;
  Fault fault_ = Fault::none;
  int fault_error_ = 0;
  bool game_folder_writable_ = true;
  std::string data_home_;
  int replaces_ = 0;
  int temp_serial_ = 0;
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
  std::map<std::string, uint64_t> versions_;  // the stamp of each stored file
  uint64_t last_version_ = 0;
  std::map<std::string, int> opens_;
  std::map<std::string, bool> dirs_;
};

}  // namespace mv
