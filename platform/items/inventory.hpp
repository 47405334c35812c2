#pragma once
// Inventories: named lists of item stacks, each of a fixed size (indices from 0).
//
// Lists keep the order in which they were created. Stack maximums come from the registry given
// at construction (99 for everything without one).
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/items/item_stack.hpp"

namespace kel {

class Inventory {
 public:
  explicit Inventory(const ItemRegistry* reg = nullptr) : reg_(reg) {}

  const ItemRegistry* registry() const { return reg_; }
  void set_registry(const ItemRegistry* reg) { reg_ = reg; }

  // Creates the list or resizes it (stacks past the new size are dropped); size 0 deletes it.
  void set_size(const std::string& list, size_t size);
  size_t get_size(const std::string& list) const;  // 0 when the list does not exist
  void set_width(const std::string& list, int width);
  int get_width(const std::string& list) const;
  bool has_list(const std::string& list) const { return find(list) != nullptr; }
  void delete_list(const std::string& list);
  std::vector<std::string> list_names() const;

  // A copy of the list (empty when it does not exist).
  std::vector<ItemStack> get_list(const std::string& list) const;
  // Replaces the whole list: its size becomes the vector's size (created when missing).
  void set_list(const std::string& list, std::vector<ItemStack> stacks);
  // The stack at index i; the empty stack when the list or index does not exist.
  ItemStack get_stack(const std::string& list, size_t i) const;
  // false when the list or index does not exist.
  bool set_stack(const std::string& list, size_t i, ItemStack stack);

  // Whether all of `stack` fits (into existing stacks and empty slots).
  bool room_for_item(const std::string& list, const ItemStack& stack) const;
  // Fills existing stacks of the item first (in slot order), then empty slots; returns what
  // did not fit (the whole stack when the list does not exist).
  ItemStack add_item(const std::string& list, ItemStack stack);
  // Takes up to stack.count items of that name (and metadata when match_meta), from the last
  // slot towards the first; returns what was taken.
  ItemStack remove_item(const std::string& list, const ItemStack& stack, bool match_meta = false);
  bool contains_item(const std::string& list, const ItemStack& stack,
                     bool match_meta = false) const;
  bool is_empty(const std::string& list) const;  // true also when the list does not exist
  bool is_empty() const;                         // every list empty (or none)
  void clear() { lists_.clear(); }

  // {list: [itemstring, ...]} as the metadata table uses it, and a full form with widths.
  std::map<std::string, std::vector<ItemStack>> to_lists() const;
  void from_lists(const std::map<std::string, std::vector<ItemStack>>& lists);
  nlohmann::json to_json() const;  // {"lists": [{"name", "width", "items": [itemstring]}]}
  static Inventory from_json(const nlohmann::json& j, const ItemRegistry* reg = nullptr);

  bool operator==(const Inventory& o) const;

 private:
  struct List {
    std::string name;
    int width = 0;
    std::vector<ItemStack> stacks;
    bool operator==(const List&) const = default;
  };
  const List* find(const std::string& name) const;
  List* find(const std::string& name);
  List& find_or_add(const std::string& name);

  const ItemRegistry* reg_ = nullptr;
  std::vector<List> lists_;
};

}  // namespace kel
