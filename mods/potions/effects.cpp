// The effect kinds, the timed grants and wear-offs, the health and breath ticks, the join
// callback and the "effect" command.
#include <algorithm>

#include "builtin/game/chatcommands.hpp"
#include "mods/potions/table.hpp"
#include "platform/core/text.hpp"

namespace mods::potions {

// Nothing when the field is missing or is not an object; a single missing amount reads as 0.
std::optional<PhysicsRecord> physics_record(const kel::ItemDef& def) {
  const auto it = def.extra.find("potions");
  if (it == def.extra.end() || !it->second.is_object()) return std::nullopt;
  const auto& j = it->second;
  const auto num = [&](const char* k) { return j.contains(k) ? j[k].get<double>() : 0.0; };
  return PhysicsRecord{num("speed"), num("jump"), num("gravity"), num("tnt"), num("air")};
}

// Writes all five amounts under the keys physics_record reads, so a stored record comes back the
// same.
void set_physics_record(kel::ItemDef& def, const PhysicsRecord& r) {
  def.extra["potions"] = {
      {"speed", r.speed}, {"jump", r.jump}, {"gravity", r.gravity}, {"tnt", r.tnt}, {"air", r.air}};
}

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Object;
using kel::ObjectRef;
using kel::Player;

// Drinking uses one item up, also in creative mode.
ItemStack drunk(ItemStack& stack) {
  stack.take_item(1);
  return stack;
}

// Without a user the name is empty, and the callers pass it on to lookups by player name.
std::string drinker_name(Object* user) { return user ? user->get_player_name() : std::string(); }

EffectKind phys_override(EngineApi& api) {
  return [&api](const std::string&, const std::string& name, const std::string& fname, double time,
                const Strength& def, const Flags& flags) {
    (void)fname;
    EffectFields f;
    f.potions = def.effects;
    // Name, time and flags are captured by value, because the references given to the kind end
    // with registration while the handler runs at each drink.
    f.on_use = [&api, name, time, flags](ItemStack& stack, Object* user, kel::PointedThing) {
      const std::string potion = stack.name;
      // The function is copied out of the table at the moment of drinking, so a replaced grant
      // takes effect for potions already registered. It gets the node's name because it reads the
      // amounts from that definition.
      if (const auto grant = table(api).grant) grant(time, drinker_name(user), potion, name, flags);
      return std::optional<ItemStack>(drunk(stack));
    };
    return f;
  };
}

EffectKind blowup(EngineApi& api) {
  return [&api](const std::string& sname, const std::string& name, const std::string& fname,
                double time, const Strength& def, const Flags& flags) {
    // Drinking works exactly as with phys_override, which always fills the physics record, so the
    // access on the next line is valid.
    EffectFields f = phys_override(api)(sname, name, fname, time, def, flags);
    f.potions->air = 0;  // its record holds speed, jump, gravity and tnt only
    f.mobs = true;
    return f;
  };
}

EffectKind fixhp(EngineApi& api) {
  return [&api](const std::string&, const std::string&, const std::string&, double,
                const Strength& def, const Flags& flags) {
    EffectFields f;
    f.mobs = true;
    // Without a time there is a single tick, the one at delay 0.
    const int ticks = def.time.value_or(0);
    const int amount = flags.inv ? -def.hp.value_or(3) : def.hp.value_or(3);
    f.on_use = [&api, ticks, amount](ItemStack& stack, Object* user, kel::PointedThing) {
      const ObjectRef who(user);
      // All ticks are scheduled at the drink, one per second and both ends included: a time of 60
      // gives 61 ticks of 3 health each. A second potion does not replace the first; their ticks
      // overlap.
      for (int i = 0; i <= ticks; ++i)
        api.after(i, [who, amount] {
          // The reference is asked anew at each tick, since the player may be gone by then.
          Player* p = who.get() ? who.get()->as_player() : nullptr;
          // A dead player waits for the respawn: no tick revives or kills again.
          if (!p || p->is_dead()) return;
          // The clamp lets large amounts act as "fill up" or "empty": 40 health on top of 5 ends
          // at 20, and -40 ends at 0.
          p->set_hp(std::clamp(p->get_hp() + amount, 0, 20));
        });
      return std::optional<ItemStack>(drunk(stack));
    };
    return f;
  };
}

EffectKind air(EngineApi& api) {
  return [&api](const std::string&, const std::string&, const std::string&, double,
                const Strength& def, const Flags& flags) {
    EffectFields f;
    const int ticks = def.time.value_or(0);
    const int amount = flags.inv ? -def.br.value_or(3) : def.br.value_or(3);
    f.on_use = [&api, ticks, amount](ItemStack& stack, Object* user, kel::PointedThing) {
      const ObjectRef who(user);
      // The pointer keeps this visit's record alive for the last tick. If the player leaves and
      // joins again, the new record is not charged for a potion drunk before.
      std::shared_ptr<Totals> record;
      if (const auto it = table(api).players.find(drinker_name(user));
          it != table(api).players.end())
        record = it->second;
      // The total holds the seconds of all running air potions, counted upwards for both variants;
      // the last tick takes the same number off again.
      if (record) record->air += ticks;
      for (int i = 0; i <= ticks; ++i)
        api.after(i, [who, amount, record, ticks, last = i == ticks] {
          if (Player* p = who.get() ? who.get()->as_player() : nullptr)
            p->set_breath(std::clamp(p->get_breath() + amount, 0, 11));
          // Stands outside the player check, so the total is balanced even when the player is
          // gone.
          if (last && record) record->air -= ticks;
        });
      return std::optional<ItemStack>(drunk(stack));
    };
    return f;
  };
}

void install_functions(EngineApi& api, Table& t) {
  // Changes the totals only; the player's movement follows at the next refresh.
  t.addPrefs = [&api](const std::string& playername, double speed, double jump, double gravity,
                      double tnt) {
    const auto it = table(api).players.find(playername);
    if (it == table(api).players.end()) return;
    Totals& r = *it->second;
    r.speed += speed;
    r.jump += jump;
    r.gravity += gravity;
    r.tnt += tnt;
  };
  t.refresh = [&api](const std::string& playername) {
    Player* p = api.is_connected(playername) ? api.get_player_by_name(playername) : nullptr;
    const auto it = table(api).players.find(playername);
    if (!p || it == table(api).players.end()) return;
    // Starts from the present override so that its other fields survive; only the three factors
    // are replaced.
    kel::PhysicsOverride o = p->get_physics_override();
    o.speed = it->second->speed;
    o.jump = it->second->jump;
    o.gravity = it->second->gravity;
    p->set_physics_override(o);
  };
  t.grant = [&api](double time, const std::string& playername, const std::string& potion_name,
                   const std::string& type, const Flags& flags) {
    const kel::ItemDef* def = api.items.get(potion_name);
    if (!def) return;
    auto rec = physics_record(*def);
    if (!rec) return;
    // The "sub" variant turns the amounts round here, before they are added, so the wear-off can
    // subtract the same record for both variants.
    if (flags.inv) {
      rec->speed = -rec->speed;
      rec->jump = -rec->jump;
      rec->gravity = -rec->gravity;
      rec->tnt = -rec->tnt;
    }
    Table& tt = table(api);
    std::shared_ptr<Totals> received;
    // Fetched before the amounts are added. For a player without a record it stays null: addPrefs
    // then adds nothing and the wear-off subtracts nothing.
    if (const auto it = tt.players.find(playername); it != tt.players.end()) received = it->second;
    if (tt.addPrefs) tt.addPrefs(playername, rec->speed, rec->jump, rec->gravity, rec->tnt);
    if (tt.refresh) tt.refresh(playername);
    api.chat_send_player(playername, "You are under the effects of the " + type + " potion.");
    // Each potion gives back its own amounts, so several can overlap: speed 1 with add1 and add2
    // rises to 1 + 1 + 2 = 4, and falls to 3 once add1 wears off.
    api.after(time, [&api, playername, type, r = *rec, received] {
      // Only the record that received the amounts gives them back.
      if (received) {
        received->speed -= r.speed;
        received->jump -= r.jump;
        received->gravity -= r.gravity;
        received->tnt -= r.tnt;
      }
      // Refreshes from the record now in the table, which after a new join is not the one changed
      // above.
      if (const auto refresh = table(api).refresh) refresh(playername);
      api.chat_send_player(playername, "The effects of the " + type + " potion have worn off.");
    });
  };
}

}  // namespace

void load_effects(EngineApi& api) {
  Table& t = table(api);
  // register_potion looks the kinds up by these names, so this must run before load_kinds. The
  // assignment replaces the whole map.
  t.effects = {{"phys_override", phys_override(api)},
               {"fixhp", fixhp(api)},
               {"air", air(api)},
               {"blowup", blowup(api)}};
  install_functions(api, t);

  api.on_joinplayer.add(api.mods.current_origin(), [&api](const std::string& name) {
    // A new record at each join puts the totals back to their defaults instead of reusing the old
    // one, which delayed calls may still hold.
    table(api).players[name] = std::make_shared<Totals>();
  });

  kel::ChatCommandDef effect;
  effect.params = "none";
  effect.description = "get effect info";
  effect.func = [&api](const std::string& name, const std::string&) {
    api.chat_send_player(name, "effects:");
    const auto it = table(api).players.find(name);
    if (it != table(api).players.end()) {
      const Totals& r = *it->second;
      // The first pair spells out its type because the list's element type is deduced from it; the
      // others are converted.
      for (const auto& [field, value] : {std::pair<const char*, double>{"speed", r.speed},
                                         {"jump", r.jump},
                                         {"gravity", r.gravity},
                                         {"tnt", r.tnt},
                                         {"air", r.air}})
        api.chat_send_player(name, std::string(field) + "=" + kel::fmt_num(value));
    }
    return kel::CmdResult::none();
  };
  builtin::game::register_chatcommand(api, "effect", std::move(effect));
}

}  // namespace mods::potions
