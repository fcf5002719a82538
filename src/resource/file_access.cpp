/*
 * Finds a resource by name and reads it whole or opens it as a stream. A search tries the preload
 * cache, then the compiler's files, then a loose file or a pack entry (which of those two comes
 * first depends on appended mode), and records the source kind and its index in a FileImage.
 * load_file_image and open_file_stream then read from that recorded source, so a load with search
 * clear needs a record that locate_file_image has already filled. The preload cache and the
 * write-probe flag live in the engine's FileAccessState.
 */
#include "resource/file_access.h"

#include <cstdio>
#include <algorithm>
#include <new>
#include <random>

#include "common/cp932.h"
#include "common/error_report.h"
#include "devsupport/compiler_link.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "resource/pack_archive.h"

namespace mv {

// Creates and destroys the engine's FileAccessState through the subsystem-state hooks.
template <>
FileAccessState* new_state<FileAccessState>() { return new FileAccessState(); }
template <>
void delete_state<FileAccessState>(FileAccessState* state) noexcept { delete state; }
namespace {

// Copies an in-memory resource into the image. The INT32_MAX limit keeps the count inside
// image.size. A larger count or an allocation failure is reported as out of memory and gives -3.
int copy_bytes(Engine& engine, FileImage& image, std::string_view name, const uint8_t* bytes, size_t size) {
  if (size > size_t(INT32_MAX)) {
    report_error_unlocated(engine, kErrorOutOfMemoryReading, true, {name});
    return -3;
  }
  try {
    image.data.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    report_error_unlocated(engine, kErrorOutOfMemoryReading, true, {name});
    return -3;
  }
  image.size = int32_t(image.data.size());
  return 0;
}

// Reads into a local buffer and moves it into the image only on full success, so a failed read
// leaves image.data untouched. A missing file system, a path that is not a file and an unopenable
// file all get the same cannot-read report.
int read_loose(Engine& engine, FileImage& image, std::string_view name) {
  FileSystem* fs = platform_files(engine);
  std::unique_ptr<ReadFile> file = fs && fs->is_file(name) ? fs->open_read(name) : nullptr;
  if (!file) {
    report_error_unlocated(engine, kErrorCannotRead, true, {name});
    return -3;
  }
  int64_t length = file->size();
  if (length < 0) {
    report_error_unlocated(engine, kErrorCannotRead, true, {name});
    return -3;
  }
  // Checked before resizing, so that a file of 3 GiB is refused as out of memory without trying to
  // allocate it, and the length always fits image.size.
  if (length > int64_t(INT32_MAX)) {
    report_error_unlocated(engine, kErrorOutOfMemoryReading, true, {name});
    return -3;
  }
  std::vector<uint8_t> data;
  try {
    data.resize(size_t(length));
  } catch (const std::bad_alloc&) {
    report_error_unlocated(engine, kErrorOutOfMemoryReading, true, {name});
    return -3;
  }
  // A short read is reported too: a caller must never take half a file for the whole.
  if (length > 0 && file->read(data.data(), data.size()) != data.size()) {
    report_error_unlocated(engine, kErrorCannotRead, true, {name});
    return -3;
  }
  // A zero-length file skips the read above and loads as an empty buffer of size 0.
  image.data = std::move(data);
  image.size = int32_t(length);
  return 0;
}

}  // namespace

void normalize_resource_name(std::string& name) { lower_ascii_in_place(name); }

// The size check comes first so that substr never starts before the name. For example, "a.PNG"
// with ".png" compares ".PNG" from position 1, and they are equal case-insensitively.
bool has_extension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  return names_equal_ci(name.substr(name.size() - extension.size()), extension);
}

ContentType content_type_for_name(std::string_view name) {
  struct Entry {
    const char* extension;
    ContentType type;
  };
  static constexpr Entry kOrder[] = {
      {".bmp", ContentType::bmp}, {".png", ContentType::png}, {".jpg", ContentType::jpeg},
      {".jpeg", ContentType::jpeg}, {".jpe", ContentType::jpeg}, {".gif", ContentType::gif},
      {".psd", ContentType::psd}, {".wav", ContentType::wav}, {".ogg", ContentType::ogg},
      {".avi", ContentType::avi},
  };
  // The first listed extension that the name ends with wins. "photo.JPEG" matches ".jpeg" only,
  // since ".jpe" is not its suffix.
  for (const Entry& e : kOrder)
    if (has_extension(name, e.extension)) return e.type;
  return ContentType::none;
}

// Linear, case-insensitive scan where the first matching entry wins. Its index goes into
// preload_number, which stays valid because the cache is only ever appended to.
int find_in_preloaded(Engine& engine, FileImage& image, std::string_view name) {
  const auto& table = file_access_state(engine).preloaded;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!names_equal_ci(table[i].name, name)) continue;
    image.source_kind = SourceKind::preloaded;
    image.preload_number = int32_t(i);
    image.content_type = table[i].content_type;
    return int(SourceKind::preloaded);
  }
  return 0;
}

int find_in_compiler_files(Engine& engine, FileImage& image, std::string_view name) {
  // The table's find gives a negative value on a miss. On a hit the index is stored, and
  // load_file_image bounds-checks it before use.
  int i = compiler_link_state(engine).files.find(name);
  if (i < 0) return 0;
  image.source_kind = SourceKind::compiler_file;
  image.compiler_file_number = int32_t(i);
  return int(SourceKind::compiler_file);
}

// The file must exist, be a file and open. The opened handle is dropped at once, so this only
// proves that the open works. An empty name is turned away before the file system is asked.
int find_loose_file(Engine& engine, FileImage& image, std::string_view name, bool classify) {
  FileSystem* fs = platform_files(engine);
  if (!fs || name.empty() || !fs->is_file(name) || !fs->open_read(name)) return 0;
  image.source_kind = SourceKind::loose;
  if (classify) image.content_type = content_type_for_name(name);
  return int(SourceKind::loose);
}

int locate_file_image(Engine& engine, FileImage& image, std::string_view name, bool report) {
  // Both fields are reset so that a failed search never leaves a stale kind from an earlier use of
  // the record.
  image.source_kind = SourceKind::none;
  image.content_type = ContentType::none;
  int found = find_in_preloaded(engine, image, name);
  if (!found) found = find_in_compiler_files(engine, image, name);
  // pack keeps find_in_packs' result so that a -2 (archive could not be opened) can be reported
  // with the archive named. In appended mode a -2 still falls through to a loose file, and if that
  // also misses, the pack error is the one reported.
  int pack = 0;
  if (!found) {
    // A loose file overrides a pack entry, except in appended mode where the archive wins.
    if (pack_state(engine).appended_mode) {
      pack = find_in_packs(engine, image, name);
      if (pack <= 0) found = find_loose_file(engine, image, name, false);
      else found = pack;
    } else {
      found = find_loose_file(engine, image, name, false);
      if (!found) found = pack = find_in_packs(engine, image, name);
    }
  }
  // Every search step gives a positive source kind on a hit, so only a positive value means found.
  if (found > 0) return 0;
  if (report) {
    if (pack == -2) report_error_unlocated(engine, kErrorPackOpen, true, {pack_archive_path(engine, image.archive_number)});
    else report_error_unlocated(engine, kErrorNotFound, true, {name});
  }
  image.source_kind = SourceKind::none;
  return -1;
}

// Loose files keep their open handle, and image.size is clamped to INT32_MAX so a larger file
// still opens. Preloaded and compiler files are loaded with search clear, using the fields already
// in the record. Their buffer is then moved behind a memory file, and the record's data is
// emptied.
int open_file_stream(Engine& engine, FileImage& image, std::string_view name, std::unique_ptr<ReadFile>& out) {
  if (image.source_kind == SourceKind::pack_entry) return open_pack_entry_stream(engine, image, name, out);
  if (image.source_kind == SourceKind::loose) {
    FileSystem* fs = platform_files(engine);
    out = fs ? fs->open_read(name) : nullptr;
    if (!out || out->size() < 0) {
      report_error_unlocated(engine, kErrorCannotRead, true, {name});
      return -3;
    }
    image.size = int32_t(std::min<int64_t>(out->size(), INT32_MAX));
    return 0;
  }
  // Files held in memory already are copied once.
  if (int r = load_file_image(engine, image, name, false, false)) return r;
  out = memory_read_file(std::make_shared<const std::vector<uint8_t>>(std::move(image.data)));
  image.data = {};
  return 0;
}

int load_file_image(Engine& engine, FileImage& image, std::string_view name, bool report, bool search) {
  if (search && locate_file_image(engine, image, name, report) != 0) return -1;

  // The source kind and index come from the search or from the caller. The preloaded and compiler
  // indices are range-checked here, and an out-of-range one falls to the cannot-read report.
  switch (image.source_kind) {
    case SourceKind::loose:
      return read_loose(engine, image, name);
    case SourceKind::preloaded: {
      const auto& table = file_access_state(engine).preloaded;
      if (image.preload_number < 0 || size_t(image.preload_number) >= table.size()) break;
      const std::vector<uint8_t>& bytes = table[size_t(image.preload_number)].data;
      return copy_bytes(engine, image, name, bytes.data(), bytes.size());
    }
    case SourceKind::compiler_file: {
      const CompiledFileTable& table = compiler_link_state(engine).files;
      size_t i = size_t(image.compiler_file_number);
      if (image.compiler_file_number < 0 || i >= table.files.size()) break;
      return copy_bytes(engine, image, name, table.data_of(i), table.files[i].size);
    }
    case SourceKind::pack_entry:
      return read_pack_entry(engine, image, name);
    default:
      break;
  }
  // A source kind or index the search did not set: nothing to read from.
  report_error_unlocated(engine, kErrorCannotRead, true, {name});
  return -3;
}

// Refuses once kMaxPreloaded entries exist or when the name is over kMaxPreloadName bytes.
// Duplicate names are accepted, but find_in_preloaded only ever returns the first. preloaded_bytes
// grows by the data's size before the data is moved in.
bool add_preloaded_file(Engine& engine, std::string_view name, ContentType type, std::vector<uint8_t> data) {
  FileAccessState& state = file_access_state(engine);
  if (state.preloaded.size() >= FileAccessState::kMaxPreloaded || name.size() > FileAccessState::kMaxPreloadName)
    return false;
  state.preloaded_bytes += int64_t(data.size());
  state.preloaded.push_back({std::string(name), type, std::move(data)});
  return true;
}

// Relies on create_new_file refusing a name that exists, so a clash only costs one of the four
// attempts. With no file system, or after four failed attempts, the folder is recorded as not
// writable.
bool probe_folder_writable(Engine& engine) {
  FileSystem* fs = platform_files(engine);
  bool writable = false;
  std::random_device random;
  // A few random names: one that happens to exist is left alone and another one is tried.
  for (int attempt = 0; fs && attempt < 4 && !writable; ++attempt) {
    char name[40];
    // Two random 32-bit values written as 16 hex digits, plus the prefix and suffix, make 32
    // characters, which fits the 40-byte buffer.
    std::snprintf(name, sizeof name, "mvcfg-probe-%08x%08x.tmp", unsigned(random()), unsigned(random()));
    if (fs->create_new_file(name)) {
      fs->remove_file(name);
      writable = true;
    }
  }
  file_access_state(engine).folder_not_writable = !writable;
  return writable;
}

}  // namespace mv
