// The error text file (mvbin\mve.mbn): error numbers and their texts in file order.
#include <new>

#include "common/le_reader.h"
#include "host/engine_records.h"
#include "script/compiled_file.h"
#include "script/compiled_set.h"

namespace mv {
namespace {

constexpr size_t kMinEntry = 5;  // number and an empty text

}  // namespace

int load_error_texts(Engine& engine) {
  ScriptSet& set = script_set(engine);
  set.error_numbers.clear();
  set.error_texts.clear();
  std::vector<uint8_t> bytes;
  if (read_compiled_file(engine, kErrorTextFile, bytes) != 0) return -1;
  LeReader r(bytes.data(), bytes.size());
  r.skip(8);
  int32_t count = r.i32();
  r.skip(4);
  if (!r.ok() || count < 0 || size_t(count) > r.remaining() / kMinEntry) return report_damaged(engine, kErrorTextFile);

  std::vector<uint32_t> numbers;
  std::vector<std::string> texts;
  try {
    // Every entry is checked; the table keeps the first 256, the ones a lookup could ever see.
    for (int32_t i = 0; i < count; ++i) {
      uint32_t number = r.u32();
      std::string_view text = r.cstring();
      if (!r.ok()) return report_damaged(engine, kErrorTextFile);
      if (numbers.size() < kMaxErrorTexts) {
        numbers.push_back(number);
        texts.emplace_back(text);
      }
    }
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(engine);
  }
  set.error_numbers = std::move(numbers);
  set.error_texts = std::move(texts);
  return 0;
}

}  // namespace mv
