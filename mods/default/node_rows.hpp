#pragma once
// The form the node catalogue is written in: one row per node with the columns most nodes
// fill (name, description, groups, sounds, drop) and a list of further fields, each a small
// named setter, applied in order. Hooks are fields too, only where a node behaves.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mods/default/table.hpp"

namespace mods::default_ {

using Field = std::function<void(kel::ItemDef&)>;

// Which sound-table builder a node takes, and the entries passed in to it.
struct Sounds {
  SoundBuilder Table::*builder = nullptr;  // nullptr: the node has no sounds
  NodeSounds given;
};

struct NodeRow {
  std::string name;  // without the namespace "default:"
  std::string description;
  kel::Groups groups;
  Sounds sounds;
  kel::Drop drop = {};  // nothing: the node drops itself
  std::vector<Field> fields = {};
};

// Registers the rows in order as "default:" + name. A node shows the one tile
// "default_<name>.png" unless a field gives tiles; its sounds come from its builder as the
// table holds it at that moment.
void register_rows(kel::EngineApi& api, const std::vector<NodeRow>& rows);
// One row made into a definition, without registering it.
kel::ItemDef make_def(Table& t, const NodeRow& row);

// ---- sounds ----
inline Sounds no_sounds() { return {}; }
inline Sounds default_sounds(NodeSounds given = {}) {
  return {&Table::node_sound_defaults, std::move(given)};
}
inline Sounds stone_sounds(NodeSounds given = {}) {
  return {&Table::node_sound_stone_defaults, std::move(given)};
}
inline Sounds dirt_sounds(NodeSounds given = {}) {
  return {&Table::node_sound_dirt_defaults, std::move(given)};
}
inline Sounds sand_sounds() { return {&Table::node_sound_sand_defaults, {}}; }
inline Sounds gravel_sounds() { return {&Table::node_sound_gravel_defaults, {}}; }
inline Sounds wood_sounds() { return {&Table::node_sound_wood_defaults, {}}; }
inline Sounds leaves_sounds() { return {&Table::node_sound_leaves_defaults, {}}; }
inline Sounds glass_sounds() { return {&Table::node_sound_glass_defaults, {}}; }
inline Sounds metal_sounds() { return {&Table::node_sound_metal_defaults, {}}; }

// ---- drops ----
// At most one item: `rare` with the rarity (one in n), else `otherwise`.
kel::DropTable rare_or(const std::string& rare, int rarity, const std::string& otherwise);

// ---- fields ----
namespace fields {

Field tiles(std::vector<std::string> names);
inline Field tile(std::string name) { return tiles({std::move(name)}); }
Field special_tiles(std::vector<std::string> names);
// Options of the tiles by position ({} for a plain tile): animation, backface culling, ...
Field tile_options(nlohmann::json options);
Field special_tile_options(nlohmann::json options);
Field drawtype(std::string d);
Field paramtype_light();
Field paramtype2(std::string p);
// paramtype2 "facedir" and always placed with param2 0.
Field facedir_fixed();
Field not_ground_content();
Field sunlight_propagates();
Field walk_through();  // walkable false
Field buildable_to();
Field floodable();
Field climbable();
Field not_pointable();
Field not_diggable();
Field light_source(int level);
Field damage_per_second(int damage);
Field drowning(int amount);
Field leveled(int level);
Field melt(std::string target);
Field freeze(std::string target);
Field inventory_image(std::string image);
Field wield_image(std::string image);
// Inventory and wield image alike.
Field images(std::string image);
Field visual_scale(double scale);
Field waving(int kind);
Field use_texture_alpha();
Field alpha(int value);
Field post_effect_color(int a, int r, int g, int b);
// A fixed selection box from (x1, y1, z1) to (x2, y2, z2) in node units.
Field selection_box_fixed(double x1, double y1, double z1, double x2, double y2, double z2);
// A field only the renderer or the map converter reads, kept as given.
Field extra(std::string key, nlohmann::json value);
// Any other change, for hooks and the like.
inline Field with(Field f) { return f; }
// The place hook of trunks and cactus: the platform's rotating placement.
Field rotating_placement(kel::EngineApi& api);

}  // namespace fields

}  // namespace mods::default_
