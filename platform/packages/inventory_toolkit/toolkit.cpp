/*
 * Keeps the inventory screen's registries and derives its item index and craft-guide recipe lists
 * from the engine's registries on demand. The free install binds the engine first; until then
 * whatever goes through api() throws ScriptError. The index and the recipe lists are caches,
 * checked against registry sizes on each query and rebuilt whole when a size differs. Recipes flow
 * through rebuild_recipes into one map by output and one by input, and groups are expanded there
 * with the same membership test that picks a group's representative. Homes, settings and
 * privileges are read afresh on each call.
 */
#include "platform/packages/inventory_toolkit/toolkit.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace kel::packages::inventory_toolkit {

namespace {

// Items shown for a group when they belong to it; otherwise the first member by name.
const std::map<std::string, std::string> kPreferredMembers = {
    {"wood", "default:wood"},      {"stone", "default:cobble"},  {"tree", "default:tree"},
    {"sand", "default:sand"},      {"leaves", "default:leaves"}, {"stick", "default:stick"},
    {"coal", "default:coal_lump"}, {"wool", "wool:white"},
};

// A rating of zero or below counts as not belonging. An empty group list matches nothing, where
// the bare loop would have matched every item.
bool in_all_groups(const ItemDef& def, const std::vector<std::string>& groups) {
  for (const auto& g : groups)
    if (def.group(g) <= 0) return false;
  return !groups.empty();
}

// Gives columns and rows for a recipe's grid. Rows come from the highest occupied cell, not the
// item count, because empty cells are absent from the map: width 3 with cell 7 as the last gives
// (7 + 2) / 3 = 3 rows.
std::pair<int, int> normal_display_size(const GuideRecipe& r) {
  const int n = r.items.empty() ? 0 : r.items.rbegin()->first;
  if (r.width > 0) return {r.width, std::max(1, (n + r.width - 1) / r.width)};
  // Shapeless: as square as the ingredients allow.
  const int count = static_cast<int>(r.items.size());
  // Five ingredients: the root 2.24 rounds up to 3 columns, then (5 + 2) / 3 = 2 rows. The max
  // keeps an empty recipe at 1 by 1.
  const int w = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
  return {w, std::max(1, (count + w - 1) / w)};
}

}  // namespace

EngineApi& InventoryScreen::api() const {
  if (!api_) throw ScriptError("the inventory-screen toolkit is not installed");
  return *api_;
}

InventoryScreen& install(EngineApi& api) {
  InventoryScreen& t = api.table<InventoryScreen>();
  t.install(api);
  CraftTypeDef normal;
  normal.description = "Crafting";
  normal.icon = "ui_craftgrid_icon.png";
  normal.dynamic_display_size = normal_display_size;
  normal.uses_crafting_grid = true;
  t.register_craft_type("normal", normal);
  CraftTypeDef cooking;
  cooking.description = "Cooking";
  cooking.icon = "default_furnace_front.png";
  // Fixed at one cell, matching the single ingredient that rebuild_recipes puts into cell 1 of a
  // cooking recipe.
  cooking.width = 1;
  cooking.height = 1;
  t.register_craft_type("cooking", cooking);
  return t;
}

void InventoryScreen::register_page(const std::string& name, PageDef def) {
  pages_[name] = std::move(def);
}

// Appends without looking for the name, so registering it twice gives two buttons, whereas
// register_page replaces the earlier page.
void InventoryScreen::register_button(const std::string& name, ButtonDef def) {
  def.name = name;
  if (!def.action) {
    // The name is captured by copy because the parameter is gone by the time of the click.
    // set_inventory_formspec is read only then, so it may be filled in after the button is
    // registered; while it is empty the click does nothing.
    def.action = [this, name](Player& player) {
      if (set_inventory_formspec) set_inventory_formspec(&player, name);
    };
  }
  buttons_.push_back(std::move(def));
}

// The pointer leads into the map: later registrations of other pages leave it valid, and one of
// the same name changes the page behind it.
const PageDef* InventoryScreen::page(const std::string& name) const {
  const auto it = pages_.find(name);
  return it == pages_.end() ? nullptr : &it->second;
}

bool InventoryScreen::is_creative(const std::string& name) const {
  return api().settings.get_bool_or("creative_mode", false) ||
         api().check_player_privs(name, {"creative"}).ok;
}

bool InventoryScreen::lite_mode() const {
  return api().settings.get_bool_or("inventory_screen_lite_mode", false);
}

Layout InventoryScreen::full_layout() {
  Layout l;
  l.pagecols = 8;
  l.pagerows = 10;
  l.page_y = 0.15;
  l.formspec_y = 0.6;
  l.main_button_x = 0.4;
  l.main_button_y = 9;
  l.craft_result_x = 0.3;
  l.craft_result_y = 3.5;
  l.form_header_y = 0.1;
  l.items_per_page = l.pagecols * l.pagerows;
  return l;
}

// The returned reference is to the member list, so its contents change when a later call finds
// that the registry has grown.
const std::vector<IndexedItem>& InventoryScreen::item_index() {
  const ItemRegistry& reg = api().items;
  // The starting value SIZE_MAX equals no real size, which forces the first build even for an
  // empty registry.
  if (index_registry_size_ == reg.size()) return index_;
  index_.clear();
  for (const ItemDef* def : reg.all()) {
    if (def->name.empty() || def->description.empty()) continue;
    if (def->group("not_in_creative_inventory") != 0) continue;
    index_.push_back({def, def->name, to_lower_ascii(def->name), to_lower_ascii(def->description)});
  }
  std::sort(index_.begin(), index_.end(),
            [](const IndexedItem& a, const IndexedItem& b) { return a.name < b.name; });
  index_registry_size_ = reg.size();
  return index_;
}

std::vector<std::string> InventoryScreen::all_items() {
  std::vector<std::string> names;
  for (const IndexedItem& it : item_index()) names.push_back(it.name);
  return names;
}

// Fills both recipe maps. The item count is checked beside the recipe count because group
// ingredients are expanded to the items registered at that moment: a new member must appear in the
// usage lists even when no recipe was added.
void InventoryScreen::rebuild_recipes() {
  const ItemRegistry& reg = api().items;
  const auto& all = api().crafts.recipes();
  if (recipes_count_ == all.size() && recipes_registry_size_ == reg.size()) return;
  by_output_.clear();
  by_input_.clear();
  for (const CraftRecipe& r : all) {
    if (!r.output || !r.recipe) continue;
    const ItemStack out = ItemStack::parse(*r.output, &reg);
    if (out.empty()) continue;
    GuideRecipe g;
    g.output = out.to_string();
    if (r.type == CraftType::shaped) {
      const auto* rows = std::get_if<std::vector<std::vector<std::string>>>(&*r.recipe);
      if (!rows) continue;
      g.type = "normal";
      // The widest row sets the width, so shorter rows keep their columns. Rows of 2 and 1 items
      // give width 2, and the lone item of the second row lands in cell 1 * 2 + 0 + 1 = 3.
      for (const auto& row : *rows) g.width = std::max(g.width, static_cast<int>(row.size()));
      if (g.width == 0) continue;
      for (size_t y = 0; y < rows->size(); ++y)
        for (size_t x = 0; x < (*rows)[y].size(); ++x)
          if (!(*rows)[y][x].empty())
            g.items[static_cast<int>(y) * g.width + static_cast<int>(x) + 1] = (*rows)[y][x];
    } else if (r.type == CraftType::shapeless) {
      const auto* list = std::get_if<std::vector<std::string>>(&*r.recipe);
      if (!list) continue;
      g.type = "normal";
      // Empty entries are skipped without using up a number, so the cells run from 1 without gaps;
      // width stays 0, which marks the recipe as shapeless.
      int i = 1;
      for (const auto& item : *list)
        if (!item.empty()) g.items[i++] = item;
    } else if (r.type == CraftType::cooking) {
      const auto* item = std::get_if<std::string>(&*r.recipe);
      if (!item || item->empty()) continue;
      g.type = "cooking";
      g.width = 1;
      g.items[1] = *item;
    } else {
      continue;
    }
    // Item names as the registry knows them, so aliases find their recipes.
    for (auto& [cell, item] : g.items)
      if (item.rfind("group:", 0) != 0) item = reg.resolve_alias(item);
    // Keyed by the bare item name, while the recipe's own output text keeps the count.
    by_output_[out.name].push_back(g);
    // A set, so that a recipe is listed once per item even when the item fills several cells or
    // matches both by name and through a group.
    std::set<std::string> inputs;
    for (const auto& [cell, item] : g.items) {
      if (item.rfind("group:", 0) != 0) {
        inputs.insert(item);
        continue;
      }
      // Drops the six characters of "group:"; "group:wood,stick" then asks for items that are in
      // both groups.
      const auto groups = split(item.substr(6), ",");
      for (const ItemDef* def : reg.all())
        if (in_all_groups(*def, groups)) inputs.insert(def->name);
    }
    for (const auto& name : inputs) by_input_[name].push_back(g);
  }
  recipes_count_ = all.size();
  recipes_registry_size_ = reg.size();
}

// Any direction other than "usage" reads the recipes that make the item. The pointer leads into
// the cached maps and must not be kept across a call that may rebuild them.
const std::vector<GuideRecipe>* InventoryScreen::recipes(const std::string& direction,
                                                         const std::string& item) {
  rebuild_recipes();
  const auto& lists = direction == "usage" ? by_input_ : by_output_;
  const auto it = lists.find(item);
  return it == lists.end() || it->second.empty() ? nullptr : &it->second;
}

CraftTypeDef InventoryScreen::craft_type(const std::string& type) const {
  const auto it = craft_types_.find(type);
  if (it != craft_types_.end()) return it->second;
  CraftTypeDef unknown;
  unknown.description = "Unknown Craft Type";
  return unknown;
}

void InventoryScreen::register_craft_type(const std::string& type, CraftTypeDef def) {
  craft_types_[type] = std::move(def);
}

GroupRepresentative InventoryScreen::group_representative(const std::string& groups) const {
  const auto names = split(groups, ",");
  std::vector<const ItemDef*> members;
  for (const ItemDef* def : api().items.all())
    if (in_all_groups(*def, names)) members.push_back(def);
  GroupRepresentative rep;
  if (members.empty()) return rep;
  rep.sole = members.size() == 1;
  // Looked up by the whole text, so a joined "wood,stick" has no preferred entry and takes the
  // first member by name. A preferred item counts only if it is registered and really in the
  // group.
  const auto preferred = kPreferredMembers.find(groups);
  if (preferred != kPreferredMembers.end()) {
    for (const ItemDef* def : members)
      if (def->name == preferred->second) rep.item = def->name;
  }
  if (!rep.item) {
    rep.item = (*std::min_element(members.begin(), members.end(), [](auto* a, auto* b) {
                 return a->name < b->name;
               }))->name;
  }
  return rep;
}

// "group:wood,stick" gives "wood, stick" and 2. Empty names between commas are neither shown nor
// counted.
std::pair<std::string, size_t> InventoryScreen::group_list_text(std::string_view group_spec) {
  std::string_view rest = group_spec;
  if (rest.rfind("group:", 0) == 0) rest.remove_prefix(6);
  std::vector<std::string> names;
  for (auto& n : split(rest, ","))
    if (!n.empty()) names.push_back(n);
  return {join(names, ", "), names.size()};
}

void InventoryScreen::set_home(const std::string& name, Vec3 pos) {
  api().kv.put("home_" + name, pos_to_string(pos));
}

std::optional<Vec3> InventoryScreen::get_home(const std::string& name) const {
  const auto text = api().kv.get("home_" + name);
  if (!text) return std::nullopt;
  return parse_pos(*text);
}

bool InventoryScreen::go_home(Player& player) const {
  const auto home = get_home(player.name());
  if (!home) return false;
  player.set_pos(*home);
  // Comes after the move, so that the blocks are activated around the new position.
  api().activate_blocks_around_players();
  return true;
}

std::string InventoryScreen::tr_form(std::string_view text) { return forms::escape(text); }

}  // namespace kel::packages::inventory_toolkit
