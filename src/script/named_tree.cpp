/*
 * Keeps each tree as a doubly linked child list per node, where every parent owns its children and
 * frees them from its destructor. Script names first pass through normalize_node_path to get a
 * root-relative path; resolve_parent_path then walks all but the last component through group
 * children, and find_node or create_node handles that last one. Siblings stay sorted by order_key,
 * and every key change unlinks and re-inserts the node. All scanning steps by whole CP932
 * characters, so a trail byte is never taken for '/'.
 */
#include "script/named_tree.h"

#include <vector>

#include "common/cp932.h"
#include "host/engine_records.h"
#include "script/errors.h"

namespace mv {

namespace {

// Offset of the last '/' that is not a trail byte, or npos.
size_t last_separator(std::string_view s, size_t end) {
  // Steps whole characters; for example, "a/b/c" with end 5 gives 3.
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < end; i += char_length_at(s, i))
    if (s[i] == '/') found = i;
  return found;
}

bool has_path_syntax(std::string_view s) {
  for (size_t i = 0; i < s.size(); i += char_length_at(s, i))
    if (s[i] == '.' || s[i] == '/' || s[i] == ':') return true;
  return false;
}

bool name_matches(const NamedNode* node, std::string_view name, int32_t sum) {
  return node->name_sum == sum && node->name == name;
}

void link_before(NamedNode* parent, NamedNode* node, NamedNode* next) {
  // With next null the node becomes the last child; either way its prev link decides whether it is
  // also first_child. The node must not be linked anywhere.
  node->next_sibling = next;
  if (next) {
    node->prev_sibling = next->prev_sibling;
    next->prev_sibling = node;
  } else {
    node->prev_sibling = parent->last_child;
    parent->last_child = node;
  }
  if (node->prev_sibling)
    node->prev_sibling->next_sibling = node;
  else
    parent->first_child = node;
  ++parent->child_count;
}

}  // namespace

NamedNode::~NamedNode() {
  // Each child's own destructor frees that child's subtree, so the whole tree goes with its root.
  NamedNode* child = first_child;
  while (child) {
    NamedNode* next = child->next_sibling;
    delete child;
    child = next;
  }
}

void NamedNode::set_name(std::string_view n) {
  name.assign(n);
  name_sum = name_byte_sum(n);
}

int32_t name_byte_sum(std::string_view name) {
  int32_t sum = 0;
  // Bytes count as signed: a byte 0x82 adds -126, an 'A' adds 65.
  for (char c : name) sum += static_cast<int8_t>(c);
  return sum;
}

std::unique_ptr<NamedNode> make_tree_root(EqualKeyOrder order) {
  auto root = std::make_unique<NamedNode>();
  root->kind = NodeKind::group;
  root->equal_key_order = order;
  return root;
}

int normalize_node_path(Engine& engine, std::string& out, std::string_view name, std::string_view base,
                        bool allow_spaces) {
  out.clear();
  if (!has_path_syntax(name)) {
    // Plain name: base "W0" with name "pic" gives "W0/pic" and 0; an empty name gives "W0" and 1,
    // the base group itself.
    out.assign(base);
    if (!base.empty()) out += '/';
    out.append(name);
    if (!out.empty() && out.back() == '/' && name.empty()) {
      out.pop_back();
      return 1;
    }
    return 0;
  }

  std::string work;
  // ':' or ':/' starts from the root and drops the base; a leading '/' alone is only skipped, so
  // the path stays relative to the base.
  if (name[0] == ':') {
    work.assign(name.substr(name.size() > 1 && name[1] == '/' ? 2 : 1));
  } else {
    work.assign(base);
    if (!base.empty()) work += '/';
    work.append(name.substr(name[0] == '/' ? 1 : 0));
  }

  std::string_view w(work);
  size_t i = 0;
  while (i < w.size()) {
    size_t start = i;
    while (i < w.size() && w[i] != '/') i += char_length_at(w, i);
    std::string_view component = w.substr(start, i - start);
    bool separated = i < w.size();
    if (!allow_spaces && component.find(' ') != std::string_view::npos) {
      report_error(engine, 100242, true, {ErrorValue(work)});
      out.clear();
      return -1;
    }
    // Only a '.' or '..' followed by '/' is special; a final one is kept as text.
    if (separated && component == ".") {
      // dropped
    } else if (separated && component == "..") {
      // At the root a '..' has nothing to drop and is ignored. For example, "W0/a/" cuts to "W0/",
      // and "W0/" cuts to empty.
      if (!out.empty()) {
        // Drop the last component together with the '/' that ends it.
        size_t cut = last_separator(out, out.size() - (out.back() == '/' ? 1 : 0));
        out.resize(cut == std::string::npos ? 0 : cut + 1);
      }
    } else {
      out.append(component);
      if (separated) out += '/';
    }
    if (separated) ++i;
  }
  if (out.empty()) return 0;
  // Example: base "W0/a" with name "../b/" gives "W0/b" and 1.
  if (out.back() == '/') {
    out.pop_back();
    return 1;
  }
  return 0;
}

NamedNode* resolve_parent_path(Engine& engine, std::string_view path, NamedNode* root) {
  NamedNode* node = root;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < path.size() && path[i] != '/') i += char_length_at(path, i);
    // The last component is left to the caller, so a one-component or empty path returns the root
    // itself.
    if (i >= path.size()) return node;  // the last component is not a group to walk into
    std::string_view component = path.substr(start, i - start);
    int32_t sum = name_byte_sum(component);
    NamedNode* found = nullptr;
    for (NamedNode* c = node->first_child; c; c = c->next_sibling)
      if (c->is_group() && name_matches(c, component, sum)) {
        found = c;
        break;
      }
    if (!found) {
      report_error(engine, 100230, true, {ErrorValue(component)});
      return nullptr;
    }
    node = found;
    ++i;
  }
}

namespace {
std::string_view last_component(std::string_view path) {
  size_t sep = last_separator(path, path.size());
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}
}  // namespace

NamedNode* find_node(Engine& engine, NamedNode* root, std::string_view path, int wanted_kind) {
  NamedNode* parent = resolve_parent_path(engine, path, root);
  if (!parent) return nullptr;
  std::string_view name = last_component(path);
  int32_t sum = name_byte_sum(name);
  for (NamedNode* c = parent->first_child; c; c = c->next_sibling) {
    if (c->name_sum != sum) continue;
    if (wanted_kind == 0 && c->is_group()) continue;
    if (wanted_kind == 1 && !c->is_group()) continue;
    if (c->name == name) return c;
  }
  return nullptr;
}

NamedNode* create_node(Engine& engine, NamedNode* root, std::string_view path, NodeKind kind, int64_t key) {
  NamedNode* parent = resolve_parent_path(engine, path, root);
  if (!parent) return nullptr;
  auto node = std::make_unique<NamedNode>();
  node->set_name(last_component(path));
  node->kind = kind;
  NamedNode* raw = node.release();
  insert_child(parent, raw, key);
  return raw;
}

void insert_child(NamedNode* parent, NamedNode* node, int64_t key) {
  node->parent = parent;
  node->order_key = key;
  node->equal_key_order = parent->equal_key_order;
  NamedNode* next = parent->first_child;
  // Example with sibling keys 1, 3, 3, 5 and key 3: before stops at the first 3 and after stops at
  // 5, so the node lands in front of or behind the equal keys.
  if (parent->equal_key_order == EqualKeyOrder::before) {
    while (next && next->order_key < key) next = next->next_sibling;
  } else {
    while (next && next->order_key <= key) next = next->next_sibling;
  }
  link_before(parent, node, next);
}

std::unique_ptr<NamedNode> unlink_node(NamedNode* node) {
  NamedNode* parent = node ? node->parent : nullptr;
  // A null node, or one without a parent, is handed back as is, since there is no list to take it
  // out of.
  if (!parent) return std::unique_ptr<NamedNode>(node);
  if (node->prev_sibling)
    node->prev_sibling->next_sibling = node->next_sibling;
  else
    parent->first_child = node->next_sibling;
  if (node->next_sibling)
    node->next_sibling->prev_sibling = node->prev_sibling;
  else
    parent->last_child = node->prev_sibling;
  node->prev_sibling = node->next_sibling = nullptr;
  --parent->child_count;
  return std::unique_ptr<NamedNode>(node);
}

void remove_node(NamedNode* node) {
  // The temporary owner dies at the end of the statement, freeing node, payload and subtree.
  if (node) unlink_node(node);  // the returned owner frees it
}

int set_node_key(NamedNode* node, int64_t key) {
  if (!node || node->order_key == key) return 0;
  NamedNode* parent = node->parent;
  if (!parent) {
    node->order_key = key;
    return 1;
  }
  // Unlinking and re-inserting keeps the siblings sorted; among equal keys the node moves by the
  // tree's rule.
  NamedNode* raw = unlink_node(node).release();
  insert_child(parent, raw, key);
  return 1;
}

int swap_node_keys(NamedNode* a, NamedNode* b) {
  if (!a || !b || a->order_key == b->order_key) return 0;
  int64_t ka = a->order_key, kb = b->order_key;
  set_node_key(a, kb);
  set_node_key(b, ka);
  return 1;
}

NamedNode* nth_child(const NamedNode* node, int64_t n) {
  if (!node) return nullptr;
  NamedNode* c = node->first_child;
  for (int64_t k = 1; c && k < n; ++k) c = c->next_sibling;
  return c;
}

int64_t adjust_order_key(int64_t start, int op, int64_t operand) {
  // Only the low 32 bits of start count, sign-extended; the arithmetic is unsigned, so overflow
  // wraps.
  uint64_t a = uint64_t(int64_t(int32_t(start)));
  uint64_t b = uint64_t(operand);
  int64_t r;
  switch (op) {
    case 0: r = operand; break;
    case 1: r = int64_t(a + b); break;
    case 2: r = int64_t(a - b); break;
    case 3: r = int64_t(a * b); break;
    case 4:
      if (operand == 0) return int64_t(int32_t(start));
      // A divisor of -1 negates instead, avoiding the one signed division that overflows.
      r = operand == -1 ? int64_t(0 - a) : int64_t(a) / operand;
      break;
    default: return int64_t(int32_t(start));
  }
  // Example: start 10 minus 15 gives -5, which is raised to 1; add has no floor, so 0x7FFFFFFF
  // plus 1 wraps to -2147483648.
  if (op >= 2 && r < 1) r = 1;
  // Set also passes through here, so an operand of 4294967301 becomes 5.
  return int64_t(int32_t(uint32_t(uint64_t(r))));
}

int64_t adjust_node_key(NamedNode* node, int op, int64_t operand) {
  // With a null node the key is computed from 1 and returned, and set_node_key does nothing.
  int64_t key = adjust_order_key(node ? node->order_key : 1, op, operand);
  set_node_key(node, key);
  return key;
}

}  // namespace mv
