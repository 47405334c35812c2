#pragma once
// The base world's shared table `default` (api.table<mods::default_::Table>()): the weather
// flag, light constants, form fragments, node sound-table builders and the helpers other mods
// call. The loader makes it anew and fills it while the mod loads.
//
// Callers that look a function up here when they call it follow a replacement (the periodic
// rules reach cool_lava, grow_cactus and grow_papyrus that way, the papyrus reaches dig_up);
// a node definition given one of these functions as a hook at load keeps what it was given
// (the leaves' after_place_leaves).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace mods::default_ {

// How far from the origin (in nodes, on each axis) the map is generated.
inline constexpr int MAP_GENERATION_LIMIT = 31000;

// A node sounds record: "footstep", "dig", "dug" and "place" entries, each a name and a gain.
using NodeSounds = std::map<std::string, kel::SimpleSound>;
// Fills the entries the record lacks and gives the record back; the caller's entries stay.
using SoundBuilder = std::function<NodeSounds(NodeSounds)>;

// What register_fence takes: a node definition and the two fields only the helper reads.
struct FenceDef {
  kel::ItemDef def;
  std::string texture;   // the fence's tile
  std::string material;  // the item or group the recipe takes beside the sticks
};

// A box of positions for the protection test of a growing sapling.
using BoxProtected = std::function<bool(kel::Vec3 minp, kel::Vec3 maxp,
                                        const std::string& player_name, double interval)>;

struct Table {
  // ---- set by the loader ----
  // The boolean setting "weather" read once at load: true, false or absent (absent is off).
  std::optional<bool> weather;
  bool weather_on() const { return weather.value_or(false); }
  static constexpr int LIGHT_MAX = 14;             // the brightest artificial light
  static constexpr int LIGHT_SUN = LIGHT_MAX + 1;  // full sunlight
  std::string gui_bg;
  std::string gui_bg_img;
  std::string gui_slots;
  // Eight hotbar slot backgrounds for the first row of "main" standing at x, y.
  std::function<std::string(double x, double y)> get_hotbar_bg;
  std::string gui_survival_form;

  // ---- functions (node sound tables and shared helpers) ----
  SoundBuilder node_sound_defaults;
  SoundBuilder node_sound_stone_defaults;
  SoundBuilder node_sound_dirt_defaults;
  SoundBuilder node_sound_sand_defaults;
  SoundBuilder node_sound_gravel_defaults;
  SoundBuilder node_sound_wood_defaults;
  SoundBuilder node_sound_leaves_defaults;
  SoundBuilder node_sound_glass_defaults;
  SoundBuilder node_sound_metal_defaults;
  // Appends the non-empty stacks of a node inventory list, in slot order, to drops.
  std::function<void(kel::NodePos pos, const std::string& inventory,
                     std::vector<kel::ItemStack>& drops)>
      get_inventory_drops;
  // Registers the fence node and its recipe.
  std::function<void(const std::string& name, FenceDef def)> register_fence;
  // Digs the node above a dug one when it is the same kind (papyrus columns).
  std::function<void(kel::NodePos pos, kel::Node node, kel::Object* digger)> dig_up;
  // Marks leaves placed by a player who does not sneak (param2 1), so they never decay.
  std::function<void(kel::NodePos pos, kel::Object* placer, kel::ItemStack& itemstack,
                     kel::PointedThing pt)>
      after_place_leaves;
  // Lava becomes its freeze target, with the cooling sound.
  std::function<void(kel::NodePos pos, kel::Node node)> cool_lava;
  // One growth step of a cactus or papyrus column; true when a node was added.
  std::function<bool(kel::NodePos pos, kel::Node node)> grow_cactus;
  std::function<bool(kel::NodePos pos, kel::Node node)> grow_papyrus;
  // Whether the protection query refuses the player anywhere on a lattice over the box.
  BoxProtected intersects_protection;

  // ---- tree growth (the platform's package, set by the `trees` file) ----
  // The saplings' place hook looks this up each time it runs.
  std::function<kel::ItemStack(kel::ItemStack& itemstack, kel::Object* placer, kel::PointedThing pt,
                               const std::string& sapling_name, kel::NodePos minp_rel,
                               kel::NodePos maxp_rel, double interval)>
      sapling_on_place;
  // The saplings' timer hook (bound at registration).
  std::function<bool(kel::NodePos pos, double elapsed)> grow_sapling;

  // ---- map generation (the `mapgen` file; the generator selection calls them at load) ----
  // Each adds its rules; the biome and decoration ones first drop every earlier rule of
  // their kind.
  std::function<void()> register_ores;
  std::function<void()> register_biomes;
  std::function<void()> register_mgv6_decorations;
  std::function<void()> register_decorations;

  // ---- stored by mods of other subsystems; the base world never reads them ----
  std::optional<double> time_speed;
  std::function<void(kel::NodePos pos, int facing, int tail_length)> make_rainbowcat;
  std::function<void(kel::NodePos minp, kel::NodePos maxp, int seed)> generate_rainbowcats;
};

inline Table& table(kel::EngineApi& api) { return api.table<Table>(); }

}  // namespace mods::default_
