#include <gtest/gtest.h>

#include <vector>

#include "script/named_tree.h"
#include "script_fixture.h"

namespace mv::test {
namespace {

class NamedTreeTest : public ScriptFixture {
 protected:
  std::vector<std::string> child_names(const NamedNode* parent) {
    std::vector<std::string> names;
    for (const NamedNode* c = parent->first_child; c; c = c->next_sibling) names.push_back(c->name);
    // The backward links and the count must agree with the forward list.
    std::vector<std::string> back;
    for (const NamedNode* c = parent->last_child; c; c = c->prev_sibling) back.insert(back.begin(), c->name);
    EXPECT_EQ(names, back);
    EXPECT_EQ(parent->child_count, int32_t(names.size()));
    return names;
  }
  NamedNode* add(NamedNode* parent, const std::string& name, int64_t key, NodeKind kind = NodeKind::leaf) {
    auto node = std::make_unique<NamedNode>();
    node->set_name(name);
    node->kind = kind;
    NamedNode* raw = node.release();
    insert_child(parent, raw, key);
    return raw;
  }
};

struct PathCase {
  const char* name;
  const char* base;
  const char* expected;
  int result;
};

TEST_F(NamedTreeTest, NormalizesPaths) {
  const PathCase cases[] = {
      {"a/b/", "W0", "W0/a/b", 1},
      {":x", "W0", "x", 0},
      {":/x", "W0/a", "x", 0},
      {"../c", "W0/a", "W0/c", 0},
      {"a/../b", "", "b", 0},
      {"plain", "W0", "W0/plain", 0},
      {"plain", "", "plain", 0},
      {"", "W0", "W0", 1},
      {"", "", "", 0},
      {"./a", "W0", "W0/a", 0},
      {"/a", "W0", "W0/a", 0},
      {"a/..", "W0", "W0/a/..", 0},           // dots at the very end are a name
      {"../../../x", "a", "x", 0},            // nothing left to remove
      {"a/./b/../c/", "", "a/c", 1},
      {":", "W0", "", 0},
      {"a//b", "", "a//b", 0},                // runs of '/' stand as they are
      {"x\x83/y", "", "x\x83/y", 0},          // a lead byte takes the '/' as its trail byte
      {"\x82\xa0/b", "W0", "W0/\x82\xa0/b", 0},
  };
  for (const PathCase& c : cases) {
    std::string out;
    EXPECT_EQ(normalize_node_path(engine, out, c.name, c.base, false), c.result) << c.name << " | " << c.base;
    EXPECT_EQ(out, c.expected) << c.name << " | " << c.base;
  }
  EXPECT_FALSE(any_error());
}

TEST_F(NamedTreeTest, SpacesInPathComponents) {
  std::string out;
  // A bare name is taken as it stands, space or not.
  EXPECT_EQ(normalize_node_path(engine, out, "a b", "W0", false), 0);
  EXPECT_EQ(out, "W0/a b");
  EXPECT_EQ(normalize_node_path(engine, out, "a b/c", "W0", true), 0);
  EXPECT_EQ(out, "W0/a b/c");
  EXPECT_FALSE(any_error());
  EXPECT_EQ(normalize_node_path(engine, out, "a b/c", "W0", false), -1);
  EXPECT_TRUE(reported(100242));
  EXPECT_TRUE(engine.stop);
}

TEST_F(NamedTreeTest, EqualKeysGoInFrontInScriptTreesAndBehindInTheDisplayTree) {
  NamedNode* root = engine.trees.script.get();
  add(root, "first5", 5);
  add(root, "three", 3);
  add(root, "second5", 5);
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"three", "second5", "first5"}));

  NamedNode* display = engine.trees.display.get();
  add(display, "first5", 5);
  add(display, "three", 3);
  add(display, "second5", 5);
  EXPECT_EQ(child_names(display), (std::vector<std::string>{"three", "first5", "second5"}));
  // Nodes created below a display group follow the same rule.
  NamedNode* group = add(display, "g", 9, NodeKind::group);
  add(group, "a", 1);
  add(group, "b", 1);
  EXPECT_EQ(child_names(group), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NamedTreeTest, SetAndSwapKeys) {
  NamedNode* root = engine.trees.script.get();
  NamedNode* a = add(root, "a", 5);
  NamedNode* b = add(root, "b", 5);
  NamedNode* c = add(root, "c", 7);
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(set_node_key(a, 5), 0);  // same key: not even moved among equals
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(set_node_key(c, 5), 1);  // goes in front of the others with key 5
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(set_node_key(nullptr, 1), 0);

  EXPECT_EQ(set_node_key(c, 1), 1);
  EXPECT_EQ(swap_node_keys(c, a), 1);
  EXPECT_EQ(c->order_key, 5);
  EXPECT_EQ(a->order_key, 1);
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(swap_node_keys(b, c), 0);  // equal keys
  EXPECT_EQ(swap_node_keys(b, nullptr), 0);
}

TEST_F(NamedTreeTest, NthChildUnlinkAndRemove) {
  NamedNode* root = engine.trees.script.get();
  NamedNode* a = add(root, "a", 1);
  NamedNode* b = add(root, "b", 2, NodeKind::group);
  add(b, "inner", 1);
  NamedNode* c = add(root, "c", 3);
  EXPECT_EQ(nth_child(root, 0), a);
  EXPECT_EQ(nth_child(root, 1), a);
  EXPECT_EQ(nth_child(root, 3), c);
  EXPECT_EQ(nth_child(root, 4), nullptr);
  EXPECT_EQ(nth_child(b->first_child, 1), nullptr);

  std::unique_ptr<NamedNode> owned = unlink_node(a);
  EXPECT_EQ(owned->parent, root);  // keeps its parent pointer
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "c"}));
  remove_node(c);
  remove_node(b);  // frees the subtree
  EXPECT_EQ(child_names(root), std::vector<std::string>{});
  EXPECT_EQ(root->first_child, nullptr);
  EXPECT_EQ(root->last_child, nullptr);
}

TEST_F(NamedTreeTest, FindAndCreateByPath) {
  NamedNode* root = engine.trees.display.get();
  NamedNode* w0 = create_node(engine, root, "W0", NodeKind::group, 0);
  ASSERT_NE(w0, nullptr);
  NamedNode* leaf = create_node(engine, root, "W0/x", NodeKind::leaf, 2);
  NamedNode* group = create_node(engine, root, "W0/x", NodeKind::group, 1);
  ASSERT_NE(leaf, nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(leaf->name, "x");
  EXPECT_EQ(leaf->name_sum, 'x');
  EXPECT_EQ(find_node(engine, root, "W0/x", 0), leaf);
  EXPECT_EQ(find_node(engine, root, "W0/x", 1), group);
  EXPECT_EQ(find_node(engine, root, "W0/x", 2), group);  // first in list order
  EXPECT_EQ(find_node(engine, root, "W0", 1), w0);
  EXPECT_EQ(find_node(engine, root, "W0/y", 2), nullptr);
  // Names with the same byte sum are told apart by their bytes.
  NamedNode* ab = create_node(engine, root, "W0/ab", NodeKind::leaf, 3);
  NamedNode* ba = create_node(engine, root, "W0/ba", NodeKind::leaf, 3);
  EXPECT_EQ(find_node(engine, root, "W0/ba", 0), ba);
  EXPECT_EQ(find_node(engine, root, "W0/ab", 0), ab);
  // Inside the group x (not the leaf x).
  NamedNode* deep = create_node(engine, root, "W0/x/d", NodeKind::leaf, 0);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->parent, group);
  EXPECT_FALSE(any_error());

  EXPECT_EQ(create_node(engine, root, "W0/missing/d", NodeKind::leaf, 0), nullptr);
  EXPECT_TRUE(reported(100230));
  EXPECT_TRUE(engine.stop);
}

TEST_F(NamedTreeTest, KeyArithmetic) {
  struct Case {
    int64_t start;
    int op;
    int64_t operand;
    int64_t expected;
  } cases[] = {
      {10, 0, -4, -4},     // set is not limited
      {10, 1, -20, -10},   // nor is add
      {10, 2, 3, 7},
      {10, 2, 30, 1},      // subtract below 1 gives 1
      {10, 3, -2, 1},
      {10, 3, 3, 30},
      {10, 4, 3, 3},
      {10, 4, 0, 10},      // division by zero keeps the key
      {10, 4, 20, 1},
      {0x100000005LL, 1, 1, 6},  // only the low 32 bits of the key count
      {INT32_MIN, 4, -1, INT32_MIN},  // 2^31 wraps to the low 32 bits
      {5, 9, 1, 5},        // an unknown operator keeps the key
  };
  for (const Case& c : cases)
    EXPECT_EQ(adjust_order_key(c.start, c.op, c.operand), c.expected) << c.start << " op " << c.op << " " << c.operand;

  NamedNode* root = engine.trees.script.get();
  NamedNode* a = add(root, "a", 4);
  NamedNode* b = add(root, "b", 6);
  EXPECT_EQ(adjust_node_key(a, 1, 10), 14);
  EXPECT_EQ(child_names(root), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(adjust_node_key(nullptr, 1, 10), 11);  // a node not made yet starts at 1
  (void)b;
}

}  // namespace
}  // namespace mv::test
