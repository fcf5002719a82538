/*
 * Turns a menu object's tree of named nodes into a flat MenuModel, depth first. menus[0] gets the
 * object's present children, and each child with children of its own appends a submenu whose index
 * its item keeps. Numbering continues from first_number, so the table limit counts every menu
 * built.
 */
#include "services/menu_model.h"

namespace mv {

MenuObject* menu_object_of(const NamedNode* node) {
  return node ? node->payload_as<MenuObject>(PayloadKind::menu) : nullptr;
}

namespace {

// Fills menus[index] from the children of `object`; `next_number` counts the table's menus.
bool fill_menu(const NamedNode& object, size_t index, int& next_number, MenuModel& model) {
  for (const NamedNode* child = object.first_child; child; child = child->next_sibling) {
    const MenuObject* m = menu_object_of(child);
    if (!m || m->present == 0) continue;
    MenuItem item;
    item.caption = m->caption;
    // Converting through uint64_t keeps the low 32 bits of the id.
    item.id = uint32_t(uint64_t(m->command_id));
    item.separator = m->caption.empty();
    item.enabled = m->enabled != 0 && !item.separator;
    item.marked = m->marked != 0;
    if (child->first_child) {
      // Checked before counting, so a failed build never numbers a menu at or past the limit.
      if (next_number >= kMenusPerTable) return false;
      ++next_number;
      item.submenu = int(model.menus.size());
      model.menus.emplace_back();
      if (!fill_menu(*child, size_t(item.submenu), next_number, model)) return false;
    }
    // Indexed rather than held by reference, since the recursive emplace_back may reallocate
    // menus.
    model.menus[index].items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

bool build_menu_model(const NamedNode& object, int first_number, MenuModel& model) {
  model.menus.assign(1, Menu{});
  int next_number = first_number + 1;
  if (first_number >= kMenusPerTable || !fill_menu(object, 0, next_number, model)) {
    model.menus.clear();
    return false;
  }
  return true;
}

}  // namespace mv
