#pragma once
// Tree growth for the base world's saplings: the growth timer hook, the five tree shapes and
// the protected sapling placing.
//
// - A sapling grows when its timer runs out and it stands on a node of the group `soil`; on
//   anything else it tries again kRetrySeconds later.
// - A grown tree replaces the sapling with its trunk; trunk nodes go only where the node can be
//   built into (air, grass, the sapling), leaves and apples only into air, so a tree never
//   destroys what stands in its way.
// - Each kind fills only the box its sapling's placing tests (offsets from the sapling).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/engine_api.hpp"
#include "platform/mapgen/schematic.hpp"

namespace kel::packages::trees {

enum class Kind { apple, jungle, pine, acacia, aspen };

inline constexpr double kRetrySeconds = 300;

// The kind a sapling grows into; nothing for other names.
std::optional<Kind> kind_of_sapling(std::string_view sapling_name);

// The timer hook: grows the sapling at pos, or restarts its timer. Always false (a restart
// is its own).
bool grow_sapling(EngineApi& api, NodePos pos);

// Writes the tree of the kind with the bottom of its trunk at pos.
void grow_tree(EngineApi& api, NodePos pos, Kind kind);

// The tree of the kind as a structure template, for trees the map generator lays: the same
// shape, at its lowest height and with apples in fixed places, over a bottom layer that keeps
// the ground (chance 0); the trunk stands in the middle of the x and z extent.
mapgen::Schematic tree_template(Kind kind);

// Whether any place of a box is protected against a player, tested on a lattice of at most
// `interval` nodes.
using BoxProtected =
    std::function<bool(Vec3 minp, Vec3 maxp, const std::string& player_name, double interval)>;

// The saplings' place hook. A pointed node with a right-click hook is right-clicked instead
// while the placer does not sneak. A sapling whose grown tree would reach into a place
// protected against the placer (the box minp_rel..maxp_rel around where it would stand) is not
// placed: the placer is told and the violation recorded. Otherwise it is placed as any node
// is. Gives back the stack left in the hand.
ItemStack sapling_on_place(EngineApi& api, ItemStack& itemstack, Object* placer,
                           const PointedThing& pt, const std::string& sapling_name,
                           NodePos minp_rel, NodePos maxp_rel, double interval,
                           const BoxProtected& box_protected);

}  // namespace kel::packages::trees
