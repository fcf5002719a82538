#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

enum class ContentType : uint8_t { none = 0, bmp = 1, png = 2, jpeg = 3, gif = 4, avi = 5, wav = 6, ogg = 7, psd = 8 };

enum class SourceKind : int8_t { none = 0, loose = 1, pack_entry = 2, compiler_file = 3, preloaded = 4 };

// A whole resource in one buffer, owned by the caller of load_file_image.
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

// Reads a resource by name. 0 success; -1 not found; -2 damaged; -3 cannot be opened or read.
int load_file_image(Engine& engine, FileImage& image, std::string_view name, bool report, bool search);

}  // namespace mv
