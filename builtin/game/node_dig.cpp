// Punching and digging: node_punch, node_dig, handle_node_drops.
#include <utility>

#include "builtin/game/item_interactions.hpp"
#include "platform/core/text.hpp"
#include "platform/items/tool.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Node;
using kel::NodePos;
using kel::Object;
using kel::PointedThing;
using kel::Vec3;

void node_punch(EngineApi& api, NodePos pos, const Node& node, Object* puncher,
                const std::optional<PointedThing>& pt) {
  // Each callback gets its own copies (the list takes them by value).
  for (const auto& cb : api.on_punchnode.snapshot())
    api.run_callback(cb.mod, [&] { cb.fn(pos, node, puncher, pt); });
}

// Within a quarter node of the dug position; x, then y, then z.
Vec3 scatter(EngineApi& api, NodePos pos) {
  Vec3 p = pos.to_vec();
  p.x += api.random.next_double() / 2 - 0.25;
  p.y += api.random.next_double() / 2 - 0.25;
  p.z += api.random.next_double() / 2 - 0.25;
  return p;
}

void spawn_drop(EngineApi& api, NodePos pos, const ItemStack& stack) {
  if (stack.empty() || api.add_item(scatter(api, pos), stack)) return;
  api.log.warning("Lost item " + stack.to_string() + ": it could not be dropped at " +
                  kel::pos_to_string(pos));
}

void handle_node_drops(EngineApi& api, NodePos pos, const std::vector<std::string>& drops,
                       Object* digger) {
  kel::Player* player = digger ? digger->as_player() : nullptr;
  for (const auto& drop : drops) {
    ItemStack stack = ItemStack::parse(drop, &api.items);
    // A digger without an inventory still gets the drops: on the ground, not lost.
    if (player) stack = player->inventory().add_item("main", std::move(stack));
    spawn_drop(api, pos, stack);
  }
}

void node_dig(EngineApi& api, NodePos pos, const Node& node, Object* digger) {
  const kel::ItemDef* def = api.items.get(node.name);
  const std::string name = digger ? digger->get_player_name() : std::string();
  // A name without a definition counts as the node defaults: diggable, no permission hook.
  const bool diggable = !def || def->node.diggable;
  if (!diggable || (def && def->can_dig && !def->can_dig(pos, digger))) {
    api.log.info(name + " tried to dig " + node.name + " which is not diggable " +
                 kel::pos_to_string(pos));
    return;
  }
  if (api.is_protected(pos.to_vec(), name) &&
      !api.check_player_privs(name, {"protection_bypass"}).ok) {
    api.log.action(name + " tried to dig " + node.name + " at protected position " +
                   kel::pos_to_string(pos));
    api.record_protection_violation(pos.to_vec(), name);
    return;
  }
  api.log.action(name + " digs " + node.name + " at " + kel::pos_to_string(pos));

  kel::Player* player = digger ? digger->as_player() : nullptr;
  ItemStack wielded = player ? player->get_wielded_item() : ItemStack{};
  const std::string toolname = wielded.empty() ? std::string() : wielded.name;
  // The drops follow the tool as it was before this dig wore it.
  const std::vector<std::string> drops = api.get_node_drops(node.name, toolname);

  const kel::ItemDef* wdef = api.items.get(toolname);
  const kel::DigParams dp = kel::get_dig_params(def ? def->groups : kel::Groups{},
                                                kel::get_tool_capabilities(wielded, api.items));
  if (wdef && wdef->after_use) {
    const auto hook = wdef->after_use;
    if (auto result = hook(wielded, digger, node, dp)) wielded = std::move(*result);
  } else if (!api.settings.get_bool_or("creative_mode", false) && wdef &&
             wdef->type == kel::ItemType::tool) {
    // Only tools wear: wear on a stack of dirt would take the whole stack at once.
    wielded.add_wear(dp.wear);
  }
  // Written back before the drops, so a drop that stacks onto the wielded item is kept.
  if (player) player->set_wielded_item(wielded);

  api.handle_node_drops(pos, drops, digger);

  // The metadata copy is taken only for a hook that gets it, while the node still stands.
  const auto after_dig = def ? def->after_dig_node : decltype(def->after_dig_node){};
  std::optional<kel::MetaTable> oldmeta;
  if (after_dig) oldmeta = api.map.meta(pos).to_table();
  api.map.remove_node(pos);
  if (after_dig) after_dig(pos, node, std::move(*oldmeta), digger);
  // run_callback names the callback's mod as the one running next.
  for (const auto& cb : api.on_dignode.snapshot())
    api.run_callback(cb.mod, [&] { cb.fn(pos, node, digger); });
}

}  // namespace

void install_node_dig(EngineApi& api) {
  api.node_punch.set(
      [&api](NodePos pos, Node node, Object* puncher, std::optional<PointedThing> pt) {
        node_punch(api, pos, node, puncher, pt);
      });
  api.node_dig.set(
      [&api](NodePos pos, Node node, Object* digger) { node_dig(api, pos, node, digger); });
  api.handle_node_drops.set([&api](NodePos pos, std::vector<std::string> drops, Object* digger) {
    handle_node_drops(api, pos, drops, digger);
  });
}

}  // namespace builtin::game
