#pragma once
// A fresh engine with the standard command table, the display commands registered and the
// start-up display tree, plus helpers that run display commands as compiled instructions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "command_table.h"
#include "graphics/composer.h"
#include "graphics/display_tree.h"
#include "graphics/image_decoding.h"
#include "graphics/screenshot.h"
#include "host/command_registry.h"
#include "script/compiled_set.h"
#include "script/script_fixture.h"

namespace mv::test {

inline constexpr uint8_t kSet = 0, kEffect = 1, kDelete = 2, kQuery = 3;

// One argument record of a test instruction.
struct Arg {
  uint8_t id;
  Bytes expression;
  uint8_t type = 1;
  uint8_t op = 0;
};
inline Arg text(uint8_t id, const std::string& s) { return {id, ExpressionBuilder().text(s).bytes()}; }
inline Arg num(uint8_t id, int64_t v, uint8_t op = 0) { return {id, ExpressionBuilder().integer(v).bytes(), 1, op}; }
inline Arg var(uint8_t id, uint16_t variable) { return {id, ExpressionBuilder().variable(variable).bytes()}; }

// The command table a compiled set written by the assembler carries.
inline void install_standard_commands(Engine& engine) {
  mbn::CommandTableDesc desc = asmtool::standard_command_table();
  engine.scripts->commands.clear();
  for (const mbn::CommandDesc& d : desc.commands) {
    CommandInfo c;
    c.name = d.name;
    for (const mbn::ArgumentDesc& a : d.arguments) {
      c.argument_names.push_back(a.name);
      c.evaluation_classes.push_back(a.evaluation_class);
      c.range_classes.push_back(a.range_class);
    }
    engine.scripts->commands.push_back(std::move(c));
  }
}

class DisplayFixture : public ScriptFixture {
 protected:
  static constexpr int kWidth = 64, kHeight = 48;
  static constexpr uint8_t kYield = 90;

  DisplayFixture() {
    engine.scripts->config.width = kWidth;
    engine.scripts->config.height = kHeight;
    install_standard_commands(engine);
    register_all_commands(engine);
    register_command(engine, kYield, [](Engine&) -> int8_t { return -1; });
    EXPECT_EQ(create_startup_display_tree(engine, kWidth, kHeight), 0);
  }

  // Runs one instruction; the stop flag an earlier failure set is cleared first.
  void run(uint8_t opcode, const std::vector<Arg>& args) {
    engine.stop = false;
    CodeBuilder b;
    std::vector<mbn::ArgumentRecord> records;
    for (const Arg& a : args) records.push_back(b.argument(a.id, a.expression, a.type, a.op));
    b.instruction(opcode, 1, records);
    b.instruction(kYield, 2, {});
    engine.trees.script = make_tree_root(EqualKeyOrder::before);
    install(0, b);
    add_context(engine.trees.script.get(), "t", 1);
    ++engine.interpreter.frame_number;
    run_script_tree(engine, engine.trees.script.get());
  }
  void set(const std::vector<Arg>& args) { run(kSet, args); }

  NamedNode* node(const std::string& path) { return find_node(engine, engine.trees.display.get(), path, 2); }
  DisplayObject* object(const std::string& path) { return display_object_of(node(path)); }
  DisplayObject& screen() { return *engine.display->screens[0]; }

  // Composes window 0 and clears the change marks, as one frame does.
  void frame() {
    ASSERT_EQ(compose_object(engine, screen(), 0), 0);
    reset_change_state(engine.trees.display->first_child);
  }

  // Puts a PNG of width x height into the game folder; pixel(x, y) gives 0xAARRGGBB.
  void add_png(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    DisplayObject o;
    ASSERT_TRUE(allocate_pixels(o, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = pixel(x, y);
        uint8_t* p = o.pixel_at(x, y);
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
      }
    // Pictures without any transparency are written as RGB, so they load as opaque.
    bool alpha = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) alpha |= o.pixel_at(x, y)[3] != 255;
    std::vector<uint8_t> png;
    ASSERT_TRUE(encode_png(o, alpha, png));
    fs.add_file(name, png);
  }
  void add_solid_png(const std::string& name, int w, int h, uint32_t argb) {
    add_png(name, w, h, [argb](int, int) { return argb; });
  }

  // The screen pixel (x, y) as 0xAARRGGBB.
  uint32_t screen_pixel(int x, int y) {
    const uint8_t* p = screen().pixel_at(x, y);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t rgb_at(int x, int y) { return screen_pixel(x, y) & 0xFFFFFF; }
};

}  // namespace mv::test
