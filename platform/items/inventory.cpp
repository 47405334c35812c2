/*
 * Stores named lists of item stacks in one vector and finds a list by scanning for its name. A
 * missing list is no error: lookups give an empty, zero or false style of answer, and set_size and
 * set_list create it through find_or_add. Both delete a list rather than leave it without slots,
 * and the loaders skip empty ones, so a stored list has at least one slot and a unique name.
 * Adding and removing walk the slots and leave the count arithmetic to ItemStack.
 */
#include "platform/items/inventory.hpp"

#include <algorithm>

#include "platform/items/item_def.hpp"

namespace kel {

const Inventory::List* Inventory::find(const std::string& name) const {
  for (const auto& l : lists_) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

Inventory::List* Inventory::find(const std::string& name) {
  for (auto& l : lists_) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

// The reference points into lists_, so adding or deleting a list makes it stale. A new list starts
// with no slots; the caller must give it at least one straight away.
Inventory::List& Inventory::find_or_add(const std::string& name) {
  if (List* l = find(name)) return *l;
  lists_.push_back(List{name, 0, {}});
  return lists_.back();
}

void Inventory::set_size(const std::string& list, size_t size) {
  if (size == 0) {
    delete_list(list);
    return;
  }
  List& l = find_or_add(list);
  l.stacks.resize(size);
}

size_t Inventory::get_size(const std::string& list) const {
  const List* l = find(list);
  return l ? l->stacks.size() : 0;
}

void Inventory::set_width(const std::string& list, int width) {
  if (List* l = find(list)) l->width = width;
}

int Inventory::get_width(const std::string& list) const {
  const List* l = find(list);
  return l ? l->width : 0;
}

void Inventory::delete_list(const std::string& list) {
  lists_.erase(
      std::remove_if(lists_.begin(), lists_.end(), [&](const List& l) { return l.name == list; }),
      lists_.end());
}

std::vector<std::string> Inventory::list_names() const {
  std::vector<std::string> out;
  for (const auto& l : lists_) out.push_back(l.name);
  return out;
}

std::vector<ItemStack> Inventory::get_list(const std::string& list) const {
  const List* l = find(list);
  return l ? l->stacks : std::vector<ItemStack>{};
}

void Inventory::set_list(const std::string& list, std::vector<ItemStack> stacks) {
  if (stacks.empty()) {
    // A list of size 0 is no list.
    delete_list(list);
    return;
  }
  List& l = find_or_add(list);
  // Only the stacks are replaced; a list that was already there keeps its width and its place in
  // the order.
  l.stacks = std::move(stacks);
}

ItemStack Inventory::get_stack(const std::string& list, size_t i) const {
  const List* l = find(list);
  if (!l || i >= l->stacks.size()) return {};
  return l->stacks[i];
}

bool Inventory::set_stack(const std::string& list, size_t i, ItemStack stack) {
  List* l = find(list);
  if (!l || i >= l->stacks.size()) return false;
  // A stack with count 0 may still carry a name or metadata; wiping it lets it compare equal to
  // other cleared slots in operator==.
  if (stack.empty()) stack.clear();
  l->stacks[i] = std::move(stack);
  return true;
}

bool Inventory::room_for_item(const std::string& list, const ItemStack& stack) const {
  const List* l = find(list);
  if (!l) return stack.empty();
  // The trial runs add_item on a throwaway inventory holding just this list, so the real slots
  // stay untouched. It needs the same registry, or the stack limits would differ.
  Inventory copy(reg_);
  copy.lists_.push_back(*l);
  return copy.add_item(list, stack).empty();
}

ItemStack Inventory::add_item(const std::string& list, ItemStack stack) {
  if (stack.empty()) return {};
  List* l = find(list);
  if (!l) return stack;
  // The remainder a slot refuses goes on to the next slot; a slot with another name or metadata
  // returns it whole. With a maximum of 99 and slots [empty, 90], adding 20 puts 9 in the second
  // slot here, and the second pass puts the other 11 in the first.
  for (auto& s : l->stacks) {
    if (s.empty()) continue;
    stack = s.add_item(std::move(stack), reg_);
    if (stack.empty()) return {};
  }
  for (auto& s : l->stacks) {
    if (!s.empty()) continue;
    stack = s.add_item(std::move(stack), reg_);
    if (stack.empty()) return {};
  }
  return stack;
}

ItemStack Inventory::remove_item(const std::string& list, const ItemStack& stack, bool match_meta) {
  ItemStack removed;
  List* l = find(list);
  if (!l || stack.empty()) return removed;
  uint32_t want = stack.count;
  // want drops by what each slot gave: removing 6 from slots [5, 3] takes 3 from the second and 3
  // from the first, leaving [2, empty].
  for (auto it = l->stacks.rbegin(); it != l->stacks.rend() && want > 0; ++it) {
    if (it->empty() || it->name != stack.name) continue;
    if (match_meta && it->metadata != stack.metadata) continue;
    ItemStack taken = it->take_item(want);
    want -= taken.count;
    if (removed.empty()) {
      removed = taken;
    } else {
      removed.count = static_cast<uint16_t>(removed.count + taken.count);
    }
  }
  return removed;
}

bool Inventory::contains_item(const std::string& list, const ItemStack& stack,
                              bool match_meta) const {
  const List* l = find(list);
  if (!l) return false;
  if (stack.empty()) return true;
  // Wider than a slot's count, because two counts of up to 65535 can add up to more than uint16_t
  // holds.
  uint32_t have = 0;
  for (const auto& s : l->stacks) {
    if (s.empty() || s.name != stack.name) continue;
    if (match_meta && s.metadata != stack.metadata) continue;
    have += s.count;
    if (have >= stack.count) return true;
  }
  return false;
}

bool Inventory::is_empty(const std::string& list) const {
  const List* l = find(list);
  if (!l) return true;
  return std::all_of(l->stacks.begin(), l->stacks.end(),
                     [](const ItemStack& s) { return s.empty(); });
}

bool Inventory::is_empty() const {
  for (const auto& l : lists_) {
    if (!is_empty(l.name)) return false;
  }
  return true;
}

std::map<std::string, std::vector<ItemStack>> Inventory::to_lists() const {
  std::map<std::string, std::vector<ItemStack>> out;
  // The map sorts by name and has no place for widths, so a round trip through from_lists loses
  // creation order and widths.
  for (const auto& l : lists_) out[l.name] = l.stacks;
  return out;
}

void Inventory::from_lists(const std::map<std::string, std::vector<ItemStack>>& lists) {
  lists_.clear();
  for (const auto& [name, stacks] : lists) {
    if (!stacks.empty()) lists_.push_back(List{name, 0, stacks});
  }
}

nlohmann::json Inventory::to_json() const {
  nlohmann::json lists = nlohmann::json::array();
  for (const auto& l : lists_) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& s : l.stacks) items.push_back(s.to_string());
    lists.push_back({{"name", l.name}, {"width", l.width}, {"items", items}});
  }
  return {{"lists", lists}};
}

Inventory Inventory::from_json(const nlohmann::json& j, const ItemRegistry* reg) {
  Inventory inv(reg);
  if (!j.is_object() || !j.contains("lists") || !j["lists"].is_array()) return inv;
  for (const auto& l : j["lists"]) {
    if (!l.is_object() || !l.contains("name") || !l["name"].is_string()) continue;
    List list;
    list.name = l["name"].get<std::string>();
    if (l.contains("width") && l["width"].is_number_integer()) list.width = l["width"].get<int>();
    if (l.contains("items") && l["items"].is_array()) {
      // An entry that cannot be read still adds an empty stack, so the slots after it keep their
      // indices.
      for (const auto& s : l["items"]) list.stacks.push_back(ItemStack::from_table(s, reg));
    }
    // Among duplicate names the first list with items wins, which keeps names unique for find.
    if (!list.stacks.empty() && !inv.find(list.name)) inv.lists_.push_back(std::move(list));
  }
  return inv;
}

bool Inventory::operator==(const Inventory& o) const { return lists_ == o.lists_; }

// --- MetaTable (declared in item_def.hpp) ---------------------------------------------------

nlohmann::json MetaTable::to_json() const {
  nlohmann::json inv = nlohmann::json::object();
  for (const auto& [name, stacks] : inventory) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& s : stacks) items.push_back(s.to_string());
    inv[name] = items;
  }
  return {{"fields", fields}, {"inventory", inv}};
}

MetaTable MetaTable::from_json(const nlohmann::json& j, const ItemRegistry* reg) {
  MetaTable t;
  if (!j.is_object()) return t;
  if (auto it = j.find("fields"); it != j.end() && it->is_object()) {
    for (const auto& [k, v] : it->items()) {
      if (v.is_string()) {
        t.fields[k] = v.get<std::string>();
      } else if (v.is_number() || v.is_boolean()) {
        // Fields hold text only, so 5 becomes "5" and true becomes "true"; null, arrays and
        // objects are left out.
        t.fields[k] = v.dump();
      }
    }
  }
  if (auto it = j.find("inventory"); it != j.end() && it->is_object()) {
    for (const auto& [k, v] : it->items()) {
      if (!v.is_array()) continue;
      // Indexing creates the list before any stack is read, so an empty array still gives an empty
      // list here, unlike in Inventory.
      auto& list = t.inventory[k];
      for (const auto& s : v) list.push_back(ItemStack::from_table(s, reg));
    }
  }
  return t;
}

}  // namespace kel
