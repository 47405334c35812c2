// What the nodes a player stands in do to the player, once per second of game time: damage
// per second and drowning.
#include <algorithm>

#include "platform/api/engine_api.hpp"

namespace kel {

namespace {
// The feet node is the one a hair above the feet, so standing on a node is not standing in it.
constexpr double kFeetLift = 0.1;
}  // namespace

void EngineApi::apply_node_damage() {
  // By name: a death callback may disconnect a player while the others are still to come.
  const std::vector<std::string> names = connected_;
  for (const auto& name : names) {
    Player* player = get_player_by_name(name);
    if (!player || player->is_dead()) continue;
    const ItemDef* feet = map.node_def_at(round_pos(player->get_pos() + Vec3{0, kFeetLift, 0}));
    const ItemDef* head = map.node_def_at(round_pos(player->get_eye_pos()));
    const int damage =
        std::max(feet ? feet->node.damage_per_second : 0, head ? head->node.damage_per_second : 0);
    if (damage != 0) player->set_hp(player->get_hp() - damage, HpChangeReason{"node_damage"});

    player = get_player_by_name(name);
    if (!player || player->is_dead()) continue;
    const int drowning = head ? head->node.drowning : 0;
    if (drowning > 0) {
      if (player->get_breath() > 0) {
        player->set_breath(player->get_breath() - 1);
      } else {
        player->set_hp(player->get_hp() - drowning, HpChangeReason{"drown"});
      }
    } else {
      player->set_breath(player->get_breath() + 1);  // clamped at the maximum
    }
  }
}

}  // namespace kel
