/*
 * Keeps item definitions by name and gives node names numeric content ids, with a compact feature
 * record per id. The registration functions pass through store(), which brings the definition, the
 * order list, the id and the features up to date together. Lookups by name try the definitions
 * first and fall back on aliases. Feature records hold raw pointers into the definitions, so a
 * change to a definition also rewrites the record of its id.
 */
#include "platform/items/registry.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/core/text.hpp"

namespace kel {

const char* item_type_name(ItemType t) {
  switch (t) {
    case ItemType::none:
      return "none";
    case ItemType::node:
      return "node";
    case ItemType::craft:
      return "craft";
    case ItemType::tool:
      return "tool";
  }
  return "none";
}

ItemRegistry::ItemRegistry() {
  // The position in these tables is the id, so air must come first and ignore second to match the
  // two constants.
  id_names_ = {"air", "ignore"};
  name_of_id_ = {&id_names_[0], &id_names_[1]};
  ids_ = {{"air", CONTENT_AIR}, {"ignore", CONTENT_IGNORE}};
  features_.resize(2);

  ItemDef hand;
  hand.type = ItemType::none;
  hand.name = "";
  register_item(std::move(hand));

  ItemDef air;
  air.name = "air";
  air.description = "Air";
  air.node.drawtype = "airlike";
  air.node.paramtype = "light";
  air.node.walkable = false;
  air.node.pointable = false;
  air.node.diggable = false;
  air.node.buildable_to = true;
  air.node.floodable = true;
  air.node.sunlight_propagates = true;
  air.node.is_ground_content = false;
  air.node.drop = DropTable{};
  air.groups["not_in_creative_inventory"] = 1;
  register_node(std::move(air));
}

const ItemDef& ItemRegistry::store(ItemDef def) {
  // Copied because def is moved from below while the name is still needed.
  const std::string name = def.name;
  aliases_.erase(name);
  forget_write_ids();
  ++generation_;
  auto it = defs_.find(name);
  // A new name gets its own heap record and a place at the end of the order; a known one is
  // assigned over in its existing record, which keeps both address and place.
  if (it == defs_.end()) {
    it = defs_.emplace(name, std::make_unique<ItemDef>(std::move(def))).first;
    order_.push_back(name);
  } else {
    *it->second = std::move(def);
  }
  if (it->second->type == ItemType::node) get_content_id(name);  // ids in registration order
  // A name whose type is no longer node keeps its id, but its record goes blank here.
  refresh_features(name);
  return *it->second;
}

const ItemDef& ItemRegistry::register_item(ItemDef def) { return store(std::move(def)); }
const ItemDef& ItemRegistry::register_node(ItemDef def) {
  def.type = ItemType::node;
  return store(std::move(def));
}
const ItemDef& ItemRegistry::register_craftitem(ItemDef def) {
  def.type = ItemType::craft;
  return store(std::move(def));
}
const ItemDef& ItemRegistry::register_tool(ItemDef def) {
  def.type = ItemType::tool;
  return store(std::move(def));
}

bool ItemRegistry::override_item(const std::string& name,
                                 const std::function<void(ItemDef&)>& change) {
  const auto it = defs_.find(name);
  if (it == defs_.end()) return false;
  change(*it->second);
  // The callback may have altered the name, which must stay equal to the key.
  it->second->name = name;
  ++generation_;
  new_write_ids_epoch();  // the hooks may have changed
  refresh_features(name);
  return true;
}

// The content id stays assigned to the name, so stored nodes still read back under it and a later
// registration gets the same id.
bool ItemRegistry::unregister_item(const std::string& name) {
  const auto it = defs_.find(name);
  if (it == defs_.end()) return false;
  // Keep the record alive while features point at it, then drop both.
  if (const auto id = find_content_id(name)) features_[*id] = ContentFeatures{};
  defs_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), name));
  forget_write_ids();
  ++generation_;
  return true;
}

void ItemRegistry::register_alias(const std::string& alias, const std::string& target) {
  if (defs_.count(alias)) return;
  // An existing alias makes emplace insert nothing, and then the caches stay valid.
  if (aliases_.emplace(alias, target).second) {
    forget_write_ids();
    ++generation_;
  }
}

void ItemRegistry::register_alias_force(const std::string& alias, const std::string& target) {
  if (defs_.count(alias)) return;
  aliases_[alias] = target;
  forget_write_ids();
  ++generation_;
}

std::string ItemRegistry::resolve_alias(const std::string& name) const {
  if (aliases_.empty() || defs_.count(name)) return name;
  const std::string* cur = &name;
  // The cap also ends cycles such as a to b to a. A chain that meets no registered name yields the
  // last name reached, so the result may be unregistered.
  for (int i = 0; i < 16; ++i) {
    const auto it = aliases_.find(*cur);
    if (it == aliases_.end()) break;
    cur = &it->second;
    if (defs_.count(*cur)) break;
  }
  return *cur;
}

const ItemDef* ItemRegistry::get(const std::string& name) const {
  auto it = defs_.find(name);
  if (it != defs_.end()) return it->second.get();
  if (aliases_.empty()) return nullptr;
  it = defs_.find(resolve_alias(name));
  return it == defs_.end() ? nullptr : it->second.get();
}

const ItemDef* ItemRegistry::get_node_def(const std::string& name) const {
  const ItemDef* d = get(name);
  return d && d->type == ItemType::node ? d : nullptr;
}

int ItemRegistry::get_item_group(const std::string& name, const std::string& group) const {
  const ItemDef* d = get(name);
  return d ? d->group(group) : 0;
}

std::vector<const ItemDef*> ItemRegistry::all() const {
  std::vector<const ItemDef*> out;
  out.reserve(order_.size());
  for (const auto& n : order_) out.push_back(defs_.at(n).get());
  return out;
}

content_t ItemRegistry::get_content_id(const std::string& name) const {
  const auto it = ids_.find(name);
  if (it != ids_.end()) return it->second;
  // With 65535 names present the next one throws before any table is touched, so the highest id
  // given is 65534.
  if (id_names_.size() >= 0xFFFF) throw std::runtime_error("too many node names (content ids)");
  const auto id = static_cast<content_t>(id_names_.size());
  ids_.emplace(name, id);
  id_names_.push_back(name);
  name_of_id_.push_back(&id_names_.back());
  // Must be appended once per id, so that the index equals the id. Growth may move the vector: do
  // not keep a reference from features() across a call that can add an id.
  features_.push_back(make_features(name));
  new_write_ids_epoch();
  return id;
}

content_t ItemRegistry::content_id_for_write(const std::string& name) const {
  const auto it = write_ids_.find(name);
  if (it != write_ids_.end()) return it->second;
  const content_t id = get_content_id(resolve_alias(name));
  // Stored under the name as asked, so an alias and its target each have an entry with the same
  // id.
  write_ids_.emplace(name, id);
  return id;
}

std::optional<content_t> ItemRegistry::find_content_id(const std::string& name) const {
  const auto it = ids_.find(name);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

ContentFeatures ItemRegistry::make_features(const std::string& name) const {
  ContentFeatures f;
  if (name == "ignore") return f;
  const auto it = defs_.find(name);
  if (it == defs_.end() || it->second->type != ItemType::node) return f;
  const ItemDef& d = *it->second;
  f.def = &d;
  f.walkable = d.node.walkable;
  f.sunlight_propagates = d.node.sunlight_propagates;
  f.light_propagates = d.node.sunlight_propagates || d.node.paramtype == "light";
  // A value of 15 is stored as 14 and a negative one as 0.
  f.light_source = static_cast<uint8_t>(std::clamp(d.node.light_source, 0, LIGHT_MAX));
  f.write_hooks = bool(d.on_destruct) || bool(d.after_destruct) || bool(d.on_construct);
  return f;
}

void ItemRegistry::refresh_features(const std::string& name) {
  if (const auto id = find_content_id(name)) features_[*id] = make_features(name);
}

std::vector<content_t> ItemRegistry::content_ids_for(const std::vector<std::string>& names) const {
  std::vector<content_t> out;
  for (const auto& n : names) {
    if (n.rfind("group:", 0) == 0) {
      const auto groups = split(std::string_view(n).substr(6), ",");
      for (const auto& name : order_) {
        const ItemDef& d = *defs_.at(name);
        if (d.type != ItemType::node) continue;
        // An empty group list selects nothing rather than every node. A rating of 0 counts as not
        // in the group: for group:a,b a node with a=1 and b=0 is left out.
        bool all = !groups.empty();
        for (const auto& g : groups) {
          if (d.group(trim(g)) == 0) {
            all = false;
            break;
          }
        }
        if (all) out.push_back(get_content_id(name));
      }
    } else {
      out.push_back(content_id_for_write(n));
    }
  }
  // An alias and its target, or a node matched by two entries, give the same id twice; unique
  // needs them adjacent. The result is in id order, not in the order of the names.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int ItemRegistry::raillike_group(const std::string& name) {
  // The first name gets 1, the second 2, and a repeat of the first gets 1 again because
  // try_emplace leaves an existing entry alone.
  const int next = static_cast<int>(raillike_groups_.size()) + 1;
  return raillike_groups_.try_emplace(name, next).first->second;
}

}  // namespace kel
