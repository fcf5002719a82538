#pragma once
// The save commands: 36 load_block reads one block of a save file into a variable or a display
// object; 61 save_blocks makes a pending block and/or writes the pending blocks into a save
// file; 62 discard_pending_blocks frees every pending block.
#include <cstdint>
#include <string>

namespace mv {

class Engine;

inline constexpr int kLoadBlockCommand = 36;
inline constexpr int kSaveBlocksCommand = 61;
inline constexpr int kDiscardPendingBlocksCommand = 62;

void register_save_commands(Engine& engine);

// What a load or a save names: the file (argument 0), the block (1), and a display object
// (arguments 3 and 4) or else a variable reference (2: the variable, its element and whether
// it names the whole variable).
struct BlockRequest {
  bool has_file = false;
  std::string file;
  bool has_block = false;
  int64_t block = 0;
  bool object = false;
  std::string object_name;
  int variable = 0;
  int64_t element = 0;
  bool whole = false;
};

// The work of the commands after decoding: 0, or -1 (reported, or a message box shown).
int load_block_from_file(Engine& engine, const BlockRequest& request);
int save_blocks_to_file(Engine& engine, const BlockRequest& request);

int8_t load_block(Engine& engine);
int8_t save_blocks(Engine& engine);
int8_t discard_pending_blocks(Engine& engine);

// The error number a C library error is shown under: the error texts are numbered as on the
// system the games were made for, which shares 1 ... 34 with POSIX and puts EDEADLK at 36.
// Numbers without a text there come back as they are.
int errno_text_number(int error);

}  // namespace mv
