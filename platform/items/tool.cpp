/*
 * Works out digging time and wear, and hit damage, from group ratings and a tool's capabilities.
 * The two calculations are pure functions of their arguments; get_tool_capabilities supplies the
 * capabilities by looking the stack's item up in the registry.
 */
#include "platform/items/tool.hpp"

#include <algorithm>
#include <cmath>

#include "platform/items/registry.hpp"

namespace kel {

namespace {
int group_of(const Groups& g, const std::string& name) {
  const auto it = g.find(name);
  return it == g.end() ? 0 : it->second;
}
}  // namespace

DigParams get_dig_params(const Groups& groups, const ToolCapabilities& caps,
                         double time_from_last_punch) {
  // Returns before the punch interval is applied, so these times do not depend on it.
  switch (group_of(groups, "dig_immediate")) {
    case 2:
      return {true, 0.5, 0, "dig_immediate"};
    case 3:
      return {true, 0, 0, "dig_immediate"};
    default:
      break;
  }
  DigParams r;
  double wear = 0;
  const int level = group_of(groups, "level");
  for (const auto& [gname, cap] : caps.groupcaps) {
    const int rating = group_of(groups, gname);
    const auto t = cap.times.find(rating);
    if (t == cap.times.end() || rating == 0) continue;
    if (cap.maxlevel < level) continue;
    const int leveldiff = cap.maxlevel - level;
    const double time = t->second / std::max(1, leveldiff);
    // On equal times the candidate met first stays, and wear and main_group always belong to the
    // winner.
    if (r.diggable && time >= r.time) continue;
    r.diggable = true;
    r.time = time;
    // With uses 20 and leveldiff 1 this is 1/60, which becomes a wear of 1092 below.
    wear = cap.uses != 0 ? 1.0 / cap.uses / std::pow(3.0, leveldiff) : 0;
    r.main_group = gname;
  }
  if (caps.full_punch_interval > 0 && time_from_last_punch < caps.full_punch_interval) {
    // The floor keeps f above zero for the divisions. A punch at half the interval doubles time
    // and wear.
    const double f = std::max(time_from_last_punch, 1e-9) / caps.full_punch_interval;
    r.time /= f;
    wear /= f;
  }
  r.wear = static_cast<uint16_t>(std::clamp(65535.0 * wear, 0.0, 65535.0));
  return r;
}

HitParams get_hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                         double time_from_last_punch) {
  double f = caps.full_punch_interval > 0 ? time_from_last_punch / caps.full_punch_interval : 1;
  f = std::clamp(f, 0.0, 1.0);
  double damage = 0;
  for (const auto& [g, v] : caps.damage_groups) {
    damage += v * f * group_of(armor_groups, g) / 100.0;
  }
  // Truncated once, after the sum: value 5 at half the interval against armor 100 gives 2.5, so 2.
  return {static_cast<int>(damage), 0};
}

ToolCapabilities get_tool_capabilities(const ItemStack& stack, const ItemRegistry& reg) {
  if (const ItemDef* d = reg.get(stack.empty() ? std::string() : stack.name);
      d && d->tool_capabilities) {
    return *d->tool_capabilities;
  }
  if (const ItemDef* hand = reg.get(""); hand && hand->tool_capabilities) {
    return *hand->tool_capabilities;
  }
  return {};
}

}  // namespace kel
