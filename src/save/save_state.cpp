#include "save/save_state.h"

#include <climits>
#include <new>

#include "common/le_reader.h"
#include "host/engine.h"

namespace mv {

template <>
SaveState* new_state<SaveState>() {
  return new SaveState();
}
template <>
void delete_state<SaveState>(SaveState* state) noexcept {
  delete state;
}

SaveState& save_state(Engine& engine) { return *engine.save; }

BlockDeflater::~BlockDeflater() {
  if (ready_) deflateEnd(&stream_);
}

bool BlockDeflater::compress(BlockKind kind, const uint8_t* payload, size_t size, std::vector<uint8_t>& out,
                             bool& too_large) {
  out.clear();
  too_large = false;
  const uLong bound = compressBound(uLong(size));
  if (size > UINT32_MAX || bound > UINT32_MAX) {
    too_large = true;
    return false;
  }
  if (!ready_) {
    if (deflateInit(&stream_, 1) != Z_OK) return false;
    ready_ = true;
  } else if (deflateReset(&stream_) != Z_OK) {
    return false;
  }
  try {
    // Room for any payload, incompressible ones included; the scratch buffer is kept between
    // blocks and the block gets exactly its bytes.
    if (scratch_.size() < size_t(bound)) scratch_.resize(size_t(bound));
  } catch (const std::bad_alloc&) {
    return false;
  }
  stream_.next_in = const_cast<uint8_t*>(payload);
  stream_.avail_in = uInt(size);
  stream_.next_out = scratch_.data();
  stream_.avail_out = uInt(bound);
  const bool done = deflate(&stream_, Z_FINISH) == Z_STREAM_END;
  const size_t stored = size_t(stream_.total_out);
  try {
    if (done) {
      out.reserve(kBlockHeader + stored);
      out.assign(kBlockHeader, 0);
      out.insert(out.end(), scratch_.begin(), scratch_.begin() + ptrdiff_t(stored));
    }
  } catch (const std::bad_alloc&) {
    out = {};
    return false;
  }
  // A scratch buffer for pictures larger than a screen is not kept.
  if (scratch_.size() > kKeptScratch) scratch_ = {};
  if (!done) return false;
  out[0] = uint8_t(kind);
  out[1] = 1;
  store_u32(out.data() + 4, uint32_t(stored));
  store_u32(out.data() + 8, uint32_t(size));
  return true;
}

int inflate_payload(const uint8_t* stream, size_t stored, size_t unpacked, std::vector<uint8_t>& out) {
  try {
    out.resize(unpacked);
  } catch (const std::bad_alloc&) {
    out.clear();
    return 1;
  }
  uLongf length = uLongf(unpacked);
  // A stream that gives fewer bytes than its header promises is as damaged as one that fails.
  int r = uncompress(out.data(), &length, stream, uLong(stored));
  if (r == Z_MEM_ERROR) return 1;
  if (r != Z_OK || length != unpacked) return 2;
  return 0;
}

}  // namespace mv
