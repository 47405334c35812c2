#pragma once
// The default item and node interactions: placing, dropping, eating, punching and digging,
// and the default records that every registered definition is completed from.
//
// Everything is installed into the engine API's slots, and every caller (these functions
// among themselves included) calls through the slots when it calls, so a mod that replaces
// api.item_place or api.node_dig changes every item and node that brings no hook of its own.
#include "platform/api/engine_api.hpp"

namespace builtin::game {

// Ten years of 365 days: what a player drops stays until someone picks it up.
inline constexpr double kPlayerDropTtl = 86400.0 * 365 * 10;

// The default record of each kind of definition. The engine holds one instance
// (api.table<ItemDefaults>()); completion reads it when a definition is registered.
struct ItemDefaults {
  kel::ItemDef node;   // nodedef_default
  kel::ItemDef craft;  // craftitemdef_default
  kel::ItemDef tool;   // tooldef_default
  kel::ItemDef none;   // noneitemdef_default: the hand and items without a definition
};

// item_place_node, item_place, item_place_object, item_secondary_use.
void install_item_place(kel::EngineApi& api);
// item_drop, do_item_eat, item_eat.
void install_item_drop_eat(kel::EngineApi& api);
// node_punch, node_dig, handle_node_drops.
void install_node_dig(kel::EngineApi& api);
// The four records, the complete_item_def slot and the hand. A tool whose stack_max is left
// at the item default (99) is taken not to have set it and stacks to 1: the record cannot
// tell an explicit 99 from an absent one.
void install_item_defaults(kel::EngineApi& api);

// All of the above, in that order: step 3 of the server load order.
void load_item(kel::EngineApi& api);

}  // namespace builtin::game
