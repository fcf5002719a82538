#pragma once
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace mv {

class Engine;

// What the engine learns from the data behind its own executable image. The packaging tool
// appends, behind the S bytes of the image, a 16-byte trailer ("MVER", data offset, preview
// size, reserved), an optional preview bitmap and the pack archive at S + data offset.
struct ExeTrailer {
  uint32_t image_size = 0;  // S: where the executable image ends (0: unknown)
  uint64_t file_size = 0;
  uint32_t data_offset = 0;
  uint32_t preview_size = 0;
  bool appended = false;      // a trailer with an archive behind it was found
  bool screen_saver = false;  // the trailer carries a preview image
  bool malformed = false;     // "MVER" is there but its offsets point past the file's end
};

constexpr uint8_t kExeTrailerSignature[4] = {'M', 'V', 'E', 'R'};
constexpr uint32_t kExeTrailerSize = 16;

// Where the ELF image in the file ends: the largest end of the header, the program and
// section header tables, the segments and the sections that occupy file space. Data appended
// behind that is not part of the image. 0 when the file is not a little-endian ELF file or
// its headers point outside it.
uint64_t elf_image_size(ReadFile& file);

// Reads the trailer of the executable at a host path.
ExeTrailer read_exe_trailer(const std::string& host_path);

// Start-up: reads the trailer of the engine's own executable and, when it holds an archive,
// sets appended and release mode with the archive's base. Returns the trailer read.
ExeTrailer ReadExeTrailer(Engine& engine, const std::string& host_path = "/proc/self/exe");

}  // namespace mv
