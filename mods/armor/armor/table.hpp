#pragma once
// The worn-armour mod's shared table `armor` (api.table<mods::armor::Table>()): the
// configuration, the per-player records and the functions other code reaches through it, so
// that a package replacing one changes every caller.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/armor/armor/config.hpp"
#include "platform/api/engine_api.hpp"

namespace mods::armor {

// What get_valid_player gives for a player that has everything the armour code needs.
struct ValidPlayer {
  std::string name;
  kel::Inventory* player_inv = nullptr;
  kel::Inventory* armor_inv = nullptr;  // the detached "<name>_armor"
  kel::Vec3 pos;
};

struct TextureRecord {
  std::string skin, armor = "armor_trans.png", wielditem = "armor_trans.png",
                    preview = "character_preview.png";
};

// The armour values of a player.
struct ArmorValues {
  double state = 0, count = 0, level = 0, heal = 0, jump = 1, speed = 1, gravity = 1, fire = 0,
         water = 0, radiation = 0;
};

// Which inventory menu shows the armour.
enum class InventoryRoute { none, inventory_plus, inventory_screen, inventory_enhanced };
enum class SkinSource { none, skins, simple_skins, u_skins, wardrobe };

struct Table {
  Config config;
  InventoryRoute route = InventoryRoute::none;
  SkinSource skin_source = SkinSource::none;

  double timer = 0;
  std::vector<std::string> elements = {"head", "torso", "legs", "feet"};
  std::vector<std::string> physics = {"jump", "speed", "gravity"};
  std::string formspec;
  std::map<std::string, TextureRecord> textures;
  std::map<std::string, ArmorValues> def;
  std::string default_skin = "character";
  std::string version = "0.4.5";

  std::function<std::optional<ValidPlayer>(kel::Player* player, const std::string& tag)>
      get_valid_player;
  std::function<void(kel::Player* player)> set_player_armor;
  std::function<void(kel::Player* player)> update_player_visuals;
  std::function<std::string(const std::string& name)> get_player_skin;
  std::function<std::optional<std::string>(const std::string& name)> get_preview;
  std::function<void(kel::Player* player)> update_armor;
  std::function<std::string(const std::string& name)> get_armor_formspec;
  std::function<void(kel::Player* player)> update_inventory;
  // Only when ARMOR_DROP or ARMOR_DESTROY is on.
  std::function<void(kel::Vec3 pos, const kel::ItemStack& stack)> drop_armor;

  // The player's current inventory-screen page (set where that screen is the route).
  std::function<std::string(const std::string& name)> current_page;
  // Shows a page of the inventory screen (set where that screen is the route).
  std::function<void(kel::Player* player, const std::string& page)> show_inventory_page;

  // Death handovers still waiting for their delay, completed at shutdown so nothing is lost.
  std::map<uint64_t, std::function<void()>> pending_handovers;
  uint64_t next_handover = 0;
};

inline Table& table(kel::EngineApi& api) { return api.table<Table>(); }

// The material of an item name: the text after the last "_" that follows the ":", when at
// least one character stands between the ":" and that "_" and at least one after it.
std::optional<std::string> material_of(const std::string& item);

// Loading steps, in order.
void load_summation(kel::EngineApi& api);  // the functions of the table
void load_form(kel::EngineApi& api);       // form, page and submission callback
void load_events(kel::EngineApi& api);     // join, damage, step, death, "kill"
void load_admin(kel::EngineApi& api);      // the admin set
void load_page(kel::EngineApi& api);       // the inventory screen's armour page and button

}  // namespace mods::armor
