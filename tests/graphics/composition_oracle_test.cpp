// Random sequences of set_display_object and delete_display_object on a random tree: after
// every batch the screen composed from the change marks must equal a recomposition of
// everything from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display_fixture.h"

namespace mv::test {
namespace {

// The random command stream loads only these pictures. s1.png carries varying alpha (x * 12 in the
// top byte, 0 at x = 0 and 228 at x = 19), so blending paths get exercised. m.png serves as the
// mask source.
class CompositionOracle : public DisplayFixture {
 protected:
  void SetUp() override {
    add_solid_png("bg.png", 64, 48, 0xFF203040);
    add_png("s1.png", 20, 14, [](int x, int y) { return uint32_t(x * 12) << 24 | uint32_t(x * 9) << 16 | uint32_t(y * 17); });
    add_png("s2.png", 12, 12, [](int x, int y) { return 0xFF000000u | uint32_t(x * 20) << 8 | uint32_t(y * 20) << 16; });
    add_png("m.png", 12, 12, [](int x, int y) { return 0xFF000000u | uint32_t((x + y) * 10); });
  }

  // Every container's whole area redrawn from its children, bottom-up through the recursion.
  void mark_everything(NamedNode* n) {
    // Walks one sibling chain. For each group that has a display object it frees every dirty slot
    // and stores the object's full inclusive rectangle as the only slot. It then recurses into the
    // group's children, so the next compose redraws every container from scratch. Leaves are left
    // unmarked.
    for (NamedNode* c = n; c; c = c->next_sibling) {
      DisplayObject* o = display_object_of(c);
      if (c->is_group() && o) {
        o->dirty.used.fill(0);
        o->dirty.used[0] = 1;
        o->dirty.count = 1;
        o->dirty.slots[0] = {0, 0, o->width - 1, o->height - 1};
        mark_everything(c->first_child);
      }
    }
  }

  // Reseeded at the start of each seed's run, so each sequence is reproducible.
  std::mt19937 rng;
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // groups[0] is the empty path, standing for W0 itself. It is never deleted: the erase below
  // starts at begin() + 1.
  std::vector<std::string> groups{""};  // paths relative to W0, ending in '/'
  std::vector<std::string> leaves;
  int next_name = 0;

  void random_command() {
    // About one command in ten creates, one in ten deletes, and the rest change properties.
    // Creation is forced while fewer than three paths are tracked, root included.
    int what = pick(0, 9);
    if (what == 0 || leaves.size() + groups.size() < 3) {
      std::string parent = groups[size_t(pick(0, int(groups.size()) - 1))];
      // One creation in four makes a group, and only while the parent path is shorter than 12
      // characters, which bounds the nesting depth.
      if (pick(0, 3) == 0 && parent.size() < 12) {
        std::string path = parent + "g" + std::to_string(next_name++) + "/";
        set({text(0, path), num(8, pick(0, 4)), num(6, pick(4, 70)), num(7, pick(4, 50)), num(4, pick(-10, 50)),
             num(5, pick(-10, 40))});
        groups.push_back(path);
      } else {
        static const char* files[] = {"bg.png", "s1.png", "s2.png"};
        std::string path = parent + "i" + std::to_string(next_name++);
        set({text(0, path), num(8, pick(0, 4)), text(9, files[pick(0, 2)]), num(4, pick(-15, 60)),
             num(5, pick(-15, 45))});
        leaves.push_back(path);
      }
      return;
    }
    if (what == 1) {
      // A group is deleted one time in four, when any group besides the root exists. An empty leaf
      // list makes the command a no-op.
      bool group = pick(0, 3) == 0 && groups.size() > 1;
      std::string path = group ? groups[size_t(pick(1, int(groups.size()) - 1))]
                               : leaves.empty() ? std::string() : leaves[size_t(pick(0, int(leaves.size()) - 1))];
      if (path.empty()) return;
      run(kDelete, {text(0, path)});
      // A match is any tracked path that starts with the deleted path. Deleting group "g3/"
      // therefore also drops "g3/i7" from tracking.
      auto gone = [&](const std::string& p) { return p.compare(0, path.size(), path) == 0 && !path.empty(); };
      leaves.erase(std::remove_if(leaves.begin(), leaves.end(), gone), leaves.end());
      groups.erase(std::remove_if(groups.begin() + 1, groups.end(), gone), groups.end());
      return;
    }
    // Any other command changes one to three properties of one existing object.
    bool group = pick(0, 2) == 0 && groups.size() > 1;
    std::string path = group ? groups[size_t(pick(1, int(groups.size()) - 1))]
                             : leaves.empty() ? std::string() : leaves[size_t(pick(0, int(leaves.size()) - 1))];
    if (path.empty()) return;
    std::vector<Arg> args{text(0, path)};
    int n = pick(1, 3);
    for (int i = 0; i < n; ++i) {
      switch (pick(0, 8)) {
        // The third argument randomly picks operator 0 or 1 for the position change.
        case 0: args.push_back(num(4, pick(-20, 20), uint8_t(pick(0, 1)))); break;
        case 1: args.push_back(num(5, pick(-20, 20), uint8_t(pick(0, 1)))); break;
        // One time in four the value is exactly 256.
        case 2: args.push_back(num(3, pick(0, 3) == 0 ? 256 : pick(0, 256))); break;
        case 3: args.push_back(num(2, pick(0, 3) == 0 ? 0 : 1)); break;
        case 4: args.push_back(num(17, pick(0, 2) == 0 ? 0 : pick(0, 18))); break;
        case 5: args.push_back(num(8, pick(0, 5))); break;
        case 6:
          // Only leaves 12 pixels wide (those loaded from s2.png) get the mask arguments, matching
          // the 12 x 12 size of :W0/mask.
          if (!group && object("W0/" + path)->width == 12) {
            args.push_back(text(14, ":W0/mask"));
            args.push_back(num(13, pick(0, 256)));
            args.push_back(num(16, pick(0, 1) ? 256 : pick(0, 128)));
          }
          break;
        case 7:
          // Width and height changes go only to groups.
          if (group) {
            args.push_back(num(6, pick(4, 70)));
            args.push_back(num(7, pick(4, 50)));
          }
          break;
        default: args.push_back(num(13, pick(0, 256))); break;
      }
    }
    set(args);
  }
};

TEST_F(CompositionOracle, IncrementalScreenEqualsAFullRecomposition) {
  const size_t bytes = size_t(kWidth) * kHeight * 4;
  // For each of 24 seeds: rebuild the start-up tree, add the mask source, then run 40 batches of
  // one to four commands. After each batch the incremental frame is checked against a full
  // recomposition.
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    rng.seed(seed);
    // Deleting ":W0/" drops the screen object. The tree is then recreated so every seed starts
    // from the same state.
    run(kDelete, {text(0, ":W0/")});
    ASSERT_EQ(create_startup_display_tree(engine, kWidth, kHeight), 0);
    set({text(0, ":W0/mask"), num(8, 0), text(9, "m.png"), num(2, 0)});
    groups = {""};
    leaves.clear();
    // Composes the fresh tree and clears its marks, so the first batch's frame draws only what
    // that batch changed.
    frame();
    for (int batch = 0; batch < 40; ++batch) {
      int n = pick(1, 4);
      for (int i = 0; i < n; ++i) random_command();
      ASSERT_FALSE(any_error()) << "seed " << seed << " batch " << batch;
      frame();
      // Copied out before the full pass, since the full pass recomposes into the same screen
      // buffer.
      std::vector<uint8_t> incremental(screen().pixels.get(), screen().pixels.get() + bytes);
      mark_everything(engine.trees.display->first_child);
      ASSERT_EQ(compose_object(engine, screen(), 0), 0);
      // Clears the marks the full pass set, so the next batch's frame starts clean, as frame()
      // would leave it.
      reset_change_state(engine.trees.display->first_child);
      // Compares every byte, alpha included.
      ASSERT_EQ(std::memcmp(incremental.data(), screen().pixels.get(), bytes), 0)
          << "seed " << seed << " batch " << batch;
    }
  }
}

}  // namespace
}  // namespace mv::test
