#pragma once
// A save file kept open between loads with its header and block table: a game loading the blocks
// of one file one after another opens and checks it once, then reads each record with one seek.
// The kept copy serves a load only while the name's stamp is the one it was read under.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace mv {

struct StoredBlock;

class SaveFileReader {
 public:
  // Reads block `block` (1 ... 1024) of the file `name`: 0, kErrorCannotOpen when the name is no
  // file, or what the header, table and record checks find (save_file.h).
  uint32_t read(FileSystem& fs, const std::string& name, int block, StoredBlock& out);
  // Lets the kept file go.
  void forget();

 private:
  FileSystem* fs_ = nullptr;
  std::string name_;
  FileStamp stamp_;
  std::unique_ptr<ReadFile> file_;
  uint64_t size_ = 0;
  std::vector<uint8_t> head_;  // header and table
};

}  // namespace mv
