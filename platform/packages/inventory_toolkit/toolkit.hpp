#pragma once
// The inventory-screen toolkit: the table `inventory_screen` that the inventory-screen mod
// fills with its operations, and what that mod stands on: the per-player maps, the page and
// button registries, the creative test, the sorted item index, the lite-mode switch and the
// full-mode layout, the craft-guide recipe lists and craft types, the group helpers, the home
// position store and the translator.
//
// Choices of this toolkit:
// - a player is creative with the privilege "creative" or the setting "creative_mode" on;
// - the lite layout is on with the boolean setting "inventory_screen_lite_mode";
// - the default page is "craft";
// - the item index holds the registered items with a description and without the group
//   not_in_creative_inventory, sorted by name (bytes) once and again only when the registry
//   grows, with lower-cased names and descriptions kept for searching;
// - the recipe lists come from the engine's craft registry (shaped and shapeless recipes as
//   craft type "normal", cooking recipes as "cooking"), rebuilt when recipes are added;
// - homes are kept per player in the key-value store (default database, "home_" + name).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/engine_api.hpp"
#include "platform/core/vector.hpp"
#include "platform/objects/player.hpp"

namespace kel::packages::inventory_toolkit {

// A player's layout numbers (form units).
struct Layout {
  int pagecols = 0;
  int pagerows = 0;
  double page_y = 0;
  double formspec_y = 0;
  double main_button_x = 0;
  double main_button_y = 0;
  double craft_result_x = 0;
  double craft_result_y = 0;
  double form_header_y = 0;
  int items_per_page = 0;  // pagecols x pagerows
};

// What a page gives for one rendering; an absent flag counts as true.
struct PageResult {
  std::string formspec;
  std::optional<bool> draw_inventory;
  std::optional<bool> draw_item_list;
};

struct PageDef {
  std::function<PageResult(Player& player, const Layout& layout)> get_formspec;
};

struct ButtonDef {
  std::string name;  // set by the registration
  std::string type = "image";
  std::string image;
  std::optional<std::string> tooltip;
  bool hide_lite = false;
  std::function<void(Player& player)> action;
};

// The screen's state of one player; never stored.
struct PlayerState {
  std::optional<std::string> current_page;
  int64_t current_index = 1;
  std::vector<std::string> filtered_items_list;
  size_t filtered_items_list_size = 0;
  std::string activefilter;
  std::string active_search_direction = "nochange";
  std::string current_searchbox;
  std::optional<std::string> current_item;
  std::string current_craft_direction = "recipe";
  int64_t alternate = 1;
};

// A recipe as the craft guide shows it. `width` is 0 for a shapeless recipe; `items` maps a
// cell index (from 1) to an item name or a "group:" text; empty cells are absent.
struct GuideRecipe {
  std::string type;
  int width = 0;
  std::map<int, std::string> items;
  std::string output;  // item string with count
};

struct CraftTypeDef {
  std::string description;
  std::optional<std::string> icon;
  int width = 3;
  int height = 3;
  std::function<std::pair<int, int>(const GuideRecipe&)> dynamic_display_size;
  std::function<int(const GuideRecipe&)> get_shaped_craft_width;
  bool uses_crafting_grid = false;
};

// An item of the index, for filtering without lower-casing again.
struct IndexedItem {
  const ItemDef* def = nullptr;
  std::string name;
  std::string lower_name;
  std::string lower_description;
};

struct GroupRepresentative {
  std::optional<std::string> item;  // none when the group has no item
  bool sole = false;                // the group's only member
};

// The operations the inventory-screen mod puts into the table (empty until it loads).
struct ScreenOperations {
  std::function<std::string(std::string_view text)> mangle_for_formspec;
  std::function<std::optional<std::string>(std::string_view text)> demangle_for_formspec;
  std::function<std::pair<Layout, bool>(const std::string& name)> get_per_player_formspec;
  std::function<std::string(Player* player, const std::string& page)> get_formspec;
  std::function<void(Player* player, const std::string& page)> set_inventory_formspec;
  std::function<bool(Player* player, const std::string& filter, const std::string& direction)>
      apply_filter;
  std::function<std::vector<std::string>(const std::string& groups)> items_in_group;
  std::function<void(Inventory& inv)> sort_inventory;
};

// The table `inventory_screen`, one per engine (api.table<InventoryScreen>()).
class InventoryScreen : public ScreenOperations {
 public:
  // Binds the table to its engine; the inventory-screen mod calls it first when it loads.
  void install(EngineApi& api) { api_ = &api; }
  EngineApi& api() const;

  // Per-player maps by player name.
  std::map<std::string, PlayerState> players;
  // The toolkit's own per-player records.
  std::map<std::string, Value> toolkit_players;
  PlayerState& state(const std::string& name) { return players[name]; }

  // Pages and buttons.
  void register_page(const std::string& name, PageDef def);
  // Keeps registration order; a button without an action shows the page of its own name.
  void register_button(const std::string& name, ButtonDef def);
  const PageDef* page(const std::string& name) const;
  const std::vector<ButtonDef>& buttons() const { return buttons_; }
  std::string default_page() const { return "craft"; }

  bool is_creative(const std::string& name) const;
  bool lite_mode() const;
  static Layout full_layout();

  // The admitted items, sorted by name; and their names (the all-items list).
  const std::vector<IndexedItem>& item_index();
  std::vector<std::string> all_items();

  // Recipes of an item by direction ("recipe": they make it, "usage": they take it); none
  // when the lists hold nothing for it.
  const std::vector<GuideRecipe>* recipes(const std::string& direction, const std::string& item);
  // The type's record, or the defaults for an unregistered type.
  CraftTypeDef craft_type(const std::string& type) const;
  void register_craft_type(const std::string& type, CraftTypeDef def);

  // The representative item of a group (comma-joined groups: items in all of them).
  GroupRepresentative group_representative(const std::string& groups) const;
  // The group names of a "group:" text as one text, and how many there are.
  static std::pair<std::string, size_t> group_list_text(std::string_view group_spec);

  // Homes: a player's home position, kept across restarts.
  void set_home(const std::string& name, Vec3 pos);
  std::optional<Vec3> get_home(const std::string& name) const;
  // Moves the player home; false when there is no home.
  bool go_home(Player& player) const;

  // The translator (no translations: texts as given) and its form variant (escaped).
  static std::string tr(std::string_view text) { return std::string(text); }
  static std::string tr_form(std::string_view text);

  // Names of the toolkit's own detached inventories of a player.
  static std::string bags_inventory(const std::string& name) { return name + "_bags"; }
  static std::string craftrecipe_inventory(const std::string& name) { return name + "craftrecipe"; }

 private:
  void rebuild_recipes();

  EngineApi* api_ = nullptr;
  std::map<std::string, PageDef> pages_;
  std::vector<ButtonDef> buttons_;
  std::map<std::string, CraftTypeDef> craft_types_;
  std::vector<IndexedItem> index_;
  size_t index_registry_size_ = SIZE_MAX;
  std::map<std::string, std::vector<GuideRecipe>> by_output_;
  std::map<std::string, std::vector<GuideRecipe>> by_input_;
  size_t recipes_count_ = SIZE_MAX;
  size_t recipes_registry_size_ = SIZE_MAX;
};

// The engine's table, bound to it.
InventoryScreen& install(EngineApi& api);

}  // namespace kel::packages::inventory_toolkit
