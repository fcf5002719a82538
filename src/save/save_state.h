#pragma once
// The save subsystem's state: the pending blocks a save command gathers before it writes them
// into a file, and the one deflate stream every block is compressed with.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "save/save_file_reader.h"

namespace mv {

class Engine;

inline constexpr int kBlockCount = 1024;

// Block content: kind, 1, 0 (2 bytes), stored size S, unpacked size U, then S bytes of zlib
// stream (level 1) of the payload.
inline constexpr size_t kBlockHeader = 12;
enum class BlockKind : uint8_t { variable = 0, image = 1 };

// One deflate stream, set up once and reset per block: the bytes are those of a one-call
// level-1 compression without its set-up cost (about a millisecond a call).
class BlockDeflater {
 public:
  BlockDeflater() = default;
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Compresses a payload into block content (header and stream). false on any zlib failure or a
  // payload too large for the 32-bit size fields (`too_large` set then); `out` is then empty.
  bool compress(BlockKind kind, const uint8_t* payload, size_t size, std::vector<uint8_t>& out, bool& too_large);

 private:
  static constexpr size_t kKeptScratch = size_t(16) << 20;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<uint8_t> scratch_;
};

struct SaveState {
  // Slot k - 1 holds pending block k; an empty buffer is an empty slot.
  std::array<std::vector<uint8_t>, kBlockCount> pending;
  BlockDeflater deflater;
  // The file the last load read, kept open for the next.
  SaveFileReader reader;
  // The old and the new bytes of the file the last save wrote, kept for the next save; the new
  // ones stand for the file `written` while its stamp is `written_stamp`.
  static constexpr size_t kKeptFileBuffer = size_t(32) << 20;
  std::vector<uint8_t> old_file, new_file;
  std::string written;
  FileStamp written_stamp;
};

SaveState& save_state(Engine& engine);

// Inflates a zlib stream that must give exactly `unpacked` bytes. 0 success, 1 out of memory,
// 2 a damaged stream or another length.
int inflate_payload(const uint8_t* stream, size_t stored, size_t unpacked, std::vector<uint8_t>& out);

}  // namespace mv
