#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Engine;

// The compiled files the script compiler handed over, kept for the whole run. `block` is a
// copy of the compiler's data area; each file points into it.
struct CompiledFile {
  std::string name;
  uint32_t offset = 0;  // of the data inside block
  uint32_t size = 0;
};

struct CompiledFileTable {
  std::vector<uint8_t> block;
  std::vector<CompiledFile> files;

  const uint8_t* data_of(size_t i) const { return block.data() + files[i].offset; }
  // The file's number, compared without regard to case; -1 when absent.
  int find(std::string_view name) const;
  // Appends a file (tests and hosts that hand files over in memory).
  void add(std::string_view name, const std::vector<uint8_t>& data);
};

struct CompilerLinkState {
  CompiledFileTable files;
  // Where the compiler says the project lives; the host makes it the current folder.
  std::string project_directory;
  // Caption of error reports.
  std::string error_caption = "MO-VAK Debug Info.";
};

// The link's shared areas: the control area's layout (little-endian).
namespace compiler_link {
constexpr const char* kControlName = "/MO-VAKCompilerFileMapObject";
constexpr const char* kDataName = "/MO-VAKCompilerFileMapObject2";
// The compiler finds the names by appending this variable's value to the two names above.
constexpr const char* kSuffixVariable = "MV_COMPILER_LINK";
constexpr const char* kCompilerPath = "system\\MVCom\\MVCom.exe";
constexpr size_t kControlSize = 512;
constexpr size_t kReady = 0, kAcknowledge = 4, kResult = 12, kFileCount = 16, kDataSize = 20;
constexpr size_t kEngineVersion = 128, kDirectory = 132, kDirectorySize = 380;
constexpr uint32_t kVersion = 289;
// Larger data areas are refused: no compiled script set comes near it.
constexpr uint32_t kMaxDataSize = 1u << 30;
}  // namespace compiler_link

// Walks `count` entries {name length, name (zero-terminated inside it), data length, data}
// of a data area. False (table left empty) when an entry does not fit the area or its name
// is not terminated.
bool parse_compiled_files(const uint8_t* data, size_t size, uint32_t count, CompiledFileTable& table);

// Runs the script compiler and takes over the files it compiled. 0 received; 1 the compiler
// is missing, could not be started, ended before it was ready or failed to compile; -1 the
// shared areas cannot be set up. `while_compiling` runs while the compiler works.
int StartCompilerLink(Engine& engine, const std::function<void()>& while_compiling = {});

}  // namespace mv
