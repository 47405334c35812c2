// The default records of the four kinds of definitions, the completion of registered
// definitions from them, and the runtime's hand.
#include <utility>

#include "builtin/game/item_interactions.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemDef;
using kel::ItemStack;
using kel::ItemType;
using kel::NodePos;
using kel::Object;
using kel::PointedThing;

// The forwarding hooks look the slot up when they are called, never when they are made, so
// a replaced api.item_place reaches every definition registered before the replacement.
auto forward_place(EngineApi* api) {
  return [api](ItemStack& itemstack, Object* placer, PointedThing pt) -> std::optional<ItemStack> {
    return api->item_place(itemstack, placer, std::move(pt), std::nullopt).stack;
  };
}

// Unlike the place hook this passes on the result of item_drop as it is, so an empty optional from
// a failed spawn reaches the caller.
auto forward_drop(EngineApi* api) {
  return [api](ItemStack& itemstack, Object* dropper, kel::Vec3 pos) {
    return api->item_drop(itemstack, dropper, pos);
  };
}

// The pointed thing is discarded here, because item_secondary_use is called with the stack and the
// user alone.
auto forward_secondary_use(EngineApi* api) {
  return [api](ItemStack& itemstack, Object* user, PointedThing) -> std::optional<ItemStack> {
    return api->item_secondary_use(itemstack, user);
  };
}

auto forward_punch(EngineApi* api) {
  return [api](NodePos pos, kel::Node node, Object* puncher, std::optional<PointedThing> pt) {
    api->node_punch(pos, std::move(node), puncher, std::move(pt));
  };
}

auto forward_dig(EngineApi* api) {
  return [api](NodePos pos, kel::Node node, Object* digger) {
    api->node_dig(pos, std::move(node), digger);
  };
}

// The hooks keep the address of api, so the engine object must outlive these records and every
// definition completed from them. A hook left unset in a record stays unset in the completed
// definition: craft and tool get no punch or dig hook, and none gets no drop hook either.
ItemDefaults make_defaults(EngineApi& api) {
  ItemDefaults d;
  d.node.type = ItemType::node;
  d.node.on_place = forward_place(&api);
  d.node.on_drop = forward_drop(&api);
  d.node.on_punch = forward_punch(&api);
  d.node.on_dig = forward_dig(&api);
  // Node properties nobody in the game reads; kept so every node carries the full record.
  d.node.extra = {
      {"visual_scale", 1.0},
      {"alpha", 255},
      {"post_effect_color", {{"a", 0}, {"r", 0}, {"g", 0}, {"b", 0}}},
      {"selection_box", {{"type", "regular"}}},
      {"legacy_facedir_simple", false},
      {"legacy_wallmounted", false},
  };

  d.craft.type = ItemType::craft;
  d.craft.on_place = forward_place(&api);
  d.craft.on_drop = forward_drop(&api);
  d.craft.on_secondary_use = forward_secondary_use(&api);

  d.tool.type = ItemType::tool;
  d.tool.stack_max = 1;
  d.tool.on_place = forward_place(&api);
  d.tool.on_drop = forward_drop(&api);
  d.tool.on_secondary_use = forward_secondary_use(&api);

  d.none.type = ItemType::none;
  d.none.on_place = forward_place(&api);
  d.none.on_secondary_use = forward_secondary_use(&api);
  return d;
}

// The return after the switch serves ItemType::none and also catches a value outside the
// enumeration, so a reference to a valid record comes back in every case.
const ItemDef& record_of(const ItemDefaults& d, ItemType type) {
  switch (type) {
    case ItemType::node:
      return d.node;
    case ItemType::craft:
      return d.craft;
    case ItemType::tool:
      return d.tool;
    case ItemType::none:
      break;
  }
  return d.none;
}

template <class Hook>
void fill(Hook& hook, const Hook& from) {
  if (!hook) hook = from;
}

// Fills only what the registration left open, so a hook set by a mod wins over the default, and a
// second completion of the same definition changes nothing.
void complete(const ItemDefaults& defaults, ItemDef& def) {
  const ItemDef& rec = record_of(defaults, def.type);
  fill(def.on_place, rec.on_place);
  fill(def.on_drop, rec.on_drop);
  fill(def.on_secondary_use, rec.on_secondary_use);
  fill(def.on_punch, rec.on_punch);
  fill(def.on_dig, rec.on_dig);
  // DEFAULT_STACK_MAX doubles as the mark for "not set": a tool left at that value ends with 1,
  // while a tool registered with another maximum keeps it.
  if (def.stack_max == kel::DEFAULT_STACK_MAX) def.stack_max = rec.stack_max;
  // Keys are matched at the top level only; a selection_box given by the mod is kept whole and not
  // merged with the default one.
  for (const auto& [key, value] : rec.extra) def.extra.try_emplace(key, value);
}

// Bare hands dig soft material slowly and never wear.
kel::ToolCapabilities hand_capabilities() {
  kel::ToolCapabilities caps;
  caps.full_punch_interval = 0.9;
  caps.max_drop_level = 0;
  caps.groupcaps["crumbly"] = {{{2, 3.0}, {3, 0.7}}, 0, 1};
  caps.groupcaps["snappy"] = {{{3, 0.4}}, 0, 1};
  caps.groupcaps["oddly_breakable_by_hand"] = {{{1, 3.5}, {2, 2.0}, {3, 0.7}}, 0, 1};
  caps.damage_groups["fleshy"] = 1;
  return caps;
}

}  // namespace

// The order matters: the completion hook reads the defaults table, so the table is stored first,
// and the override of "air" calls the hook, so the hook is set before it.
void install_item_defaults(EngineApi& api) {
  api.emplace_table<ItemDefaults>(make_defaults(api));
  api.complete_item_def.set([&api](ItemDef& def) { complete(api.table<ItemDefaults>(), def); });
  // "air" exists before any completion does.
  api.items.override_item("air", [&api](ItemDef& def) { api.complete_item_def(def); });

  ItemDef hand;
  hand.tool_capabilities = hand_capabilities();
  api.register_item("", std::move(hand));
}

// The defaults may come last or first as far as forwarding goes, since a slot such as
// api.item_drop needs to be filled only by the time a hook is called.
void load_item(EngineApi& api) {
  install_item_place(api);
  install_item_drop_eat(api);
  install_node_dig(api);
  install_item_defaults(api);
}

}  // namespace builtin::game
