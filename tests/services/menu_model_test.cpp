// Building menus from menu objects: what is left out, greyed, marked or made a separator, and
// the table's limit of 127 menus.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/menu_model.h"

namespace mv {
namespace {

// Appends a child with a menu payload (children keep their insertion order here).
NamedNode* add(NamedNode* parent, const std::string& caption, int64_t id, int16_t present = 1, int16_t enabled = 1,
               int16_t marked = 0) {
  auto node = std::make_unique<NamedNode>();
  auto m = std::make_unique<MenuObject>();
  m->caption = caption;
  m->command_id = id;
  m->present = present;
  m->enabled = enabled;
  m->marked = marked;
  node->set_payload(std::move(m));
  node->set_name(caption.empty() ? "sep" + std::to_string(id) : caption);
  NamedNode* raw = node.get();
  insert_child(parent, node.release(), parent->child_count + 1);
  return raw;
}

TEST(MenuModel, ItemsCarryStateAndSubmenusFollowTheTop) {
  NamedNode root;
  NamedNode* file = add(&root, "File", 0);
  add(file, "Open", 0x10005);
  add(file, "", 9);
  add(file, "Grey", 6, 1, 0);
  add(file, "Ticked", 7, 1, 1, 1);
  add(file, "Hidden", 8, 0);
  NamedNode* recent = add(file, "Recent", 0);
  add(recent, "One", 11);
  add(&root, "Help", 20);

  MenuModel model;
  ASSERT_TRUE(build_menu_model(root, 0, model));
  ASSERT_EQ(model.menus.size(), 3u);  // bar, File, Recent
  const auto& bar = model.menus[0].items;
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].submenu, 1);
  EXPECT_EQ(bar[1].submenu, -1);
  const auto& items = model.menus[1].items;
  ASSERT_EQ(items.size(), 5u);  // the hidden item is left out
  EXPECT_EQ(items[0].id, 0x10005u);
  EXPECT_TRUE(items[1].separator);
  EXPECT_FALSE(items[1].enabled);  // separators are never chosen
  EXPECT_FALSE(items[2].enabled);
  EXPECT_TRUE(items[3].marked);
  EXPECT_EQ(items[4].caption, "Recent");
  EXPECT_EQ(items[4].submenu, 2);
  EXPECT_EQ(model.menus[2].items[0].id, 11u);
}

// A chain of `depth` nested submenus below the root.
void nest(NamedNode* root, int depth) {
  NamedNode* at = root;
  for (int i = 0; i < depth; ++i) {
    at = add(at, "Level" + std::to_string(i), i);
  }
  add(at, "Leaf", 999);
}

TEST(MenuModel, AtMost127MenusPerTable) {
  const struct {
    int first_number, depth;
    bool builds;
  } cases[] = {
      {0, 126, true}, {0, 127, false},  // the bar: its top menu is number 0
      {1, 125, true}, {1, 126, false},  // popup and tray menus sit below a holder menu
  };
  for (const auto& c : cases) {
    NamedNode root;
    nest(&root, c.depth);
    MenuModel model;
    EXPECT_EQ(build_menu_model(root, c.first_number, model), c.builds) << c.first_number << " " << c.depth;
    EXPECT_EQ(model.empty(), !c.builds);
  }
}

}  // namespace
}  // namespace mv
