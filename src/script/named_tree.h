#pragma once
// The named object trees: script contexts, display objects, sound and menu objects are nodes
// addressed by '/'-separated paths; siblings are kept sorted by a 64-bit order key.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mv {

class Engine;
struct NamedNode;

// Base of every node payload. Each subsystem derives its record from it and adds a kind.
enum class PayloadKind : uint8_t { script, display, sound, menu, other };

struct NodePayload {
  explicit NodePayload(PayloadKind k) : kind(k) {}
  virtual ~NodePayload() = default;
  const PayloadKind kind;
  NamedNode* node = nullptr;  // back pointer, set by set_payload
};

enum class NodeKind : int8_t { leaf = 0, group = 1 };

// Where a node goes among siblings that already have its key: the script, sound and menu
// trees put it in front of them, the display tree behind them.
enum class EqualKeyOrder : uint8_t { before, after };

struct NamedNode {
  NamedNode() = default;
  NamedNode(const NamedNode&) = delete;
  NamedNode& operator=(const NamedNode&) = delete;
  ~NamedNode();  // frees the subtree

  NamedNode* first_child = nullptr;
  NamedNode* last_child = nullptr;
  NamedNode* prev_sibling = nullptr;
  NamedNode* next_sibling = nullptr;
  NamedNode* parent = nullptr;
  std::string name;
  int32_t name_sum = 0;  // sum of the name's bytes as signed chars: a cheap first reject
  int32_t child_count = 0;
  int64_t order_key = 0;
  NodeKind kind = NodeKind::leaf;
  EqualKeyOrder equal_key_order = EqualKeyOrder::before;  // inherited from the tree's root
  std::unique_ptr<NodePayload> payload;

  bool is_group() const { return kind != NodeKind::leaf; }
  void set_name(std::string_view n);
  void set_payload(std::unique_ptr<NodePayload> p) {
    payload = std::move(p);
    if (payload) payload->node = this;
  }
  template <typename T>
  T* payload_as(PayloadKind k) const {
    return payload && payload->kind == k ? static_cast<T*>(payload.get()) : nullptr;
  }
};

// A root node; the rule for equal keys is fixed when the tree is made.
std::unique_ptr<NamedNode> make_tree_root(EqualKeyOrder order);

int32_t name_byte_sum(std::string_view name);

// Turns a script's name into an absolute path without the root: 1 it names a group, 0 a leaf,
// -1 a space where none is allowed (reported, 100242).
int normalize_node_path(Engine& engine, std::string& out, std::string_view name, std::string_view base,
                        bool allow_spaces);
// The group holding the path's last component; null (reported, 100230) when a group is missing.
NamedNode* resolve_parent_path(Engine& engine, std::string_view path, NamedNode* root);
// wanted_kind 0 a leaf, 1 a group, anything else either. Null when not found.
NamedNode* find_node(Engine& engine, NamedNode* root, std::string_view path, int wanted_kind);
// A new node under the parent of the path; its payload is empty. Null when the parent is missing.
NamedNode* create_node(Engine& engine, NamedNode* root, std::string_view path, NodeKind kind, int64_t key);
// Links a node (ownership passes to the parent) in key order.
void insert_child(NamedNode* parent, NamedNode* node, int64_t key);
// Takes the node out of its parent's list; the caller owns it afterwards. It keeps its parent
// pointer.
std::unique_ptr<NamedNode> unlink_node(NamedNode* node);
// Unlinks and frees the node with its payload and subtree.
void remove_node(NamedNode* node);
// 1 moved, 0 unchanged (null node or same key).
int set_node_key(NamedNode* node, int64_t key);
int swap_node_keys(NamedNode* a, NamedNode* b);
// The n-th child counted from 1 (n <= 1 gives the first); null when there are fewer.
NamedNode* nth_child(const NamedNode* node, int64_t n);

// Key arithmetic of the commands that change an order key: 0 set, 1 add, 2 subtract,
// 3 multiply, 4 divide. Works on the low 32 bits of the start key; results of subtract,
// multiply and divide below 1 become 1; a zero divisor keeps the key.
int64_t adjust_order_key(int64_t start, int op, int64_t operand);
// Applies the arithmetic to a node (start 1 when the node is null) and returns the new key.
int64_t adjust_node_key(NamedNode* node, int op, int64_t operand);

}  // namespace mv

namespace mv {

// The four trees and the base paths that relative names are resolved against.
struct ObjectTrees {
  std::unique_ptr<NamedNode> display = make_tree_root(EqualKeyOrder::after);
  std::unique_ptr<NamedNode> script = make_tree_root(EqualKeyOrder::before);
  std::unique_ptr<NamedNode> sound = make_tree_root(EqualKeyOrder::before);
  std::unique_ptr<NamedNode> menu = make_tree_root(EqualKeyOrder::before);
  std::string display_base = "W0";  // system value 64
  std::string sound_base;           // 65
  std::string script_base;          // 66
  std::string menu_base = "M0";     // 67
};

}  // namespace mv
