/*
 * Finds data appended behind an ELF executable and applies it at start-up. elf_image_size computes
 * where the image ends from its headers. read_exe_trailer then looks for the signature at that
 * offset and checks that the preview and the archive header it points to fit in the file.
 * ReadExeTrailer stores the result in the engine and, when an archive was found, points pack
 * loading at it.
 */
#include "host/exe_trailer.h"

#include <algorithm>
#include <vector>

#include "common/le_reader.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/dialogs.h"
#include "host/engine_window.h"
#include "platform/host_file.h"
#include "resource/pack_archive.h"
#include "resource/pack_format.h"

namespace mv {

template <>
ExeTrailer* new_state<ExeTrailer>() { return new ExeTrailer(); }
template <>
void delete_state<ExeTrailer>(ExeTrailer* state) noexcept { delete state; }
namespace {

constexpr uint32_t kNoBits = 8;  // SHT_NOBITS: a section that takes no file space

// Seeks and reads exactly n bytes; a short read counts as failure.
bool read_at(ReadFile& file, uint64_t pos, void* buffer, size_t n) {
  return file.seek(int64_t(pos)) && file.read(buffer, n) == n;
}

// Reads a table of `count` entries of `entry_size` bytes; false when it lies outside the file.
bool read_table(ReadFile& file, uint64_t file_size, uint64_t offset, uint32_t count, uint32_t entry_size,
                std::vector<uint8_t>& out) {
  uint64_t bytes = uint64_t(count) * entry_size;
  // Comparing against file_size - offset avoids overflowing offset + bytes, and the product of two
  // 32-bit values fits in 64 bits.
  if (offset > file_size || bytes > file_size - offset) return false;
  out.resize(bytes);
  // An empty table is accepted without reading.
  return bytes == 0 || read_at(file, offset, out.data(), bytes);
}

}  // namespace

uint64_t elf_image_size(ReadFile& file) {
  int64_t size = file.size();
  if (size <= 0) return 0;
  const uint64_t file_size = uint64_t(size);
  uint8_t h[64];
  // 52 bytes is the smallest 32-bit header; up to 64 bytes are read, so either class can be
  // decoded from the same buffer.
  if (file_size < 52 || !read_at(file, 0, h, std::min<uint64_t>(sizeof h, file_size))) return 0;
  // Byte 5 must mark little-endian data and byte 4 the 32-bit or 64-bit class.
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1) return 0;
  const bool is64 = h[4] == 2;
  if (!is64 && h[4] != 1) return 0;
  if (is64 && file_size < 64) return 0;

  const uint64_t header_size = is64 ? 64 : 52;
  const uint64_t phoff = is64 ? load_u64(h + 32) : load_u32(h + 28);
  const uint64_t shoff = is64 ? load_u64(h + 40) : load_u32(h + 32);
  const uint32_t phentsize = load_u16(h + (is64 ? 54 : 42));
  const uint32_t phnum = load_u16(h + (is64 ? 56 : 44));
  const uint32_t shentsize = load_u16(h + (is64 ? 58 : 46));
  const uint32_t shnum = load_u16(h + (is64 ? 60 : 48));
  // Entries smaller than the standard size for the class are refused, since the fields read below
  // would lie past them.
  if ((phnum && phentsize < (is64 ? 56u : 32u)) || (shnum && shentsize < (is64 ? 64u : 40u))) return 0;

  uint64_t end = header_size;
  std::vector<uint8_t> table;
  if (phnum) {
    if (!read_table(file, file_size, phoff, phnum, phentsize, table)) return 0;
    end = std::max(end, phoff + table.size());
    for (uint32_t i = 0; i < phnum; ++i) {
      const uint8_t* p = table.data() + size_t(i) * phentsize;
      uint64_t offset = is64 ? load_u64(p + 8) : load_u32(p + 4);
      uint64_t filesz = is64 ? load_u64(p + 32) : load_u32(p + 16);
      // Each segment must lie inside the file, and its end raises the image end. Example: a
      // segment at 0x1000 with 0x200 file bytes gives an end of at least 0x1200.
      if (offset > file_size || filesz > file_size - offset) return 0;
      end = std::max(end, offset + filesz);
    }
  }
  if (shnum) {
    if (!read_table(file, file_size, shoff, shnum, shentsize, table)) return 0;
    end = std::max(end, shoff + table.size());
    for (uint32_t i = 0; i < shnum; ++i) {
      const uint8_t* s = table.data() + size_t(i) * shentsize;
      // Sections that take no file space are skipped, because their size covers no bytes in the
      // file.
      if (load_u32(s + 4) == kNoBits) continue;
      uint64_t offset = is64 ? load_u64(s + 24) : load_u32(s + 16);
      uint64_t sz = is64 ? load_u64(s + 32) : load_u32(s + 20);
      if (offset > file_size || sz > file_size - offset) return 0;
      end = std::max(end, offset + sz);
    }
  }
  return end;
}

ExeTrailer read_exe_trailer(const std::string& host_path) {
  ExeTrailer t;
  std::unique_ptr<ReadFile> file = open_host_file(host_path);
  if (!file) return t;
  int64_t size = file->size();
  t.file_size = size > 0 ? uint64_t(size) : 0;
  uint64_t image = elf_image_size(*file);
  // An image end that does not fit in 32 bits leaves image_size at 0, as for a non-ELF file.
  if (image > UINT32_MAX) return t;
  t.image_size = uint32_t(image);
  const uint64_t s = t.image_size;
  // There is no trailer unless at least 12 bytes follow the image; only the signature, data offset
  // and preview size are read.
  if (s == 0 || s + 12 > t.file_size || t.file_size == s) return t;

  uint8_t trailer[12];
  if (!read_at(*file, s, trailer, sizeof trailer)) return t;
  if (!std::equal(trailer, trailer + 4, kExeTrailerSignature)) return t;
  t.data_offset = load_u32(trailer + 4);
  t.preview_size = load_u32(trailer + 8);
  // The preview and the archive header must lie inside the file; a trailer pointing past
  // the end is not taken as one.
  const uint64_t archive_start = s + t.data_offset;
  // Example: an image end of 0x20000 with data offset 16 and preview size 0 puts the archive at
  // 0x20010, so the file must be at least 0x20010 plus the archive header size.
  if (t.data_offset < kExeTrailerSize || archive_start + pack::kHeaderSize > t.file_size ||
      s + kExeTrailerSize + uint64_t(t.preview_size) > t.file_size) {
    t.malformed = true;
    t.data_offset = 0;
    t.preview_size = 0;
    return t;
  }
  // A non-zero preview size marks a screen-saver build.
  t.screen_saver = t.preview_size != 0;
  t.appended = true;
  return t;
}

ExeTrailer ReadExeTrailer(Engine& engine, const std::string& host_path) {
  ExeTrailer t = read_exe_trailer(host_path);
  Dialogs* dialogs = platform_dialogs(engine);
  // When dialogs exist, a message is shown if the image end could not be found; the trailer is
  // still stored either way.
  if (t.image_size == 0 && dialogs) dialogs->show_message("FS", "");
  exe_trailer_state(engine) = t;
  // This flag makes open_main_window size the main window to the desktop.
  windows_state(engine).screen_saver_build = t.screen_saver;
  if (t.appended) {
    PackState& packs = pack_state(engine);
    packs.appended_mode = true;
    packs.release_mode = true;
    packs.executable_path = host_path;
    // The base is the same archive start that read_exe_trailer checked.
    packs.appended_base = uint64_t(t.image_size) + t.data_offset;
  }
  return t;
}

}  // namespace mv
