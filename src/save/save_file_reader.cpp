#include "save/save_file_reader.h"

#include "common/le_reader.h"
#include "save/save_file.h"

namespace mv {

uint32_t SaveFileReader::read(FileSystem& fs, const std::string& name, int block, StoredBlock& out) {
  FileStamp stamp;
  const bool stamped = fs.file_stamp(name, stamp);
  std::unique_ptr<ReadFile> opened;
  ReadFile* file = file_.get();
  if (!file || !stamped || fs_ != &fs || name_ != name || !(stamp_ == stamp)) {
    forget();
    opened = fs.open_read(name);
    if (!opened) return kErrorCannotOpen;
    const int64_t size = opened->size();
    head_.resize(kFirstRecordOffset);
    const size_t got = size > 0 && opened->seek(0) ? opened->read(head_.data(), head_.size()) : 0;
    if (uint32_t error = check_save_head(head_.data(), got, size)) return error;
    size_ = uint64_t(size);
    file = opened.get();
    // Kept only when the name shows the same version before the opening and after the reading:
    // a file replaced in between is read this once and not kept.
    FileStamp after;
    if (stamped && stamp.size == size_ && fs.file_stamp(name, after) && after == stamp) {
      fs_ = &fs;
      name_ = name;
      stamp_ = stamp;
      file_ = std::move(opened);
    }
  }
  const uint64_t offset = load_u32(head_.data() + kSaveTableOffset + 4 * size_t(block - 1));
  return read_save_record(*file, size_, offset, block, out);
}

void SaveFileReader::forget() {
  file_.reset();
  fs_ = nullptr;
  name_.clear();
}

}  // namespace mv
