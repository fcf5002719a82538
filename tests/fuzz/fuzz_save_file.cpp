// Feeds arbitrary bytes as a save file: every block it lists is loaded into whole variables and
// single elements of each type and into a display object; then a block is saved into the file.
// Nothing may crash, and after a successful save every block that loaded before loads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "graphics/display_tree.h"
#include "host/engine.h"
#include "save/save_commands.h"
#include "save/save_state.h"
#include "script/errors.h"
#include "script/variables.h"

namespace {

struct Target {
  bool object;
  int variable;
  int64_t element;
  bool whole;
};

const Target kTargets[] = {
    {false, 1000, 0, false}, {false, 1000, 0, true}, {false, 1001, 0, false}, {false, 1001, 0, true},
    {false, 1002, 0, false}, {false, 1002, 0, true}, {false, 1003, 1, false}, {false, 1003, 0, true},
    {false, 1004, 3, false}, {false, 1004, 0, true}, {false, 1005, 7, false}, {false, 1005, 0, true},
    {true, 0, 0, false},
};

struct Setup {
  mv::VirtualClock clock;
  mv::HeadlessDialogs dialogs{false};
  mv::MemoryFileSystem fs;
  std::unique_ptr<mv::Engine> engine;

  Setup() {
    engine = std::make_unique<mv::Engine>(mv::PlatformServices{&clock, &dialogs, &fs});
    engine->variables.resize(1006);
    if (mv::create_startup_display_tree(*engine, 64, 64) != 0) std::abort();
  }

  // Every target back to its first state.
  void reset_targets() {
    mv::Engine& e = *engine;
    const int64_t three[] = {3}, two_by_two[] = {2, 2}, three_by_five[] = {3, 5};
    mv::InitialValue zero, text;
    text.text = "start";
    mv::declare_variable(e, 1000, mv::VariableType::integer, 0, nullptr, zero);
    mv::declare_variable(e, 1001, mv::VariableType::real, 0, nullptr, zero);
    mv::declare_variable(e, 1002, mv::VariableType::text, 0, nullptr, text);
    mv::declare_variable(e, 1003, mv::VariableType::integer, 1, three, zero);
    mv::declare_variable(e, 1004, mv::VariableType::real, 2, two_by_two, zero);
    mv::declare_variable(e, 1005, mv::VariableType::text, 2, three_by_five, text);
    mv::NamedNode* root = e.trees.display.get();
    mv::destroy_subtree(e, mv::find_node(e, root, "W0/pic", 0));
    mv::DisplayObject* pic = mv::create_image_object(e, "W0/pic", 2);
    if (!pic || !mv::allocate_pixels(*pic, 2, 2)) std::abort();
    std::memset(pic->pixels.get(), 7, 16);
    e.stop = false;
  }

  // What a target holds now.
  std::string state(const Target& t) {
    mv::Engine& e = *engine;
    std::string out;
    if (t.object) {
      const mv::DisplayObject* o = mv::display_object_of(mv::find_node(e, e.trees.display.get(), "W0/pic", 0));
      if (!o) return "gone";
      out = std::to_string(o->width) + "x" + std::to_string(o->height) + ":";
      out.append(reinterpret_cast<const char*>(o->pixels.get()), size_t(o->width) * 4 * size_t(o->height));
      return out;
    }
    const mv::VariableRecord& v = e.variables[size_t(t.variable)];
    for (int64_t i = 0; i < v.element_count; ++i) {
      switch (v.type) {
        case mv::VariableType::integer: out += std::to_string(v.integers[size_t(i)]); break;
        case mv::VariableType::real: out += std::to_string(v.reals[size_t(i)]); break;
        default: out += v.texts[size_t(i)]; break;
      }
      out += '|';
    }
    return out;
  }

  // Loads a block into a target from its first state; the state after it, or empty on failure.
  std::string load(int block, const Target& t) {
    reset_targets();
    mv::BlockRequest r;
    r.has_file = true;
    r.file = "f";
    r.has_block = true;
    r.block = block;
    r.object = t.object;
    r.object_name = "pic";
    r.variable = t.variable;
    r.element = t.element;
    r.whole = t.whole;
    engine->interpreter.opcode = 36;
    return mv::load_block_from_file(*engine, r) == 0 ? state(t) : std::string();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  mv::Engine& engine = *setup.engine;
  setup.fs.add_file("save/f.sd", std::vector<uint8_t>(data, data + size));

  // The blocks the table lists (a few at most, to keep each input quick), and 1.
  std::vector<int> blocks{1};
  for (int k = 2; k <= mv::kBlockCount && blocks.size() < 8 && size >= 16 + 4 * size_t(k); ++k)
    if (mv::load_u32(data + 16 + 4 * size_t(k - 1))) blocks.push_back(k);
  struct Loaded {
    int block;
    const Target* target;
    std::string state;
  };
  std::vector<Loaded> loaded;
  for (int block : blocks)
    for (const Target& t : kTargets) {
      std::string s = setup.load(block, t);
      if (!s.empty()) loaded.push_back({block, &t, s});
    }

  // Save one block (numbered by the input) into the file.
  setup.reset_targets();
  const int saved = 1 + int((size ? data[size - 1] : 0) % 4);
  mv::BlockRequest save;
  save.has_file = true;
  save.file = "F.SD";
  save.has_block = true;
  save.block = saved;
  save.variable = 1005;
  save.whole = true;
  engine.interpreter.opcode = 61;
  const bool written = mv::save_blocks_to_file(engine, save) == 0;
  for (auto& slot : engine.save->pending) slot = {};
  if (!written) return 0;
  if (setup.load(saved, kTargets[11]).empty()) std::abort();
  for (const Loaded& l : loaded)
    if (l.block != saved && setup.load(l.block, *l.target) != l.state) std::abort();
  return 0;
}
