// Feeds arbitrary texts to the context snapshot reader. A text it accepts must write back to a
// text that it accepts again and that writes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/engine.h"
#include "mbnwriter/mbn_writer.h"
#include "script/compiled_set.h"
#include "script/thread_commands.h"

namespace {

struct Setup {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs{false};
  mv::MemoryFileSystem fs;
  std::unique_ptr<mv::Engine> engine;

  Setup() {
    using namespace mv::mbn;
    ScriptSetDesc d;
    d.scripts = {{0, "main.txt"}, {1, "SUB.txt"}};
    CodeBuilder code;
    for (uint32_t line = 1; line <= 8; ++line) code.instruction(1, line, {});
    d.images[0] = {code.code(), code.expressions()};
    CodeBuilder sub;
    sub.instruction(1, 1, {});
    d.images[1] = {sub.code(), sub.expressions()};
    for (const auto& [name, bytes] : write_script_set(d)) fs.add_file(name, bytes);
    engine = std::make_unique<mv::Engine>(mv::PlatformServices{&clock, &dialogs, &fs});
    if (mv::load_script_header(*engine) != 0 || mv::load_script_list(*engine) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The setup is built on the first call and reused for every later input.
  static Setup setup;
  mv::Engine& engine = *setup.engine;
  std::string text(reinterpret_cast<const char*>(data), size);
  mv::ScriptContext ctx;
  // Text the reader refuses is simply skipped.
  if (mv::restore_context_snapshot(engine, ctx, text) != 0) return 0;
  std::string written = mv::write_context_snapshot(engine, ctx);
  mv::ScriptContext again;
  // Text that the reader accepted must write out to something it accepts again, and writing that
  // out once more must give the same text.
  if (mv::restore_context_snapshot(engine, again, written) != 0) std::abort();
  if (mv::write_context_snapshot(engine, again) != written) std::abort();
  return 0;
}
