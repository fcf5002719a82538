#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mv {

class Engine;

enum class ContentType : uint8_t { none = 0, bmp = 1, png = 2, jpeg = 3, gif = 4, avi = 5, wav = 6, ogg = 7, psd = 8 };

enum class SourceKind : int8_t { none = 0, loose = 1, pack_entry = 2, compiler_file = 3, preloaded = 4 };

// A whole resource in one buffer, owned by the caller of load_file_image. `size` always equals
// data.size() after a successful load.
struct FileImage {
  int32_t size = 0;
  std::vector<uint8_t> data;
  SourceKind source_kind = SourceKind::none;
  ContentType content_type = ContentType::none;
  int32_t entry_number = 0;
  int32_t archive_number = 0;
  int32_t entry_detail_position = 0;
  int32_t compiler_file_number = 0;
  int32_t preload_number = 0;
};

// One file of the preload cache.
struct PreloadedFile {
  std::string name;  // CP932, at most kMaxPreloadName bytes
  ContentType content_type = ContentType::none;
  std::vector<uint8_t> data;
};

// One file the script compiler handed over in development mode.
struct FileAccessState {
  static constexpr size_t kMaxPreloaded = 96;
  static constexpr size_t kMaxPreloadName = 260;

  // Preload cache: only ever added to, at most kMaxPreloaded entries.
  std::vector<PreloadedFile> preloaded;
  int64_t preloaded_bytes = 0;

  // Set by the start-up write probe when the game folder cannot be written.
  bool folder_not_writable = false;
};

// Reads a resource by name. 0 success; -1 not found; -2 damaged; -3 cannot be opened or read.
// `report` governs only the report of a failed search; read failures are always reported.
// With `search` clear the caller has filled the source kind and its index fields already.
int load_file_image(Engine& engine, FileImage& image, std::string_view name, bool report, bool search);

// The search part of load_file_image: finds the resource and fills the record's source kind,
// index fields and content type without reading it. 0 found, -1 not found (reported when
// `report` is set).
int locate_file_image(Engine& engine, FileImage& image, std::string_view name, bool report);
// Opens a resource that locate_file_image found as a file, so that a large one (a movie) need
// not be read whole: loose files and stored pack entries are read in place. 0, or a negative
// value after a reported error.
int open_file_stream(Engine& engine, FileImage& image, std::string_view name, std::unique_ptr<ReadFile>& out);

// Search steps: each gives the source kind found (as an int) or 0.
int find_in_preloaded(Engine& engine, FileImage& image, std::string_view name);
int find_in_compiler_files(Engine& engine, FileImage& image, std::string_view name);
// Pack archives are not read yet: finds nothing. -2 will mean an archive could not be opened.
int find_in_packs(Engine& engine, FileImage& image, std::string_view name);
// A loose file in the game folder (a directory is not a file); `classify` sets the content type.
int find_loose_file(Engine& engine, FileImage& image, std::string_view name, bool classify);

// Lower-cases ASCII letters in place, stepping over double-byte characters whole.
void normalize_resource_name(std::string& name);
// True when the name ends with the extension, compared case-insensitively.
bool has_extension(std::string_view name, std::string_view extension);
// The content type a file name's extension gives (none for any other extension).
ContentType content_type_for_name(std::string_view name);

// Adds a file to the preload cache; false when the cache is full or the name too long.
bool add_preloaded_file(Engine& engine, std::string_view name, ContentType type, std::vector<uint8_t> data);

// Creates a file of a new, unique name in the game folder and deletes it again (a file that
// exists is never touched); sets folder_not_writable when it cannot. Returns true when the
// folder is writable.
bool probe_folder_writable(Engine& engine);

}  // namespace mv
