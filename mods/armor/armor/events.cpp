// What the armour does on the players' events: the join, the health-change modifier that
// wears the pieces, the step, the death handover to the bones, and "kill".
#include <algorithm>
#include <cmath>
#include <utility>

#include "builtin/game/chatcommands.hpp"
#include "mods/armor/armor/table.hpp"
#include "platform/core/text.hpp"

namespace mods::armor {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Object;
using kel::Player;

// on_join gives both armour lists this size: the one in the player's inventory and the one in the
// detached inventory behind the form.
constexpr size_t kSlots = 6;

Player* player_of(EngineApi& api, const std::string& name) { return api.get_player_by_name(name); }

// Only the player the inventory carries may act on it.
bool is_holder(const std::string& owner, const Object* player) {
  return player && player->is_player() && player->get_player_name() == owner;
}

// Carries a change made in the detached inventory over to the player's own list. The copy has to
// come before the recalculation and the refresh, so that both find the new pieces in either list.
void after_change(EngineApi& api, const std::string& name, const std::vector<int>& slots) {
  Player* p = player_of(api, name);
  kel::Inventory* det = api.get_detached_inventory(name + "_armor");
  if (!p || !det) return;
  for (int i : slots)
    p->inventory().set_stack("armor", static_cast<size_t>(i),
                             det->get_stack("armor", static_cast<size_t>(i)));
  Table& t = table(api);
  t.set_player_armor(p);
  t.update_inventory(p);
}

// The callbacks hold the name and not a player pointer, which would dangle once the player leaves;
// after_change looks the player up at each call.
kel::DetachedCallbacks armor_callbacks(EngineApi& api, const std::string& name) {
  kel::DetachedCallbacks cb;
  // At most one item may be put into a slot at a time.
  cb.allow_put = [name](kel::Inventory&, std::string, int, ItemStack, Object* player) {
    return is_holder(name, player) ? 1 : 0;
  };
  cb.allow_take = [name](kel::Inventory&, std::string, int, ItemStack stack, Object* player) {
    return is_holder(name, player) ? int(stack.count) : 0;
  };
  cb.allow_move = [name](kel::Inventory&, std::string, int, std::string, int, int count,
                         Object* player) { return is_holder(name, player) ? count : 0; };
  cb.on_put = [&api, name](kel::Inventory&, std::string, int index, ItemStack, Object*) {
    after_change(api, name, {index});
  };
  cb.on_take = [&api, name](kel::Inventory&, std::string, int index, ItemStack, Object*) {
    after_change(api, name, {index});
  };
  // A move alters two slots, so both are copied.
  cb.on_move = [&api, name](kel::Inventory&, std::string, int from, std::string, int to, int,
                            Object*) {
    after_change(api, name, {from, to});
  };
  return cb;
}

// A stored list longer than the six slots gives its tail to "main", or to the ground.
void fit_armor_list(EngineApi& api, Player& p) {
  kel::Inventory& inv = p.inventory();
  const auto list = inv.get_list("armor");
  // Only the tail is looked at: of a list of 8, the slots 6 and 7.
  for (size_t i = kSlots; i < list.size(); ++i) {
    if (list[i].empty()) continue;
    // add_item returns what did not fit into "main"; that remainder goes to the ground, and a
    // warning is logged if that fails as well.
    const ItemStack left = inv.add_item("main", list[i]);
    if (!left.empty() && !api.add_item(p.get_pos(), left))
      api.log.warning("armor: could not keep " + left.to_string() + " of " + p.name());
  }
  // Cut only after the tail has been moved, or those pieces would be lost.
  inv.set_size("armor", kSlots);
}

void on_join(EngineApi& api, const std::string& name) {
  Player* p = player_of(api, name);
  if (!p) return;
  Table& t = table(api);
  p->properties().visual = "mesh";
  p->properties().mesh = "armor_character.b3d";
  kel::Inventory& det =
      api.create_detached_inventory(name + "_armor", armor_callbacks(api, name), name);
  fit_armor_list(api, *p);
  det.set_size("armor", kSlots);
  // The saved pieces are in the player's list, so the detached inventory is filled from it and not
  // the other way round.
  for (size_t i = 0; i < kSlots; ++i)
    det.set_stack("armor", i, p->inventory().get_stack("armor", i));
  // Values and textures start afresh, replacing what an earlier stay of the same player left.
  // get_armor_formspec needs both entries to exist.
  t.def[name] = ArmorValues{};
  TextureRecord tex;
  tex.skin = t.default_skin + ".png";
  t.textures[name] = tex;
  // A reference object instead of the raw pointer: the player may be gone when the delay has
  // passed, and get() is tested for null then.
  const kel::ObjectRef who(p);
  // The runs are spread out: a delay of 2 with 3 times gives 2, 4 and 6. With 0 times none is
  // scheduled.
  for (int i = 1; i <= t.config.ARMOR_INIT_TIMES; ++i)
    api.after(t.config.ARMOR_INIT_DELAY * i, [&api, who] {
      Player* pl = who.get() ? who.get()->as_player() : nullptr;
      if (!pl) return;
      Table& tt = table(api);
      tt.set_player_armor(pl);
      if (tt.route == InventoryRoute::none) tt.update_inventory(pl);
    });
}

// Returns the change that is to take effect. Healing passes through untouched; damage wears each
// piece and may then be cancelled by the heal roll.
int on_hpchange(EngineApi& api, const std::string& name, int change) {
  Table& t = table(api);
  Player* p = player_of(api, name);
  const auto valid = t.get_valid_player(p, "[on_hpchange]");
  if (!valid || change >= 0) return change;
  if (change < -100) return change;  // instant kills wear nothing
  double state = 0, count = 0, heal = 0;
  for (size_t i = 0; i < kSlots; ++i) {
    ItemStack stack = valid->player_inv->get_stack("armor", i);
    if (stack.empty()) continue;
    // Looked up before the wear is added, because the name and description are still needed if the
    // piece breaks.
    const kel::ItemDef* def = api.items.get(stack.name);
    const int use = def ? def->group("armor_use") : 0;
    const int piece_heal = def ? def->group("armor_heal") : 0;
    // The wear depends on the piece alone, not on the size of the hit.
    stack.add_wear(use);
    // Both lists get the worn stack, so that form and player stay in agreement.
    valid->player_inv->set_stack("armor", i, stack);
    valid->armor_inv->set_stack("armor", i, stack);
    state += stack.wear;
    count += 1;
    // Wear can use the stack up. The values and the display are then renewed at once, while the
    // loop goes on with the remaining slots.
    if (stack.empty()) {
      if (def && !def->description.empty())
        api.chat_send_player(name, "Your " + def->description + " got destroyed!");
      t.set_player_armor(p);
      t.update_inventory(p);
    }
    heal += piece_heal;
  }
  // Written after the loop, so these totals stand over whatever a recalculation within it may have
  // set.
  ArmorValues& v = t.def[name];
  v.state = state;
  v.count = count;
  heal *= t.config.ARMOR_HEAL_MULTIPLIER;
  // The summed heal is a chance: 30 cancels the damage on rolls of 1 to 29, and more than 100
  // cancels it on each roll.
  if (heal > static_cast<double>(api.random.next_int(1, 100))) change = 0;
  t.update_armor(p);
  return change;
}

void armor_step(EngineApi& api, double dtime) {
  Table& t = table(api);
  t.timer += dtime;
  // Steps add up until the interval is reached. With an interval of 1 and steps of 0.4 the work is
  // done at 1.2; the timer then restarts from 0 and the extra 0.2 is dropped.
  if (t.timer < t.config.ARMOR_UPDATE_TIME) return;
  for (Player* p : api.objects.connected_players()) {
    // A player without an entry has not been through on_join yet and is passed over.
    const auto it = t.def.find(p->name());
    if (it == t.def.end()) continue;
    if (it->second.water > 0 && p->get_breath() < 10) p->set_breath(10);
    if (!t.config.ARMOR_FIRE_PROTECT || p->get_hp() <= 0) continue;
    const kel::Vec3 pos = p->get_pos();
    // Samples two heights of the body, 1.4 and 0.2 above the position, so a node at either one can
    // burn.
    const std::string head = api.map.get_node(kel::round_pos(pos + kel::Vec3{0, 1.4, 0})).name;
    const std::string feet = api.map.get_node(kel::round_pos(pos + kel::Vec3{0, 0.2, 0})).name;
    for (const FireNode& row : t.config.ARMOR_FIRE_NODES) {
      if (row.name != head && row.name != feet) continue;
      // Enough protection skips only this row; a later row may still hurt. The first that does
      // ends the search, so one round takes damage from a single row.
      if (it->second.fire >= row.protection) continue;
      // The damage is given per second and scaled to the interval: 8 at an interval of 0.5 takes
      // 4. The cast drops fractions, so 19.5 becomes 19.
      const double hp = p->get_hp() - row.damage * t.config.ARMOR_UPDATE_TIME;
      // The clamp keeps the value within the range of int, since the configured damage may be any
      // finite number.
      p->set_hp(static_cast<int>(std::clamp(hp, -1e6, 1e6)));
      break;
    }
  }
  t.timer = 0;
}

// Hands the pieces taken off at death to the dead player's bones, or drops them there.
void hand_over(EngineApi& api, const std::string& name, kel::Vec3 death_pos,
               const std::vector<ItemStack>& pile) {
  Table& t = table(api);
  kel::NodePos pos = kel::round_pos(death_pos);
  kel::Vec3 drop_at = death_pos;
  // Bones may stand at the place of death or one node above it, so the second place is tried when
  // the first has none. drop_at moves along to match.
  if (api.map.get_node(pos).name != "bones:bones") {
    pos.y += 1;
    drop_at.y += 1;
  }
  kel::NodeMetadata* meta =
      api.map.get_node(pos).name == "bones:bones" ? api.map.get_or_create_meta(pos) : nullptr;
  if (!meta) {
    api.log.warning("Failed to add armor to bones node.");
    // Nothing to receive them: they lie where the player died.
    for (const ItemStack& s : pile) t.drop_armor(death_pos, s);
    return;
  }
  kel::Inventory& inv = meta->inventory();
  // Bones of another owner receive nothing; the pieces then fall beside them, as they do when the
  // bones are full.
  const bool owned = meta->get_string("owner") == name;
  for (const ItemStack& s : pile) {
    if (owned && inv.room_for_item("main", s))
      inv.add_item("main", s);
    else
      t.drop_armor(drop_at, s);
  }
}

void on_death(EngineApi& api, const std::string& name) {
  Table& t = table(api);
  Player* p = player_of(api, name);
  const auto valid = t.get_valid_player(p, "[on_dieplayer]");
  if (!valid) return;
  // Where the player keeps the inventory, the worn pieces stay on too.
  const std::string mode = api.settings.get("bones_mode").value_or("bones");
  // Leaves before anything is taken off, so the pieces remain in both lists.
  if (mode == "keep" || api.settings.get_bool_or("creative_mode", false)) return;
  const kel::Vec3 pos = valid->pos;
  std::vector<ItemStack> pile;
  // The player's own list is the one that counts; the detached one only shows it.
  const size_t n = valid->player_inv->get_size("armor");
  // Each piece is copied to the pile before its slot is cleared; from then on the pile is the only
  // record of it.
  for (size_t i = 0; i < n; ++i) {
    const ItemStack s = valid->player_inv->get_stack("armor", i);
    if (s.empty()) continue;
    pile.push_back(s);
    valid->player_inv->set_stack("armor", i, {});
  }
  // Brings the detached inventory in line with the emptied list, so the form no longer offers
  // pieces that are in the pile.
  for (size_t i = 0; i < valid->armor_inv->get_size("armor"); ++i)
    valid->armor_inv->set_stack("armor", i, valid->player_inv->get_stack("armor", i));
  t.set_player_armor(p);
  if (t.show_inventory_page && t.route == InventoryRoute::inventory_screen)
    t.show_inventory_page(p, "craft");
  else
    t.update_inventory(p);
  // With ARMOR_DESTROY the pieces are already off and simply end here.
  if (t.config.ARMOR_DESTROY || pile.empty()) return;
  // The handover is kept under its own number so that either the timer below or the shutdown
  // handler can run it, whichever comes first.
  const uint64_t id = t.next_handover++;
  t.pending_handovers[id] = [&api, name, pos, pile] { hand_over(api, name, pos, pile); };
  // hand_over looks for a bones node, which has to be in place by then; if it is not, the pieces
  // are dropped.
  api.after(t.config.ARMOR_BONES_DELAY, [&api, id] {
    auto& pending = table(api).pending_handovers;
    const auto it = pending.find(id);
    if (it == pending.end()) return;
    // Moved out and erased before it runs, so it cannot run a second time and the iterator is not
    // used after the map may have changed.
    const auto run = std::move(it->second);
    pending.erase(it);
    run();
  });
}

}  // namespace

void load_events(EngineApi& api) {
  Table& t = table(api);
  const std::string mod = api.mods.current_origin();
  // Death is handled only when pieces are to be dropped or destroyed. Otherwise on_death is not
  // registered and worn armour is left alone.
  if (t.config.ARMOR_DROP || t.config.ARMOR_DESTROY) {
    t.drop_armor = [&api](kel::Vec3 pos, const ItemStack& stack) {
      Object* obj = api.add_item(pos, stack);
      if (!obj) {
        api.log.warning("armor: could not drop " + stack.to_string() + " at " +
                        kel::pos_to_string(pos));
        return;
      }
      // Each sideways speed is -1, 0 or 1, so several pieces scatter while they are thrown
      // upwards.
      const double x = static_cast<double>(api.random.next_int(-1, 1));
      const double z = static_cast<double>(api.random.next_int(-1, 1));
      obj->set_velocity({x, 5, z});
    };
    api.on_dieplayer.add(mod, [&api](const std::string& name) { on_death(api, name); });
    api.on_shutdown.add(mod, [&api] {
      // A timer still waiting would not fire after shutdown and its pieces would be lost, so the
      // rest is run now. Taking the map out first leaves the table empty while the loop runs.
      auto pending = std::exchange(table(api).pending_handovers, {});
      for (auto& [id, run] : pending) run();
    });
  }
  api.on_joinplayer.add(mod, [&api](const std::string& name) { on_join(api, name); });
  api.on_player_hpchange.add(
      mod, [&api](const std::string& name, int change, const kel::HpChangeReason&) {
        return on_hpchange(api, name, change);
      });
  api.register_globalstep([&api](double dtime) { armor_step(api, dtime); });

  // armor_step deals the damage of these nodes itself, less for protected players, so their own
  // damage is set to 0 or it would count twice. Names without a node definition are skipped.
  if (t.config.ARMOR_FIRE_PROTECT) {
    for (const FireNode& row : t.config.ARMOR_FIRE_NODES)
      if (api.items.get_node_def(row.name))
        api.items.override_item(row.name, [](kel::ItemDef& d) { d.node.damage_per_second = 0; });
  } else {
    // To the log, not the print: every game start would say it.
    api.debug({"[armor] Fire Nodes disabled"});
  }

  kel::ChatCommandDef kill;
  kill.params = "<name>";
  kill.description = "Kills player instantly";
  kill.func = [&api](const std::string& name, const std::string&) {
    // The drop is far beyond 100, the point past which on_hpchange neither wears the pieces nor
    // rolls for healing.
    if (Player* p = player_of(api, name)) p->set_hp(-1001);
    return kel::CmdResult::none();
  };
  builtin::game::register_chatcommand(api, "kill", std::move(kill));
}

}  // namespace mods::armor
