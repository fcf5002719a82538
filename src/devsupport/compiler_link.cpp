/*
 * Runs the external script compiler and copies the files it compiled into the engine's
 * CompilerLinkState. The exchange uses two shared memory areas. Their names share a per-run
 * suffix, which the child receives through its environment. The engine creates the control area,
 * writes its version and the game folder into it, spawns the compiler and polls the ready flag. It
 * then creates the data area at the size the compiler posted and sets the acknowledge flag. Only
 * after the child has exited does it copy and parse the data, then read the result byte and the
 * project directory.
 */
#include "devsupport/compiler_link.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/cp932.h"
#include "common/error_report.h"
#include "common/le_reader.h"
#include "host/engine_records.h"
#include "host/subsystem_state.h"
#include "platform/child_process.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/shared_memory.h"

namespace mv {

// Creates and frees the per-engine link state for the generic state hooks.
template <>
CompilerLinkState* new_state<CompilerLinkState>() { return new CompilerLinkState(); }
template <>
void delete_state<CompilerLinkState>(CompilerLinkState* state) noexcept { delete state; }
namespace {

using namespace compiler_link;

constexpr uint32_t kErrNoCompiler = 100000;
constexpr const char* kNoLinkText =
    "MO-VAK"
    "\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xC6\x83\x66\x81\x5B\x83\x5E\x92\xCA\x90\x4D\x82\xAA\x8F\x6F"
    "\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";
constexpr const char* kNoStartText =
    "MO-VAK"
    "\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xF0\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    "\x82\xC5\x82\xB5\x82\xBD\x81\x42";

// The flags are written by the other process while we poll them.
uint32_t load_flag(uint8_t* area, size_t offset) {
  // atomic_ref makes each poll a fresh load of the value the compiler stored.
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(area + offset)).load();
}
void store_flag(uint8_t* area, size_t offset, uint32_t value) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(area + offset)).store(value);
}

void pause_10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

void show(Engine& engine, const char* text) {
  if (Dialogs* dialogs = platform_dialogs(engine)) dialogs->show_message(text, "");
}

}  // namespace

int CompiledFileTable::find(std::string_view name) const {
  for (size_t i = 0; i < files.size(); ++i) {
    if (names_equal_ci(files[i].name, name)) return int(i);
  }
  return -1;
}

void CompiledFileTable::add(std::string_view name, const std::vector<uint8_t>& data) {
  files.push_back({std::string(name), uint32_t(block.size()), uint32_t(data.size())});
  block.insert(block.end(), data.begin(), data.end());
}

// Offsets are relative to data, so they match data_of when data is the table's block. LeReader's
// failure is sticky, so one ok() check covers all four reads. That check must come before memchr
// because bytes() returns nullptr on failure. Example: a name length of 6 holding "a.scr\0" gives
// the name "a.scr".
bool parse_compiled_files(const uint8_t* data, size_t size, uint32_t count, CompiledFileTable& table) {
  table.files.clear();
  LeReader r(data, size);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name_length = r.u32();
    const uint8_t* name = r.bytes(name_length);
    uint32_t data_length = r.u32();
    size_t offset = r.pos();
    r.skip(data_length);
    const void* nul = r.ok() ? std::memchr(name, 0, name_length) : nullptr;
    if (!nul) {
      table.files.clear();
      return false;
    }
    CompiledFile f;
    f.name.assign(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(nul) - name);
    f.offset = uint32_t(offset);
    f.size = data_length;
    table.files.push_back(std::move(f));
  }
  return true;
}

int StartCompilerLink(Engine& engine, const std::function<void()>& while_compiling) {
  CompilerLinkState& link = compiler_link_state(engine);
  FileSystem* fs = platform_files(engine);
  // A missing compiler is reported with the stop flag set and under its own caption, and the call
  // returns 1.
  if (!fs || !fs->open_read(kCompilerPath)) {
    link.error_caption = "License Infomation";
    report_error_unlocated(engine, kErrNoCompiler, true);
    return 1;
  }

  // The areas' names carry a suffix private to this user and process; the compiler learns it
  // from its environment. Areas are created exclusively and removed when they go out of scope.
  const std::string suffix = private_name_suffix();
  std::unique_ptr<SharedMemoryArea> control = create_shared_memory(kControlName + suffix, kControlSize);
  if (!control) {
    show(engine, kNoLinkText);
    return -1;
  }
  uint8_t* c = control->data();
  // Zeroing clears the ready and acknowledge flags and the result. It also leaves a terminating
  // zero after the folder copied below, which is cut to 379 bytes.
  std::memset(c, 0, kControlSize);
  store_u32(c + kEngineVersion, kVersion);
  const std::string game_folder = fs->host_path("");
  std::memcpy(c + kDirectory, game_folder.data(), std::min(game_folder.size(), kDirectorySize - 1));

  SpawnRequest request;
  request.program = fs->host_path(kCompilerPath);
  request.arguments = {"mv"};
  request.environment = {{kSuffixVariable, suffix}};
  request.working_directory = game_folder;
  // An empty host path is handled like a failed start.
  std::unique_ptr<ChildProcess> compiler = request.program.empty() ? nullptr : spawn_process(request);
  if (!compiler) {
    control.reset();
    show(engine, kNoStartText);
    return 1;
  }

  pause_10ms();
  if (while_compiling) while_compiling();

  for (;;) {
    // Returning here releases both areas through their unique_ptrs.
    if (!compiler->running()) return 1;  // it has shown its own errors
    if (load_flag(c, kReady) == 1) break;
    pause_10ms();
  }

  const uint32_t count = load_u32(c + kFileCount);
  const uint32_t declared_size = load_u32(c + kDataSize);
  // A declared size of 0 still creates a 16-byte area, but its bytes are not read, because the
  // copy below needs a nonzero declared size.
  const uint32_t data_size = declared_size == 0 ? 16 : declared_size;
  std::unique_ptr<SharedMemoryArea> data =
      data_size <= kMaxDataSize ? create_shared_memory(kDataName + suffix, data_size) : nullptr;
  if (!data) {
    show(engine, kNoLinkText);
    return -1;
  }
  // The data is read only after the child has exited, so the compiler's writes to the area are
  // complete before the copy.
  store_flag(c, kAcknowledge, 1);

  while (compiler->running()) pause_10ms();
  compiler.reset();

  // 1 means success; any other value is a failed compilation.
  uint8_t result = c[kResult];
  link.files = CompiledFileTable();
  if (count > 0 && declared_size > 0) {
    try {
      // The area is copied because it is released at the end of this call. Running out of memory
      // for the copy counts as a failed compilation.
      link.files.block.assign(data->data(), data->data() + data->size());
    } catch (const std::bad_alloc&) {
      result = 0;
    }
    // An entry list that does not fit the area is a failed compilation, never a read past it.
    if (result == 1 && !parse_compiled_files(link.files.block.data(), link.files.block.size(), count, link.files)) {
      result = 0;
    }
    // On any failure the table ends empty, never partly filled.
    if (result != 1) link.files = CompiledFileTable();
  }
  // The directory is at most 379 bytes, terminated whatever the compiler wrote.
  const char* dir = reinterpret_cast<const char*>(c + kDirectory);
  link.project_directory.assign(dir, strnlen(dir, kDirectorySize - 1));
  data.reset();
  control.reset();
  return result == 1 ? 0 : 1;
}

}  // namespace mv
