#include "save/save_commands.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/cp932.h"
#include "graphics/display_tree.h"
#include "graphics/graphics_commands.h"
#include "host/engine.h"
#include "resource/file_access.h"
#include "save/block_payload.h"
#include "save/save_file.h"
#include "save/save_folder.h"
#include "save/save_state.h"
#include "script/arguments.h"
#include "script/compiled_set.h"
#include "script/errors.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace mv {
namespace {

enum Argument { kFile = 0, kBlock = 1, kVariable = 2, kObject = 3, kObjectNumber = 4 };

constexpr uint32_t kErrorRange = 101000;
constexpr uint32_t kErrorNoObject = 101250;
constexpr uint32_t kErrorFileError = 102140;
constexpr uint32_t kErrorNameHasFolder = 102150;
constexpr uint32_t kErrorNameTooLong = 102160;
constexpr uint32_t kErrorAlreadyPending = 102170;
constexpr uint32_t kErrorNotVariableBlock = 108050;
constexpr uint32_t kErrorNotImageBlock = 108100;
constexpr size_t kMaxFileName = 32;
constexpr int kDeclarationCommands[] = {0, 32, 16, 68};  // by variable type: integer, real, text

constexpr const char kCompressError[] = "Compress Error.";
constexpr const char kLoadError[] = "Load Error.";
// "[Load]メモリ不足エラーです。"
constexpr const char kLoadOutOfMemory[] =
    "[Load]\x83\x81\x83\x82\x83\x8a\x95\x73\x91\xab\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42";

void message_box(Engine& engine, const char* text) {
  if (engine.platform.dialogs) engine.platform.dialogs->show_message(text, "");
}

std::string_view command(const Engine& engine) { return current_command_name(engine); }
std::string_view argument(const Engine& engine, int id) {
  return argument_name(engine, engine.interpreter.opcode, id);
}

// The save file's name from argument 0: lower case, '/' as '\', at most 32 bytes, no folder,
// ".sd" appended unless it is there. 0, or -1 reported.
int save_file_name(Engine& engine, std::string_view text, std::string& name) {
  name = std::string(text);
  normalize_resource_name(name);
  bool has_folder = false;
  for (size_t i = 0; i < name.size(); i += char_length_at(name, i)) {
    if (name[i] == '/') name[i] = '\\';
    if (name[i] == '\\') has_folder = true;
  }
  if (name.size() > kMaxFileName) {
    report_error(engine, kErrorNameTooLong, true, {command(engine), name});
    return -1;
  }
  if (has_folder) {
    report_error(engine, kErrorNameHasFolder, true, {command(engine), name});
    return -1;
  }
  if (!has_extension(name, ".sd")) name += ".sd";
  return 0;
}

// Block numbers index the slots and the table: a command table without the range class for
// argument 1 must not let others through.
int block_number(Engine& engine, int64_t value, int& block) {
  if (value < 1 || value > kBlockCount) {
    report_error(engine, kErrorRange, true,
                 {command(engine), argument(engine, kBlock), int32_t(uint32_t(uint64_t(value))), 1, kBlockCount});
    return -1;
  }
  block = int(value);
  return 0;
}

// The display object (an image or a container) of arguments 3 and 4 and its path; null after a
// report.
NamedNode* object_node(Engine& engine, std::string_view name, std::string& path) {
  const int kind = resolve_display_path(engine, name, path);
  if (kind < 0) return nullptr;
  NamedNode* node = find_node(engine, engine.trees.display.get(), path, kind);
  if (!display_object_of(node)) {
    report_error(engine, kErrorNoObject, true, {command(engine), path});
    return nullptr;
  }
  return node;
}

void report_file_error(Engine& engine, const std::string& name, int error) {
  const int number = errno_text_number(error);
  const auto& texts = engine.scripts->errno_texts;
  const std::string text = number >= 0 && size_t(number) < texts.size() ? texts[size_t(number)] : std::string();
  report_error(engine, kErrorFileError, true, {command(engine), name, int32_t(number), text});
}

// Reports what loading a payload found; -1.
int report_payload(Engine& engine, uint32_t error, int variable) {
  if (error == kPayloadDamaged) {
    message_box(engine, kLoadError);
  } else if (error == kErrorWrongType) {
    const VariableRecord* v = variable_record(engine, variable);
    report_error(engine, error, true, {command(engine), command_name(engine, kDeclarationCommands[int(v->type)])});
  } else if (error == kErrorNoVariable) {
    report_error(engine, error, true, {int32_t(variable)});
  } else {
    report_error(engine, error, true);
  }
  return -1;
}

// Makes pending block `block` from the object or the variable the arguments name. 0 or -1.
int make_pending_block(Engine& engine, const BlockRequest& request, int block) {
  SaveState& state = save_state(engine);
  std::vector<uint8_t>& slot = state.pending[size_t(block - 1)];
  if (!slot.empty()) {
    report_error(engine, kErrorAlreadyPending, true, {command(engine), argument(engine, kBlock), int32_t(block)});
    return -1;
  }
  std::vector<uint8_t> payload;
  uint32_t error = 0;
  BlockKind kind = BlockKind::variable;
  if (request.object) {
    std::string path;
    NamedNode* node = object_node(engine, request.object_name, path);
    if (!node) return -1;
    kind = BlockKind::image;
    error = encode_image_payload(*display_object_of(node), payload);
  } else {
    error = encode_variable_payload(engine, request.variable, request.element, request.whole, payload);
    if (error == kErrorNoVariable) {
      report_error(engine, error, true, {int32_t(request.variable)});
      return -1;
    }
  }
  if (error) {
    report_error(engine, error, true);
    return -1;
  }
  bool too_large = false;
  if (!state.deflater.compress(kind, payload.data(), payload.size(), slot, too_large)) {
    slot = {};
    if (too_large) report_error(engine, kErrorOutOfMemory, true);
    else message_box(engine, kCompressError);
    return -1;
  }
  return 0;
}

// Reads a whole file; 0, ENOENT when it is not there, or another error number.
int read_whole_file(FileSystem& fs, const std::string& name, std::vector<uint8_t>& out) {
  std::unique_ptr<ReadFile> file = fs.open_read(name);
  if (!file) return ENOENT;
  const int64_t size = file->size();
  if (size < 0) return EIO;
  try {
    out.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return file->seek(0) && file->read(out.data(), out.size()) == out.size() ? 0 : EIO;
}

// Writes every pending block into the file as one whole new file. 0 or -1.
int write_pending_blocks(Engine& engine, const std::string& name) {
  FileSystem* fs = engine.platform.files;
  SaveState& state = save_state(engine);
  if (!fs) {
    report_file_error(engine, name, ENOENT);
    return -1;
  }
  const std::string target = save_write_folder(engine) + "/" + name;
  // The buffers of the last save are reused: a fresh one of a few megabytes costs a page fault
  // per page. Buffers over kKeptFileBuffer are let go.
  std::vector<uint8_t>& old = state.old_file;
  std::vector<uint8_t>& bytes = state.new_file;
  struct KeepSmallBuffers {
    SaveState& state;
    ~KeepSmallBuffers() {
      for (std::vector<uint8_t>* b : {&state.old_file, &state.new_file})
        if (b->capacity() > SaveState::kKeptFileBuffer) *b = {};
      if (state.new_file.empty()) state.written.clear();
    }
  } keep{state};
  // The file to extend: the one written before, or one shipped with the game. The bytes the
  // last save wrote are still those of the file while its stamp is the one the write left.
  bool has_old = false;
  FileStamp stamp;
  if (state.written == target && fs->file_stamp(target, stamp) && stamp == state.written_stamp) {
    std::swap(old, bytes);
    has_old = true;
  }
  state.written.clear();
  for (const std::string& folder : save_read_folders(engine)) {
    if (has_old) break;
    const int error = read_whole_file(*fs, folder + "/" + name, old);
    if (error == ENOENT) continue;
    if (error == ENOMEM) {
      report_error(engine, kErrorOutOfMemory, true);
      return -1;
    }
    if (error) {
      report_file_error(engine, name, error);
      return -1;
    }
    has_old = true;
    break;
  }
  SaveFileIndex index;
  if (has_old) {
    if (uint32_t error = index_save_file(old, index)) {
      report_error(engine, error, true);
      return -1;
    }
  }
  try {
    if (!build_save_file(has_old ? &old : nullptr, has_old ? &index : nullptr, state.pending, bytes)) {
      report_error(engine, kErrorOutOfMemory, true);
      return -1;
    }
  } catch (const std::bad_alloc&) {
    report_error(engine, kErrorOutOfMemory, true);
    return -1;
  }
  // The kept file would hold the old version's storage for as long as it is kept.
  state.reader.forget();
  int error = create_save_folder(engine);
  if (!error) error = fs->replace_file(target, bytes.data(), bytes.size());
  if (error) {
    report_file_error(engine, name, error);
    return -1;
  }
  if (fs->file_stamp(target, state.written_stamp)) state.written = target;
  for (auto& slot : state.pending) slot = {};
  return 0;
}

// Reads block `block` of the file from the first folder that has it. 0 or -1.
int read_block(Engine& engine, const std::string& name, int block, StoredBlock& stored) {
  FileSystem* fs = engine.platform.files;
  uint32_t error = kErrorCannotOpen;
  if (fs)
    for (const std::string& folder : save_read_folders(engine))
      if ((error = save_state(engine).reader.read(*fs, folder + "/" + name, block, stored)) != kErrorCannotOpen) break;
  if (error == kErrorCannotOpen) {
    report_error(engine, kErrorCannotOpen, true, {command(engine), argument(engine, kFile), name});
    return -1;
  }
  if (error == kErrorNoSuchBlock) {
    report_error(engine, error, true, {command(engine), argument(engine, kBlock)});
    return -1;
  }
  if (error) {
    report_error(engine, error, true);
    return -1;
  }
  return 0;
}

// Replaces the object at `path` with a new one holding the stored image: order key 1, every
// setting at its default. 0 or -1.
int load_image_block(Engine& engine, NamedNode* node, const std::string& path, const std::string& name,
                     const std::vector<uint8_t>& payload) {
  StoredImage image;
  if (uint32_t error = check_image_payload(payload, image)) return report_payload(engine, error, 0);
  // The buffer first: when it cannot be had, the old object stays. An old picture of the same
  // size gives its buffer (a saved scene loaded again over itself needs no new memory); it is
  // written below before anything can see it.
  PixelBuffer pixels;
  if (DisplayObject* old = display_object_of(node);
      old && old->pixels && !old->video && old->width == image.width && old->height == image.height)
    pixels = std::move(old->pixels);
  else
    pixels = new_pixel_buffer(image.width, image.height);
  if (!pixels) {
    report_error(engine, kErrorOutOfMemoryReading, true, {name});
    return -1;
  }
  mark_changed(node);
  destroy_subtree(engine, node);
  DisplayObject* object = create_image_object(engine, path, 1);
  if (!object) return -1;
  object->width = image.width;
  object->height = image.height;
  object->bit_depth = image.bit_depth;
  std::memcpy(pixels.get(), image.pixels, size_t(image.width) * 4 * size_t(image.height));
  object->pixels = std::move(pixels);
  object->pixels_modified = 1;
  mark_changed(object->owner);
  return 0;
}

}  // namespace

int errno_text_number(int error) {
  if (error >= 1 && error <= 34) return error;
  if (error == EDEADLK) return 36;
  return error;
}

int load_block_from_file(Engine& engine, const BlockRequest& request) {
  std::string name;
  int block = 0;
  if (save_file_name(engine, request.file, name) != 0 || block_number(engine, request.block, block) != 0) return -1;
  NamedNode* node = nullptr;
  std::string path;
  if (request.object && !(node = object_node(engine, request.object_name, path))) return -1;
  // The display root holds the windows' objects and is never replaced.
  if (node && node == engine.trees.display.get()) {
    report_error(engine, kErrorNoObject, true, {command(engine), path});
    return -1;
  }

  StoredBlock stored;
  if (read_block(engine, name, block, stored) != 0) return -1;
  std::vector<uint8_t> payload;
  switch (inflate_payload(stored.stream.data(), stored.stream.size(), stored.unpacked, payload)) {
    case 0: break;
    case 1: message_box(engine, kLoadOutOfMemory); return -1;
    default: message_box(engine, kLoadError); return -1;
  }
  stored.stream = {};
  if (node) {
    if (stored.kind != uint8_t(BlockKind::image)) {
      report_error(engine, kErrorNotImageBlock, true);
      return -1;
    }
    return load_image_block(engine, node, path, name, payload);
  }
  if (stored.kind != uint8_t(BlockKind::variable)) {
    report_error(engine, kErrorNotVariableBlock, true);
    return -1;
  }
  if (uint32_t error = load_variable_payload(engine, payload, request.variable, request.element, request.whole))
    return report_payload(engine, error, request.variable);
  return 0;
}

int save_blocks_to_file(Engine& engine, const BlockRequest& request) {
  std::string name;
  if (request.has_file && save_file_name(engine, request.file, name) != 0) return -1;
  if (request.has_block) {
    int block = 0;
    if (block_number(engine, request.block, block) != 0 || make_pending_block(engine, request, block) != 0) return -1;
  }
  if (request.has_file && write_pending_blocks(engine, name) != 0) return -1;
  return 0;
}

namespace {

BlockRequest request_from_arguments(const ArgumentSlots& a) {
  BlockRequest r;
  if (const ArgumentSlot* file = a.find(kFile)) {
    r.has_file = true;
    r.file = file->text;
  }
  r.has_block = a.has(kBlock);
  r.block = a.value_or(kBlock, 0);
  r.object = a.has(kObject) || a.has(kObjectNumber);
  if (r.object) r.object_name = object_name(a, kObject, kObjectNumber);
  if (const ArgumentSlot* v = a.find(kVariable)) {
    r.variable = v->variable;
    r.element = v->element;
    r.whole = v->is_reference != 0;
  }
  return r;
}

}  // namespace

int8_t load_block(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  return int8_t(load_block_from_file(engine, request_from_arguments(engine.arguments)));
}

int8_t save_blocks(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  return int8_t(save_blocks_to_file(engine, request_from_arguments(engine.arguments)));
}

int8_t discard_pending_blocks(Engine& engine) {
  if (decode_arguments(engine) != 0) return -1;
  for (auto& slot : save_state(engine).pending) slot = {};
  return 0;
}

void register_save_commands(Engine& engine) {
  register_command(engine, kLoadBlockCommand, load_block);
  register_command(engine, kSaveBlocksCommand, save_blocks);
  register_command(engine, kDiscardPendingBlocksCommand, discard_pending_blocks);
}

}  // namespace mv
