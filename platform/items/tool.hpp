#pragma once
// Dig and hit parameters from tool capabilities and groups.
//
// Dig parameters (get_dig_params):
//   - group "dig_immediate" 2: diggable in 0.5 s without wear; 3: diggable at once, no wear.
//   - otherwise every groupcap of the tool whose group the node has a rating for (a time for
//     that rating) and whose maxlevel >= the node's "level" group is a candidate; the fastest
//     wins. With leveldiff = maxlevel - level: time = times[rating] / max(1, leveldiff) and
//     wear = 65535 / uses / 3^leveldiff (truncated; 0 when uses is 0). A node whose level is
//     above every maxlevel is not diggable by that tool.
//   - a punch sooner than full_punch_interval after the last one divides time and wear by
//     (time_from_last_punch / full_punch_interval).
#include <optional>

#include "platform/items/item_def.hpp"

namespace kel {

class ItemRegistry;

DigParams get_dig_params(const Groups& groups, const ToolCapabilities& caps,
                         double time_from_last_punch = 1000000);

struct HitParams {
  int hp = 0;
  uint16_t wear = 0;
};
// Damage: sum over damage groups of value * clamp(time/full_punch_interval, 0, 1) * armor/100.
HitParams get_hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                         double time_from_last_punch = 1000000);

// The capabilities of a stack's item; the hand's when the item has none; defaults when
// neither has any.
ToolCapabilities get_tool_capabilities(const ItemStack& stack, const ItemRegistry& reg);

}  // namespace kel
