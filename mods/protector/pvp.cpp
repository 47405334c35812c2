/*
 * Cancels hits between players when the victim stands in a box around the spawn point, or where
 * the protection query refuses the hitter. The settings go into the table once at load, and the
 * hook is added only when both enable_pvp and protector_pvp are on.
 */
#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::protector {

namespace {

// Both ends are excluded, so a d of 0, the value for an unset spawn setting, matches nothing and
// leaves no spawn box.
bool strictly_within(double v, double centre, double d) { return v > centre - d && v < centre + d; }

// true cancels the hit.
bool on_punchplayer(kel::EngineApi& api, const Table& t, kel::Player& victim, kel::Object* hitter) {
  if (!hitter) {
    api.print(t.S("[Protector] on_punchplayer called with nil objects"));
    return false;
  }
  if (!hitter->is_player()) return false;
  const kel::Vec3 p = victim.get_pos();
  const kel::Vec3 s = t.spawn_point;
  if (strictly_within(p.x, s.x, t.spawn) && strictly_within(p.y, s.y, t.spawn) &&
      strictly_within(p.z, s.z, t.spawn))
    return true;
  // The victim's position is asked with the hitter's name, so a member of the area can still hit
  // there.
  return api.is_protected(p, hitter->get_player_name());
}

}  // namespace

void load_pvp(kel::EngineApi& api, Table& t) {
  t.pvp = api.settings.get_bool_or("protector_pvp", false);
  t.spawn = api.settings.get_number("protector_pvp_spawn").value_or(0);
  const auto spawn_text = api.settings.get("static_spawnpoint");
  const auto spawn = spawn_text ? kel::parse_pos(*spawn_text) : std::nullopt;
  t.spawn_point = spawn.value_or(kel::Vec3{0, 2, 0});
  if (api.settings.get_bool_or("enable_pvp", false) && t.pvp) {
    api.on_punchplayer.add(
        api.mods.current_origin(),
        [&api, &t](kel::Player& victim, kel::Object* hitter, double, const kel::PunchInfo&) {
          return on_punchplayer(api, t, victim, hitter);
        });
  } else {
    api.print(t.S("[Protector] pvp_protect is disabled"));
  }
}

}  // namespace mods::protector
