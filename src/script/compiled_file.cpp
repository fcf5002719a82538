#include "script/compiled_file.h"

#include "host/engine_records.h"
#include "resource/file_access.h"
#include "script/errors.h"

namespace mv {

int read_compiled_file(Engine& engine, std::string_view name, std::vector<uint8_t>& bytes) {
  FileImage image;
  // Every compiled file is needed: a missing one is reported (104060) rather than ending
  // start-up without a word.
  if (load_file_image(engine, image, name, true, true) != 0) return -1;
  bytes = std::move(image.data);
  return 0;
}

int report_damaged(Engine& engine, std::string_view name) {
  report_error_unlocated(engine, kErrorDamagedFile, true, {name});
  return -1;
}

int report_out_of_memory(Engine& engine) {
  report_error_unlocated(engine, kErrorOutOfMemory, true);
  return -1;
}

}  // namespace mv
