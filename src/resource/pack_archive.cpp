/*
 * Finds pack archives at start-up, merges their indexes into one in-memory table, and reads
 * entries out of them. build_pack_index registers every archive (from the folder scan, or the
 * executable itself in appended mode), then reads each index, refusing duplicate names across
 * archives. It must run before find_in_packs. find_in_packs matches a name by CRC, confirms it
 * against the name reread from the archive, and fills the FileImage's pack fields, which
 * read_pack_entry and open_pack_entry_stream then use. All of this shares the engine's PackState,
 * and every archive read goes through a PackFile so that positions are relative to the archive.
 */
#include "resource/pack_archive.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>

#include "common/cp932.h"
#include "common/crc32.h"
#include "common/error_report.h"
#include "common/le_reader.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/host_file.h"
#include "resource/pack_format.h"

namespace mv {

// Creates and destroys the engine's PackState through the subsystem-state hooks.
template <>
PackState* new_state<PackState>() { return new PackState(); }
template <>
void delete_state<PackState>(PackState* state) noexcept { delete state; }
namespace {

// Codes this file passes to the error reporter for its own failures.
constexpr uint32_t kErrDamagedEntry = 104100;
constexpr uint32_t kErrTooManyFolders = 104110;
constexpr uint32_t kErrFoldersTooDeep = 104111;
constexpr uint32_t kErrWrongVersion = 104120;
constexpr uint32_t kErrTooManyArchives = 104130;
constexpr uint32_t kErrTooManyEntries = 104140;
constexpr uint32_t kErrDuplicateName = 104150;
constexpr uint32_t kErrInflateBuffer = 900040;
constexpr uint32_t kErrInflateMemory = 106010;

// Caps how many folders the scan ever queues, the root included.
constexpr size_t kMaxQueuedFolders = 1000;
constexpr int kMaxFolderDepth = 32;
// Path registered in appended mode. open_archive_path ignores the path there and opens the
// executable.
constexpr std::string_view kAppendedPlaceholder = "\x01";
// An entry with this name switches on release_mode while its archive's index is read.
constexpr std::string_view kConfigurationName = "mvbin\\mvcfg.mbn";

// Comparing sizes first skips lower-casing names that cannot match.
bool names_match(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

// Reads the name of the record whose name-length byte lies at `position`.
bool read_entry_name(PackFile& file, uint32_t position, std::string& name) {
  // Leaves the file just past the name, which find_in_packs relies on to read the type byte next.
  // The 256-byte buffer holds any length a single byte can give.
  uint8_t stored_length;
  if (!file.seek(position) || !file.read(&stored_length, 1)) return false;
  uint8_t length = pack::name_length_from_byte(stored_length);
  uint8_t bytes[256];
  if (!file.read(bytes, length)) return false;
  name = pack::decode_name(bytes, length);
  return true;
}

// Clears only the merged index. The registered archive list and the declared counts stay.
void clear_index(PackState& packs) {
  packs.entry_crc.clear();
  packs.entry_archive.clear();
  packs.entry_position.clear();
}

// Reads one archive's index into the merged index, refusing duplicate names across all
// archives read so far.
int read_archive_index(Engine& engine, int32_t number,
                       std::unordered_multimap<uint32_t, uint32_t>& by_crc) {
  PackState& packs = pack_state(engine);
  const std::string path = pack_archive_path(engine, number);
  std::unique_ptr<PackFile> file = open_pack_archive(engine, number);
  if (!file) {
    report_error_unlocated(engine, kErrorPackOpen, true, {path});
    return -1;
  }
  uint64_t archive_size = file->size();
  uint8_t head[16];
  pack::Header header;
  // Any failed seek, short read or unreadable header falls through to the same wrong-version
  // report below.
  bool ok = file->seek(0) && file->read(head, sizeof head) && pack::read_header(head, sizeof head, header);
  // The index must be what the archive declared when it was registered, and lie inside the
  // file with room for every record's fixed part.
  ok = ok && header.signature_ok && header.entry_count == packs.archive_entry_counts[number] &&
       uint64_t(header.entry_count) * pack::kRecordFixedSize <= header.index_size &&
       pack::kHeaderSize + uint64_t(header.index_size) <= archive_size;
  std::vector<uint8_t> index;
  if (ok) {
    try {
      index.resize(size_t(header.index_size) + 1);
    } catch (const std::bad_alloc&) {
      report_error_unlocated(engine, kErrorOutOfMemory, true);
      return -1;
    }
    ok = file->seek(pack::kHeaderSize) && file->read(index.data(), header.index_size);
  }
  std::vector<pack::Record> records;
  ok = ok && pack::parse_index(index.data(), header.index_size, header.entry_count, records);
  if (!ok) {
    report_error_unlocated(engine, kErrWrongVersion, true, {path});
    return -1;
  }
  // The archive is closed before the duplicate check, which may open other archives.
  file.reset();

  // first is the global number this archive's first entry receives, since entries are appended in
  // record order. So a global number at or past first is records[other - first]: with first at
  // 100, an other of 103 gives records[3].
  const uint32_t first = uint32_t(packs.entry_crc.size());
  for (const pack::Record& rec : records) {
    auto [lo, hi] = by_crc.equal_range(rec.name_crc);
    // Only entries with the same CRC are compared by name, so a CRC clash between different names
    // is accepted.
    for (auto it = lo; it != hi; ++it) {
      uint32_t other = it->second;
      std::string other_name;
      if (other >= first) {
        other_name = records[other - first].name;
      } else {
        int32_t other_archive = packs.entry_archive[other];
        std::unique_ptr<PackFile> other_file = open_pack_archive(engine, other_archive);
        if (!other_file) {
          report_error_unlocated(engine, kErrorPackOpen, true, {pack_archive_path(engine, other_archive)});
          return -1;
        }
        // A name from an earlier archive is reread from its file, and one that cannot be read is
        // passed over rather than counted as a match.
        if (!read_entry_name(*other_file, packs.entry_position[other], other_name)) continue;
      }
      // Duplicates within this archive are caught too, because each record enters by_crc before
      // the next record is checked.
      if (names_match(other_name, rec.name)) {
        report_error_unlocated(engine, kErrDuplicateName, true, {rec.name});
        return -1;
      }
    }
    if (names_match(rec.name, kConfigurationName)) packs.release_mode = true;
    // The global number recorded is the index the three parallel arrays are about to receive.
    by_crc.emplace(rec.name_crc, uint32_t(packs.entry_crc.size()));
    packs.entry_crc.push_back(rec.name_crc);
    packs.entry_archive.push_back(number);
    packs.entry_position.push_back(rec.name_position());
  }
  return 0;
}

}  // namespace

uint64_t PackFile::size() {
  // The underlying size is fetched once and cached. A file no longer than the base gives 0; 5000
  // bytes with a base of 4000 gives 1000.
  if (size_ < 0) size_ = file_->size();
  return size_ > int64_t(base_) ? uint64_t(size_) - base_ : 0;
}

std::string pack_archive_path(const Engine& engine, int32_t number) {
  const PackState& packs = pack_state(engine);
  // In appended mode every number names the executable. An out-of-range number gives an empty
  // string.
  if (packs.appended_mode) return packs.executable_path;
  if (number < 0 || size_t(number) >= packs.archives.size()) return {};
  return packs.archives[number];
}

namespace {
// In appended mode the path is ignored and the executable is opened at the archive's base.
// Otherwise the path is opened through the game folder's file system at base 0.
std::unique_ptr<PackFile> open_archive_path(Engine& engine, std::string_view path) {
  PackState& packs = pack_state(engine);
  if (packs.appended_mode) {
    auto f = open_host_file(packs.executable_path);
    return f ? std::make_unique<PackFile>(std::move(f), packs.appended_base) : nullptr;
  }
  if (!platform_files(engine)) return nullptr;
  // Registered paths are relative to the game folder, which the FileSystem is rooted at.
  auto f = platform_files(engine)->open_read(path);
  return f ? std::make_unique<PackFile>(std::move(f), 0) : nullptr;
}
}  // namespace

std::unique_ptr<PackFile> open_pack_archive(Engine& engine, int32_t number) {
  if (number < 0 || size_t(number) >= pack_state(engine).archives.size()) return nullptr;
  return open_archive_path(engine, pack_state(engine).archives[number]);
}

int register_pack_archive(Engine& engine, std::string_view path) {
  PackState& packs = pack_state(engine);
  std::unique_ptr<PackFile> file = open_archive_path(engine, path);
  // Reports name the executable in appended mode, where the registered path is only the
  // placeholder.
  std::string shown = packs.appended_mode ? packs.executable_path : std::string(path);
  if (!file) {
    report_error_unlocated(engine, kErrorPackOpen, true, {shown});
    return -2;
  }
  uint8_t head[16];
  pack::Header header;
  if (!file->seek(0) || !file->read(head, sizeof head) || !pack::read_header(head, sizeof head, header) ||
      !header.signature_ok) {
    return 0;  // not an archive: ignored, and it takes no slot
  }
  if (header.version < pack::kOldestVersion) {
    report_error_unlocated(engine, kErrWrongVersion, true, {shown});
    return -1;
  }
  // The sum is taken in 64 bits so that a huge declared count cannot wrap past the limit.
  if (uint64_t(packs.registered_entries) + header.entry_count > pack::kMaxEntries) {
    report_error_unlocated(engine, kErrTooManyEntries, true, {int32_t(pack::kMaxEntries)});
    return -1;
  }
  // Refused before anything is stored for it.
  if (packs.archives.size() >= pack::kMaxArchives) {
    report_error_unlocated(engine, kErrTooManyArchives, true, {int32_t(pack::kMaxArchives)});
    return -1;
  }
  // The path is stored as given; scan_pack_folders passes it lower-cased.
  packs.archives.emplace_back(path);
  packs.archive_entry_counts.push_back(header.entry_count);
  packs.registered_entries += header.entry_count;
  return 0;
}

// The root is depth 1, and a "pac" folder found in a folder of depth d is queued at d + 1 only
// while d is at most max_depth. With max_depth 1, as build_pack_index passes, only a "pac" folder
// under the root (in any letter case) is entered, and folders inside it are skipped.
int scan_pack_folders(Engine& engine, int max_depth, std::string_view root) {
  FileSystem* fs = platform_files(engine);
  if (!fs) return 0;
  struct Folder {
    std::string path;
    int depth;
  };
  std::deque<Folder> queue;
  size_t queued = 1;
  queue.push_back({std::string(root), 1});
  while (!queue.empty()) {
    Folder folder = std::move(queue.front());
    queue.pop_front();
    std::vector<std::string> names = fs->list_directory(folder.path);
    // Listing order differs between hosts; sorting keeps archive numbers stable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name == "." || name == "..") continue;
      // Paths are joined with a backslash, giving for example ".\pac\a.mpf".
      std::string path = folder.path + "\\" + name;
      if (fs->is_directory(path)) {
        if (folder.depth > max_depth || !names_match(name, "pac")) continue;
        // Either limit ends the whole scan with an error rather than skipping the folder.
        if (queued >= kMaxQueuedFolders) {
          report_error_unlocated(engine, kErrTooManyFolders, true);
          return -1;
        }
        if (folder.depth >= kMaxFolderDepth) {
          report_error_unlocated(engine, kErrFoldersTooDeep, true);
          return -1;
        }
        ++queued;
        queue.push_back({path, folder.depth + 1});
      } else if (name.size() >= 4 && names_match(std::string_view(name).substr(name.size() - 4), ".mpf")) {
        // The first registration that fails stops the scan. A file that is not an archive
        // registers as 0, and the scan goes on.
        if (register_pack_archive(engine, lower_ascii(path)) != 0) return -1;
      }
    }
  }
  return 0;
}

int build_pack_index(Engine& engine) {
  // Resets all registration and index state, so a second call rebuilds from nothing.
  PackState& packs = pack_state(engine);
  packs.archives.clear();
  packs.archive_entry_counts.clear();
  packs.registered_entries = 0;
  clear_index(packs);
  if (packs.appended_mode) {
    if (register_pack_archive(engine, kAppendedPlaceholder) != 0) return -1;
  } else if (scan_pack_folders(engine, 1, ".") != 0) {
    return -1;
  }
  try {
    // Reserves the declared total up front, so an allocation failure shows here as one report.
    // read_archive_index later requires each header to match its declared count.
    packs.entry_crc.reserve(packs.registered_entries);
    packs.entry_archive.reserve(packs.registered_entries);
    packs.entry_position.reserve(packs.registered_entries);
  } catch (const std::bad_alloc&) {
    report_error_unlocated(engine, kErrorOutOfMemory, true);
    return -1;
  }
  std::unordered_multimap<uint32_t, uint32_t> by_crc;
  for (size_t i = 0; i < packs.archives.size(); ++i) {
    if (read_archive_index(engine, int32_t(i), by_crc) != 0) {
      clear_index(packs);  // there is no partial index
      return -1;
    }
  }
  return 0;
}

// Takes the CRC of the name exactly as passed and compares it with every entry in order. A CRC hit
// is confirmed by rereading the stored name. A different name, or an unreadable name or type byte,
// moves on to the next entry.
int find_in_packs(Engine& engine, FileImage& image, std::string_view name) {
  PackState& packs = pack_state(engine);
  const uint32_t crc = crc32(name);
  for (size_t i = 0; i < packs.entry_crc.size(); ++i) {
    if (packs.entry_crc[i] != crc) continue;
    int32_t archive = packs.entry_archive[i];
    std::unique_ptr<PackFile> file = open_pack_archive(engine, archive);
    if (!file) {
      // The archive number is left in the record so that locate_file_image can name it in its
      // report.
      image.archive_number = archive;
      return -2;
    }
    std::string stored;
    uint8_t type;
    if (!read_entry_name(*file, packs.entry_position[i], stored) || !names_match(stored, name) ||
        !file->read(&type, 1)) {
      continue;
    }
    image.source_kind = SourceKind::pack_entry;
    image.entry_number = int32_t(i);
    image.archive_number = archive;
    image.content_type = ContentType(type);
    // Steps past the length byte, the name as read and the type byte. A record at 40 with a
    // 10-byte name gives 52.
    image.entry_detail_position = int32_t(packs.entry_position[i] + 2 + stored.size());
    return 2;
  }
  return 0;
}

int repair_entry(PackFile& file, uint8_t* bytes, uint32_t count, uint32_t checksum) {
  // A matching checksum returns before any parity is read, so an intact entry costs no extra read.
  if (pack::entry_checksum(bytes, count) == checksum) return 0;
  // Only a record that matches the entry's own size is read at all.
  const uint32_t record_size = pack::parity_record_size(count);
  std::vector<uint8_t> record(record_size);
  if (!file.read(record.data(), record.size())) return -1;
  return pack::repair_with_parity(bytes, count, checksum, record.data(), record.size());
}

int read_pack_entry(Engine& engine, FileImage& image, std::string_view name) {
  const std::string path = pack_archive_path(engine, image.archive_number);
  std::unique_ptr<PackFile> file = open_pack_archive(engine, image.archive_number);
  if (!file) {
    report_error_unlocated(engine, kErrorPackOpen, false, {path});
    return -3;
  }
  // Every damaged path frees the image's buffer so no partial data survives, reports, and returns
  // -2.
  auto damaged = [&] {
    image.data.clear();
    image.data.shrink_to_fit();
    image.size = 0;
    report_error_unlocated(engine, kErrDamagedEntry, false, {path, name});
    return -2;
  };

  uint8_t detail[pack::kDetailSize];
  if (image.entry_detail_position < 0 || !file->seek(uint64_t(image.entry_detail_position)) ||
      !file->read(detail, sizeof detail)) {
    return damaged();
  }
  // The detail block is a compression byte followed by four 32-bit fields at offsets 1, 5, 9 and
  // 13.
  const uint8_t compression = detail[0];
  const uint32_t unpacked = load_u32(detail + 1);
  const uint32_t stored = load_u32(detail + 5);
  const uint32_t position = load_u32(detail + 9);
  const uint32_t checksum = load_u32(detail + 13);
  // An unknown compression method is reported as an open failure (-3), not as damage.
  if (compression != pack::kStored && compression != pack::kDeflated) {
    report_error_unlocated(engine, kErrorPackOpen, false, {path});
    return -3;
  }
  // The end is computed in 64 bits so that position plus stored cannot wrap around past the
  // archive size.
  if (!pack::sizes_plausible(compression, unpacked, stored) || uint64_t(position) + stored > file->size()) {
    return damaged();
  }

  std::vector<uint8_t> packed;
  try {
    // A stored entry is read straight into image.data. A deflated one is read into packed and then
    // inflated into image.data.
    image.data.resize(unpacked);
    if (compression == pack::kDeflated) packed.resize(stored);
  } catch (const std::bad_alloc&) {
    image.data.clear();
    report_error_unlocated(engine, kErrorOutOfMemoryReading, false, {name});
    return -3;
  }
  image.size = int32_t(unpacked);

  uint8_t* target = compression == pack::kStored ? image.data.data() : packed.data();
  // After this read the file sits just past the stored bytes, which is where repair_entry reads
  // the parity record.
  if (!file->seek(position) || (stored > 0 && !file->read(target, stored))) return damaged();

  if (compression == pack::kStored) {
    if (repair_entry(*file, target, stored, checksum) < 0) return damaged();
    return 0;
  }

  // produced is reset to the buffer size before each call because uncompress overwrites it with
  // the number of bytes written.
  auto inflate_once = [&](uLongf& produced) {
    produced = unpacked;
    return uncompress(image.data.data(), &produced, packed.data(), stored);
  };
  uLongf produced = 0;
  int z = inflate_once(produced);
  // A deflated entry's checksum is checked only when inflating fails. The compressed bytes are
  // then repaired and inflated once more.
  if (z == Z_DATA_ERROR) {
    if (repair_entry(*file, packed.data(), stored, checksum) < 0) return damaged();
    z = inflate_once(produced);
  }
  if (z == Z_DATA_ERROR) return damaged();
  // From uncompress, Z_BUF_ERROR means the output did not fit or the input ran out. Any other
  // failure gets its own code; both give -2.
  if (z == Z_BUF_ERROR) {
    image.data.clear();
    report_error_unlocated(engine, kErrInflateBuffer, false, {name});
    return -2;
  }
  if (z != Z_OK) {
    image.data.clear();
    report_error_unlocated(engine, kErrInflateMemory, false, {name});
    return -2;
  }
  // A stream that ends early would leave the tail of the buffer unwritten.
  if (produced != unpacked) return damaged();
  return 0;
}

// For a stored entry, the PackFile gives up its handle to the range file, so the archive stays
// open for as long as out lives. Any other entry, or a detail block that cannot be read here, goes
// through read_pack_entry, and the inflated buffer is moved behind a memory file.
int open_pack_entry_stream(Engine& engine, FileImage& image, std::string_view name, std::unique_ptr<ReadFile>& out) {
  const std::string path = pack_archive_path(engine, image.archive_number);
  std::unique_ptr<PackFile> file = open_pack_archive(engine, image.archive_number);
  if (!file) {
    report_error_unlocated(engine, kErrorPackOpen, false, {path});
    return -3;
  }
  uint8_t detail[pack::kDetailSize];
  if (image.entry_detail_position >= 0 && file->seek(uint64_t(image.entry_detail_position)) &&
      file->read(detail, sizeof detail) && detail[0] == pack::kStored) {
    const uint32_t unpacked = load_u32(detail + 1);
    const uint32_t stored = load_u32(detail + 5);
    const uint32_t position = load_u32(detail + 9);
    if (!pack::sizes_plausible(detail[0], unpacked, stored) || uint64_t(position) + stored > file->size()) {
      report_error_unlocated(engine, kErrDamagedEntry, false, {path, name});
      return -2;
    }
    // image.size takes the stored byte count, the length the range file exposes.
    image.size = int32_t(stored);
    out = file->take_range(position, stored);
    return 0;
  }
  // Deflated (or unreadable here: the whole read reports what is wrong).
  if (int r = read_pack_entry(engine, image, name)) return r;
  out = memory_read_file(std::make_shared<const std::vector<uint8_t>>(std::move(image.data)));
  image.data = {};
  return 0;
}

}  // namespace mv
