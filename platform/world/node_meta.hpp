#pragma once
// Node metadata (text fields and an inventory stored with a node) and node timers.
#include <map>
#include <string>

#include "platform/items/inventory.hpp"
#include "platform/items/item_def.hpp"

namespace kel {

class NodeMetadata {
 public:
  explicit NodeMetadata(const ItemRegistry* reg = nullptr) : inventory_(reg) {}

  // "" when the field is not set.
  std::string get_string(const std::string& key) const;
  // Setting "" removes the field.
  void set_string(const std::string& key, const std::string& value);
  // The leading whole number of the text (atoi style: "12abc" is 12); 0 when there is none.
  int64_t get_int(const std::string& key) const;
  void set_int(const std::string& key, int64_t v);
  // The leading number of the text; 0 when there is none.
  double get_float(const std::string& key) const;
  void set_float(const std::string& key, double v);  // written in the %.14g form
  bool contains(const std::string& key) const { return fields_.count(key) != 0; }

  const std::map<std::string, std::string>& fields() const { return fields_; }
  Inventory& inventory() { return inventory_; }
  const Inventory& inventory() const { return inventory_; }

  // No fields and no inventory lists (empty lists count as lists).
  bool empty() const { return fields_.empty() && inventory_.list_names().empty(); }
  void clear();

  MetaTable to_table() const;
  // Replaces everything with the table's contents.
  void from_table(const MetaTable& t);

  bool operator==(const NodeMetadata& o) const {
    return fields_ == o.fields_ && inventory_ == o.inventory_;
  }

 private:
  std::map<std::string, std::string> fields_;
  Inventory inventory_;
};

struct NodeTimer {
  double timeout = 0;
  double elapsed = 0;
  bool operator==(const NodeTimer&) const = default;
};

}  // namespace kel
