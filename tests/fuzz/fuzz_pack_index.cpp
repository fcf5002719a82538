// Feeds arbitrary bytes to the engine as a pack archive in the game folder: the index is read,
// every name it holds is looked up and every entry read (checksum, repair, inflation).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/engine.h"
#include "resource/pack_archive.h"
#include "resource/pack_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  VirtualClock clock;
  HeadlessDialogs dialogs(false);
  MemoryFileSystem fs;
  fs.add_file("x.mpf", std::vector<uint8_t>(data, data + size));
  Engine engine({&clock, &dialogs, &fs});
  if (build_pack_index(engine) != 0) return 0;

  pack::Header header;
  std::vector<pack::Record> records;
  if (!pack::read_header(data, size, header) || pack::kHeaderSize + uint64_t(header.index_size) > size) return 0;
  pack::parse_index(data + pack::kHeaderSize, header.index_size, header.entry_count, records);
  for (const pack::Record& r : records) {
    FileImage image;
    if (find_in_packs(engine, image, r.name) != 2) continue;
    if (read_pack_entry(engine, image, r.name) == 0 && size_t(image.size) != image.data.size()) __builtin_trap();
  }
  return 0;
}
