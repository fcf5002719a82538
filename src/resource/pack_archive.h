#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "resource/file_access.h"

namespace mv {

class Engine;

// The archives found at start-up and the merged index of all their entries. Names, sizes and
// positions stay in the archives; a lookup compares the in-memory CRC first and rereads the
// name from the archive only on a CRC hit.
struct PackState {
  // Registered archive paths relative to the game folder, lower case ("./x.mpf" is stored as
  // ".\x.mpf"); in appended mode a single placeholder "\x01".
  std::vector<std::string> archives;
  // The entry count each archive declared when it was registered.
  std::vector<uint32_t> archive_entry_counts;
  uint32_t registered_entries = 0;

  // The merged index: three parallel arrays, in archive order, within an archive in index
  // order. entry_position is the position of the record's name-length byte.
  std::vector<uint32_t> entry_crc;
  std::vector<int32_t> entry_archive;
  std::vector<uint32_t> entry_position;

  // Appended mode: the archive lives inside the executable at appended_base.
  bool appended_mode = false;
  std::string executable_path;
  uint64_t appended_base = 0;
  // The compiler is not run: set in appended mode and when an archive holds the compiled
  // configuration file.
  bool release_mode = false;
};

// An open archive: positions are relative to the archive start (the appended base in
// appended mode), so readers need not know where the archive lives.
class PackFile {
 public:
  PackFile(std::unique_ptr<ReadFile> file, uint64_t base) : file_(std::move(file)), base_(base) {}
  // Bytes from the archive start to the end of the file.
  uint64_t size();
  bool seek(uint64_t pos) { return file_->seek(int64_t(base_ + pos)); }
  int64_t tell() { return file_->tell() - int64_t(base_); }
  bool seek_to_end() { return seek(size()); }
  // Reads exactly n bytes at the current position; false on a short read.
  bool read(void* buffer, size_t n) { return file_->read(buffer, n) == n; }
  // Gives up the archive for a file that sees only `length` bytes from `pos` on.
  std::unique_ptr<ReadFile> take_range(uint64_t pos, uint64_t length) {
    return range_read_file(std::move(file_), int64_t(base_ + pos), int64_t(length));
  }

 private:
  std::unique_ptr<ReadFile> file_;
  uint64_t base_;
  int64_t size_ = -1;
};

// Opens archive `number` of the list (the executable in appended mode); null when it cannot
// be opened.
std::unique_ptr<PackFile> open_pack_archive(Engine& engine, int32_t number);
// The archive's path as error reports show it.
std::string pack_archive_path(const Engine& engine, int32_t number);

// Start-up: finds every archive and reads their indexes. 0, or -1 after a reported error.
int build_pack_index(Engine& engine);
// Breadth-first walk from `root` (".") registering every .mpf file; subfolders named "pac"
// are entered while the depth allows. 0 or -1.
int scan_pack_folders(Engine& engine, int max_depth, std::string_view root);
// 0 registered (or ignored: not an archive), -1 refused, -2 cannot be opened; errors reported.
int register_pack_archive(Engine& engine, std::string_view path);

// Looks a normalized name up in the index: 2 found (the record's pack fields and content type
// are set), 0 not found, -2 an archive could not be opened (its number is left in the
// record's archive_number).
int find_in_packs(Engine& engine, FileImage& image, std::string_view name);

// Reads the entry the record points at (filled by find_in_packs) into image.data, checking
// the checksum and repairing or inflating as needed. 0 success, -2 damaged, -3 cannot be
// opened or memory exhausted; errors reported, naming `name`.
int read_pack_entry(Engine& engine, FileImage& image, std::string_view name);

// Opens the entry the record points at as a file without reading it whole: a stored entry is
// read in place (its checksum is not checked then), a deflated one is inflated into memory.
// 0, or what read_pack_entry returns; errors reported.
int open_pack_entry_stream(Engine& engine, FileImage& image, std::string_view name, std::unique_ptr<ReadFile>& out);

// Checks the bytes against their checksum and, when that fails, repairs them from the parity
// record that lies at the file's current position (just past the stored bytes).
// 0 intact, 1 repaired, -1 damaged.
int repair_entry(PackFile& file, uint8_t* bytes, uint32_t count, uint32_t checksum);

}  // namespace mv
