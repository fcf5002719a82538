#pragma once
// A game assembled from mvasm source and run headless in this process over a memory folder
// that outlives it, so that one run's save files are the next run's. Global variables are
// numbered from 1000 in order of declaration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assembler.h"
#include "host/engine.h"
#include "host/frame_loop.h"
#include "host/headless_runner.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "script/errors.h"
#include "script/variables.h"
#include "support/reports.h"

namespace mv::test {

class SaveGame {
 public:
  // `source` is the whole script; `project` adds project directives (a command table...). The
  // assembled files are written into the folder unless `install` is clear (a folder prepared
  // before).
  SaveGame(FileSystem& files, const std::string& source, const std::string& project = "", bool install = true)
      : engine(PlatformServices{&clock, &dialogs, &files}) {
    asmtool::AssembleResult a = asmtool::assemble(
        "p.mvp", {{"p.mvp", "title \"t\"\nsize 320 240\n" + project + "script \"s.mvs\"\n"}, {"s.mvs", source}});
    EXPECT_TRUE(a.ok) << a.error;
    for (const auto& [name, bytes] : a.files) {
      if (!install) break;
      // The memory folder takes them even when it plays a read-only game folder.
      if (auto* memory = dynamic_cast<MemoryFileSystem*>(&files)) {
        memory->add_file(name, bytes);
        continue;
      }
      const size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) {
        EXPECT_EQ(files.create_directory(name.substr(0, slash), false), 0);
      }
      EXPECT_TRUE(files.write_file(name, bytes.data(), bytes.size())) << name;
    }
    started = a.ok && start_engine(engine) == 0;
  }

  // Runs frames until the game ends or stops (at most `limit`).
  SaveGame& run(int limit = 100) {
    for (int i = 0; i < limit && started && !engine.stop && !engine.end_requested; ++i) run_frame(engine);
    return *this;
  }

  int64_t integer(int number, int64_t element = 0) { return read_integer_element(engine, number, element); }
  double real(int number, int64_t element = 0) { return read_real_element(engine, number, element); }
  std::string text(int number, int64_t element = 0) {
    const std::string* t = read_text_element(engine, number, element);
    return t ? *t : std::string("<none>");
  }
  const std::vector<uint32_t>& errors() const { return engine.error_report->numbers; }
  bool reported(uint32_t number) const { return test::reported(engine, number); }

  VirtualClock clock{1000};
  HeadlessDialogs dialogs{false};
  Engine engine;
  bool started = false;
};

// The bytes of a file in the memory folder (empty when it is not there).
inline std::vector<uint8_t> file_bytes(const MemoryFileSystem& files, const std::string& name) {
  const std::vector<uint8_t>* b = files.find(name);
  return b ? *b : std::vector<uint8_t>();
}

}  // namespace mv::test
