#include "platform/api/client_actions.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/core/text.hpp"
#include "platform/items/tool.hpp"

namespace kel {

namespace {

// Time since the last punch for a player who never punched: a full-strength punch.
constexpr double kFirstPunchInterval = 1000000;

// The game time of each player's last object punch, for the punch interval.
struct PunchClock {
  std::map<std::string, double> last;
};

ActionResult refuse(std::string why) { return {false, std::move(why), std::nullopt}; }

// The sound of the kind ("dig", "dug", "place", ...) from a node definition's sound table.
void play_node_sound(EngineApi& api, const ItemDef* def, const std::string& kind,
                     SoundParams params) {
  if (!def) return;
  const auto it = def->node.sounds.find(kind);
  if (it == def->node.sounds.end()) return;
  params.gain = it->second.gain;
  api.sound_play(it->second.name, params);
}

// The mod that registered a definition, from its name; "??" for names without one.
std::string mod_of(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos || colon == 0 ? "??" : name.substr(0, colon);
}

// The hook of an item. An item without a definition gets the default record of items
// without one. The hook is a copy: it may re-register its own item while it runs.
template <class Hook>
Hook item_hook(EngineApi& api, const std::string& itemname, Hook ItemDef::*member) {
  if (const ItemDef* def = api.items.get(itemname)) return def->*member;
  ItemDef none;
  none.name = itemname;
  if (api.complete_item_def) api.complete_item_def(none);
  return none.*member;
}

// Runs a hook as a callback of the mod behind `owner` (an item or node name): an exception
// is logged and the action ends there.
void run_hook(EngineApi& api, const std::string& owner, const std::function<void()>& fn) {
  api.run_callback(mod_of(owner), fn);
  api.objects.flush_removed();
}

// The acting player, or why the engine refuses to act for them.
ActionResult check_actor(EngineApi& api, const std::string& name, Player*& player) {
  player = api.is_connected(name) ? api.get_player_by_name(name) : nullptr;
  if (!player) return refuse(name + " is not connected");
  if (player->is_dead()) return refuse(name + " is dead");
  if (!api.check_player_privs(name, {"interact"}).ok)
    return refuse(name + " lacks the privilege interact");
  return {};
}

// The player is looked up again after a hook: the hook may have disconnected them.
void write_back(EngineApi& api, const std::string& name, const ItemStack& stack) {
  if (Player* player = api.get_player_by_name(name)) player->set_wielded_item(stack);
}

ActionResult punch_node(EngineApi& api, Player& player, const PointedThing& pt) {
  const auto node = api.map.get_node_or_nil(pt.under);
  if (!node) return refuse(pos_to_string(pt.under) + " is not loaded");
  const ItemDef* def = api.items.get_node_def(node->name);
  auto hook = def ? def->on_punch : decltype(def->on_punch){};
  if (!hook)
    hook = [&api](NodePos pos, Node n, Object* puncher, std::optional<PointedThing> p) {
      api.node_punch(pos, std::move(n), puncher, std::move(p));
    };
  ActorScope actor(api, "player:" + player.name());
  api.stats.add("punch", player.name());
  run_hook(api, node->name, [&] { hook(pt.under, *node, &player, pt); });
  return {};
}

ActionResult punch_object(EngineApi& api, Player& player, Object* target) {
  if (!target || target->is_removed()) return refuse("no such object");
  if (target == &player) return refuse(player.name() + " can not punch themselves");
  const ToolCapabilities caps = get_tool_capabilities(player.get_wielded_item(), api.items);
  auto& clock = api.table<PunchClock>().last;
  const double now = api.get_gametime();
  const auto last = clock.find(player.name());
  const double interval = last == clock.end() ? kFirstPunchInterval : now - last->second;
  clock[player.name()] = now;
  const Vec3 dir = (target->get_pos() - player.get_eye_pos()).normalized();
  ActorScope actor(api, "player:" + player.name());
  api.stats.add("punch", player.name());
  run_hook(api, target->entity_name(), [&] { target->punch(&player, interval, caps, dir); });
  return {};
}

// Adds what a drop hook gave back to what stayed in the slot; what does not fit goes to
// "main", then to the ground at the player's feet.
ItemStack merge_back(EngineApi& api, Player& player, ItemStack rest, const ItemStack& back) {
  ItemStack leftover = rest.add_item(back, &api.items);
  if (!leftover.empty()) leftover = player.inventory().add_item("main", std::move(leftover));
  if (!leftover.empty() && !api.add_item(player.get_pos(), leftover))
    api.log.warning("Lost item " + leftover.to_string() + " of " + player.name());
  return rest;
}

// A right-click without sneak on a node that keeps a form in its metadata, and whose type
// has no right-click hook, opens that form instead of placing.
bool show_node_form(EngineApi& api, const Player& player, NodePos pos) {
  if (is_sneaking(&player)) return false;
  const auto node = api.map.get_node_or_nil(pos);
  if (!node) return false;
  const ItemDef* def = api.items.get_node_def(node->name);
  if (def && def->on_rightclick) return false;
  const NodeMetadata* meta = api.map.get_meta(pos);
  if (!meta || meta->get_string("formspec").empty()) return false;
  api.show_formspec(player.name(), nodemeta_name(pos),
                    substitute_meta_fields(meta->get_string("formspec"), *meta));
  return true;
}

}  // namespace

PointedThing pointed_node_from(const Player& player, NodePos under) {
  const Vec3 d = player.get_eye_pos() - under.to_vec();
  const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  NodePos step{0, d.y >= 0 ? 1 : -1, 0};
  if (ay < ax || ay < az)
    step = ax >= az ? NodePos{d.x >= 0 ? 1 : -1, 0, 0} : NodePos{0, 0, d.z >= 0 ? 1 : -1};
  return PointedThing::node(under, under + step);
}

bool is_face_neighbour(NodePos under, NodePos above) {
  const NodePos d = above - under;
  return std::abs(d.x) + std::abs(d.y) + std::abs(d.z) == 1;
}

ActionResult client_place(EngineApi& api, const std::string& name, const PointedThing& pt) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  if (pt.type != PointedThing::Type::node) return refuse("placing needs a pointed node");
  if (show_node_form(api, *player, pt.under)) return {};
  ActorScope actor(api, "player:" + name);
  api.stats.add("place", name);
  ItemStack stack = player->get_wielded_item();
  const auto hook = item_hook(api, stack.name, &ItemDef::on_place);
  if (!hook) return {};
  const auto under_before = api.map.get_node_or_nil(pt.under);
  const auto above_before = api.map.get_node_or_nil(pt.above);
  std::optional<ItemStack> result;
  run_hook(api, stack.name, [&] { result = hook(stack, player, pt); });
  if (result) write_back(api, name, *result);
  // Placing writes into the pointed node when that can be built into, else beside it. A new
  // node there, or more of the placed one (a level added), was placed; a right-click hook that
  // only turned the pointed node placed nothing.
  const std::string placed = api.items.resolve_alias(stack.name);
  using Before = std::pair<NodePos, std::optional<Node>>;
  for (const auto& [pos, before] :
       {Before{pt.under, under_before}, Before{pt.above, above_before}}) {
    const auto now = api.map.get_node_or_nil(pos);
    if (!now || now == before || (before && before->name == now->name && now->name != placed))
      continue;
    play_node_sound(api, api.items.get_node_def(now->name), "place", {.pos = pos.to_vec()});
    break;
  }
  return {};
}

ActionResult client_rightclick(EngineApi& api, const std::string& name, const PointedThing& pt) {
  switch (pt.type) {
    case PointedThing::Type::node:
      return client_place(api, name, pt);
    case PointedThing::Type::none:
      return client_secondary_use(api, name);
    case PointedThing::Type::object:
      break;
  }
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  Object* target = pt.ref;
  if (!target || target->is_removed()) return refuse("no such object");
  ActorScope actor(api, "player:" + name);
  run_hook(api, target->entity_name(), [&] { target->right_click(player); });
  return {};
}

ActionResult client_secondary_use(EngineApi& api, const std::string& name) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  ActorScope actor(api, "player:" + name);
  api.stats.add("use", name);
  ItemStack stack = player->get_wielded_item();
  const auto hook = item_hook(api, stack.name, &ItemDef::on_secondary_use);
  if (!hook) return {};
  std::optional<ItemStack> result;
  run_hook(api, stack.name, [&] { result = hook(stack, player, PointedThing{}); });
  if (result) write_back(api, name, *result);
  return {};
}

ActionResult client_use(EngineApi& api, const std::string& name, const PointedThing& pt) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  ItemStack stack = player->get_wielded_item();
  const auto hook = item_hook(api, stack.name, &ItemDef::on_use);
  if (!hook) {
    if (pt.type == PointedThing::Type::node) return punch_node(api, *player, pt);
    if (pt.type == PointedThing::Type::object) return punch_object(api, *player, pt.ref);
    return {};
  }
  ActorScope actor(api, "player:" + name);
  api.stats.add("use", name);
  std::optional<ItemStack> result;
  run_hook(api, stack.name, [&] { result = hook(stack, player, pt); });
  if (result) write_back(api, name, *result);
  return {};
}

ActionResult client_drop(EngineApi& api, const std::string& name, std::optional<uint32_t> count) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  const ItemStack whole = player->get_wielded_item();
  if (whole.empty()) return refuse(name + " wields nothing");
  const auto hook = item_hook(api, whole.name, &ItemDef::on_drop);
  if (!hook) return refuse(whole.name + " can not be dropped");
  ActorScope actor(api, "player:" + name);
  api.stats.add("drop", name);
  ItemStack rest = whole;
  ItemStack dropped = rest.take_item(count.value_or(whole.count));
  std::optional<ItemStack> result;
  run_hook(api, whole.name, [&] { result = hook(dropped, player, player->get_pos()); });
  Player* after = api.get_player_by_name(name);
  if (!after) return {};
  // Without a stack back the drop failed, and the slot keeps what it held.
  after->set_wielded_item(result ? merge_back(api, *after, rest, *result) : whole);
  return {};
}

ActionResult client_punch_node(EngineApi& api, const std::string& name, const PointedThing& pt) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  if (pt.type != PointedThing::Type::node) return refuse("punching needs a pointed node");
  return punch_node(api, *player, pt);
}

ActionResult client_punch_object(EngineApi& api, const std::string& name, uint32_t object_id) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  return punch_object(api, *player, api.objects.get(object_id));
}

ActionResult client_dig(EngineApi& api, const std::string& name, NodePos pos) {
  Player* player = nullptr;
  if (auto r = check_actor(api, name, player); !r.ok) return r;
  const auto node = api.map.get_node_or_nil(pos);
  if (!node) return refuse(pos_to_string(pos) + " is not loaded");
  const ItemDef* def = api.items.get_node_def(node->name);
  const Groups groups = def ? def->groups : Groups{};

  // The wielded tool digs when it can; otherwise the hand does, when it can.
  const ItemStack wielded = player->get_wielded_item();
  const ItemDef* wdef = wielded.empty() ? nullptr : api.items.get(wielded.name);
  DigParams dp;
  if (wdef && wdef->tool_capabilities) dp = get_dig_params(groups, *wdef->tool_capabilities);
  if (!dp.diggable) {
    const ItemDef* hand = api.items.get("");
    if (hand && hand->tool_capabilities) dp = get_dig_params(groups, *hand->tool_capabilities);
  }
  if (!dp.diggable)
    return refuse(node->name + " can not be dug with " +
                  (wielded.empty() ? std::string("the hand") : wielded.name));

  auto hook = def ? def->on_dig : decltype(def->on_dig){};
  if (!hook)
    hook = [&api](NodePos p, Node n, Object* digger) { api.node_dig(p, std::move(n), digger); };
  ActorScope actor(api, "player:" + name);
  api.stats.add("dig", name);
  play_node_sound(api, def, "dig", {.to_player = name});
  run_hook(api, node->name, [&] { hook(pos, *node, player); });
  if (api.map.get_node_or_nil(pos) == node)
    return refuse(node->name + " at " + pos_to_string(pos) + " was not dug");
  play_node_sound(api, def, "dug", {.pos = pos.to_vec()});
  return {true, {}, dp.time};
}

ActionResult client_respawn(EngineApi& api, const std::string& name) {
  Player* player = api.is_connected(name) ? api.get_player_by_name(name) : nullptr;
  if (!player) return refuse(name + " is not connected");
  if (!player->is_dead()) return refuse(name + " is not dead");
  player->respawn();
  player->set_pos(api.spawn_pos());
  for (const auto& cb : api.on_respawnplayer.snapshot())
    api.run_callback(cb.mod, [&] { cb.fn(name); });
  api.objects.flush_removed();
  return {};
}

}  // namespace kel
