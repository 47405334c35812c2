// Placing: item_place_node, item_place, item_place_object, item_secondary_use.
#include <algorithm>
#include <utility>

#include "builtin/game/falling.hpp"
#include "builtin/game/item_interactions.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Node;
using kel::NodePos;
using kel::Object;
using kel::PlaceResult;
using kel::PointedThing;

// No placer gives the empty name, which the protection query and the log lines then use.
std::string name_of(const Object* o) { return o ? o->get_player_name() : std::string(); }

// A name without a definition counts as the node defaults: not buildable_to.
bool buildable_to(const EngineApi& api, const std::string& name) {
  const kel::ItemDef* def = api.items.get(name);
  return def && def->node.buildable_to;
}

// param2 of the new node, first rule that applies; nothing when none applies.
std::optional<int> new_param2(EngineApi& api, const kel::ItemDef& def, const Object* placer,
                              const PointedThing& pt, std::optional<int> param2) {
  // The definition's fixed value wins even over a param2 the caller passed. In the rules below a
  // passed param2 switches the computed direction off. Wallmounted looks from above to under: for
  // a floor click the difference is (0, -1, 0), which gives 1.
  if (def.node.place_param2) return def.node.place_param2;
  // Both directions use the above position, even when the target is the under position.
  if (def.node.paramtype2 == "wallmounted" && !param2)
    return api.dir_to_wallmounted((pt.under - pt.above).to_vec());
  // The direction runs from the placer to the above position, so a placer at the origin and an
  // above of (3, 0, 1) give 1. Without a placer there is no direction, and the new node keeps
  // param2 0.
  if (def.node.paramtype2 == "facedir" && !param2) {
    if (!placer) return std::nullopt;
    const int facedir = api.dir_to_facedir(pt.above.to_vec() - placer->get_pos(), false);
    api.log.action("facedir: " + std::to_string(facedir));
    return facedir;
  }
  return param2;
}

// Runs all its own checks before it touches the map, so a refusal leaves both the world and the
// stack as they were. The second part of the result is true when placed, false when refused, and
// nothing when protection refused.
PlaceResult item_place_node(EngineApi& api, ItemStack& itemstack, Object* placer, PointedThing pt,
                            std::optional<int> param2) {
  const kel::ItemDef* def = api.items.get(itemstack.name);
  if (itemstack.empty() || !def || !def->is_node() || pt.type != PointedThing::Type::node)
    return {itemstack, false};
  const std::string name = name_of(placer);

  // Both nodes must be loaded, because the choice of target below depends on both names.
  const auto under = api.map.get_node_or_nil(pt.under);
  const auto above = api.map.get_node_or_nil(pt.above);
  if (!under || !above) {
    api.log.info(name + " tried to place" + " node in unloaded position " +
                 kel::pos_to_string(pt.above));
    return {itemstack, false};
  }

  // The under position has precedence: when the clicked node can be built to, it is replaced even
  // if the one above could be too. Only when neither can be is the placement refused.
  const bool under_buildable = buildable_to(api, under->name);
  if (!under_buildable && !buildable_to(api, above->name)) {
    api.log.info(name + " tried to place" + " node in invalid position " +
                 kel::pos_to_string(pt.above) + ", replacing " + above->name);
    return {itemstack, false};
  }
  NodePos target = pt.above;
  if (under_buildable) {
    api.log.info("node under is buildable to");
    target = pt.under;
  }

  // The query first: a protection mod's query tells the player, so it is asked once, and
  // the privilege only matters when the query refuses.
  if (api.is_protected(target.to_vec(), name) &&
      !api.check_player_privs(name, {"protection_bypass"}).ok) {
    api.log.action(name + " tried to place " + def->name + " at protected position " +
                   kel::pos_to_string(target));
    api.record_protection_violation(target.to_vec(), name);
    return {itemstack, std::nullopt};
  }

  api.log.action(name + " places node " + def->name + " at " + kel::pos_to_string(target));
  // Read before the map changes, since the level rule and the callbacks below need the node that
  // was replaced.
  const Node oldnode = api.map.get_node(target);

  Node newnode{def->name, 0, 0};
  // Clamped before the cast, which would otherwise wrap: 300 becomes 255 here and not 44.
  if (const auto p2 = new_param2(api, *def, placer, pt, param2))
    newnode.param2 = static_cast<uint8_t>(std::clamp(*p2, 0, 255));

  // The new node is handed over because it is not in the map yet; checking after the write would
  // mean undoing it.
  if (def->group("attached_node") != 0 && !check_attached_node(api, target, newnode)) {
    api.log.action("attached node " + def->name + " can not be placed at " +
                   kel::pos_to_string(target));
    return {itemstack, false};
  }

  const kel::ItemDef* olddef = api.items.get_node_def(oldnode.name);
  if (olddef && olddef->node.leveled.value_or(0) > 0 &&
      (newnode.name == oldnode.name || newnode.name == olddef->node.liquid_alternative_flowing ||
       newnode.name == olddef->node.liquid_alternative_source)) {
    // Placing onto a leveled node of the same kind, or onto one whose liquid alternative is the
    // new node, raises its level and does not replace it. The amount is the caller's param2, not
    // the one computed for newnode; absent or below 1 it is 1.
    api.map.add_node_level(target, param2 && *param2 >= 1 ? *param2 : 1);
  } else {
    api.map.set_node(target, newnode);
  }

  // A true from the hook or from any callback keeps the item, and no later answer turns that back.
  // The item is taken at the very end, so the hooks are called before the count drops. Nothing
  // after the hook reads def, which a new registration could have replaced.
  bool take_item = true;
  if (def->after_place_node) {
    const auto hook = def->after_place_node;  // the hook may re-register its own item
    if (hook(target, placer, itemstack, pt)) take_item = false;
  }
  // Every callback runs and gets its own copies, whatever the earlier ones did.
  for (const auto& cb : api.on_placenode.snapshot()) {
    api.run_callback(cb.mod, [&] {
      if (cb.fn(target, newnode, placer, oldnode, itemstack, pt)) take_item = false;
    });
  }
  if (take_item) itemstack.take_item(1);
  return {itemstack, true};
}

// A right-click hook of the clicked node comes first, unless the placer sneaks or there is none.
// Otherwise a node item goes on to the item_place_node slot.
PlaceResult item_place(EngineApi& api, ItemStack& itemstack, Object* placer, PointedThing pt,
                       std::optional<int> param2) {
  if (pt.type == PointedThing::Type::node && placer && !kel::is_sneaking(placer)) {
    const Node node = api.map.get_node(pt.under);
    const kel::ItemDef* ndef = api.items.get_node_def(node.name);
    if (ndef && ndef->on_rightclick) {
      const auto hook = ndef->on_rightclick;
      auto result = hook(pt.under, node, placer, itemstack, pt);
      // The hook ends the placing whatever it did. A stack it returns becomes the result; if it
      // returns nothing, the current stack stands.
      return {result ? std::move(*result) : itemstack, false};
    }
  }
  const kel::ItemDef* def = api.items.get(itemstack.name);
  if (!itemstack.empty() && def && def->is_node())
    return api.item_place_node(itemstack, placer, std::move(pt), param2);
  // Not a node item, so no placement was tried: nothing, as opposed to the false of a refused one.
  return {itemstack, std::nullopt};
}

ItemStack item_place_object(EngineApi& api, ItemStack& itemstack, Object* placer, PointedThing pt) {
  (void)placer;
  // With the flag set, a pointed node gives the position on its near side and not the inside of
  // the node. Pointing at nothing gives no position, and the stack comes back whole.
  const auto pos = api.get_pointed_thing_position(std::move(pt), true);
  // Taken only once the item stands in the world, so a failed spawn loses nothing.
  if (pos && api.add_item(*pos, itemstack.peek_item(1))) itemstack.take_item(1);
  return itemstack;
}

}  // namespace

void install_item_place(EngineApi& api) {
  api.item_place_node.set(
      [&api](ItemStack& s, Object* placer, PointedThing pt, std::optional<int> param2) {
        return item_place_node(api, s, placer, std::move(pt), param2);
      });
  api.item_place.set(
      [&api](ItemStack& s, Object* placer, PointedThing pt, std::optional<int> param2) {
        return item_place(api, s, placer, std::move(pt), param2);
      });
  api.item_place_object.set([&api](ItemStack& s, Object* placer, PointedThing pt) {
    return item_place_object(api, s, placer, std::move(pt));
  });
  // By default a secondary use does nothing and hands the stack back.
  api.item_secondary_use.set([](ItemStack& s, Object*) { return s; });
}

}  // namespace builtin::game
