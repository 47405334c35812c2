#include <cmath>
#include <numbers>

#include "mods/protector/loader.hpp"

namespace mods::protector {

namespace {

// The taken stack lies on the ground at the player's feet a moment later, thrown up. It is
// never lost: when it cannot be spawned it goes back into the player's inventory, and a player
// who left meanwhile gets it at the place they stood.
void drop_later(kel::EngineApi& api, const std::string& name, kel::ItemStack stack,
                kel::Vec3 last_pos) {
  api.after(0.1, [&api, name, stack = std::move(stack), last_pos] {
    kel::Player* player = api.is_connected(name) ? api.get_player_by_name(name) : nullptr;
    const kel::Vec3 at = player ? player->get_pos() : last_pos;
    if (kel::Object* item = api.add_item(at, stack)) {
      item->set_velocity({0, 5, 0});
      return;
    }
    kel::ItemStack rest = stack;
    if (player) rest = player->inventory().add_item("main", rest);
    if (!rest.empty()) api.log.warning("Lost item " + rest.to_string() + " of " + name);
  });
}

}  // namespace

void punish(kel::EngineApi& api, const Table& t, kel::Player& player, kel::Vec3 pos) {
  if (t.hurt > 0) {
    // Clamped first: a huge setting must not overflow the conversion.
    const double hp = std::max(0.0, double(player.get_hp()) - std::min(t.hurt, 1e9));
    player.set_hp(static_cast<int>(hp));
  }
  if (t.flip) {
    constexpr double kPi = std::numbers::pi;
    double yaw = player.get_look_horizontal() + kPi;
    if (yaw > 2 * kPi) yaw -= 2 * kPi;
    player.set_look_horizontal(yaw);
    player.set_look_vertical(-player.get_look_vertical());
    const kel::Vec3 p = player.get_pos();
    if (pos.y < p.y) player.set_pos({p.x, p.y + 0.8, p.z});
  }
  if (t.drop && !player.get_wielded_item().empty()) {
    // Taken out of the hand at once; the engine does not hand it back to the caller's slot.
    kel::ItemStack taken = player.take_wielded_item();
    drop_later(api, player.name(), std::move(taken), player.get_pos());
  }
}

void load_query(kel::EngineApi& api, Table& t) {
  t.old_is_protected = api.is_protected.get();
  api.is_protected.set([&api, &t](kel::Vec3 pos, const std::string& digger) {
    if (t.can_dig(t.radius, pos, digger, false, kRefusal))
      return t.old_is_protected ? t.old_is_protected(pos, digger) : false;
    kel::Player* player =
        !digger.empty() && api.is_connected(digger) ? api.get_player_by_name(digger) : nullptr;
    if (player) punish(api, t, *player, pos);
    return true;
  });
}

}  // namespace mods::protector
