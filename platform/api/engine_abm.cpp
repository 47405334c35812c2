// Periodic node actions and load-time block modifiers in the server step.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"

namespace kel {

void EngineApi::install_node_action_hooks() {
  node_actions.hooks.draw = [this](int chance) { return random.next_int(1, chance) == 1; };
  node_actions.hooks.in_mod = [this](const std::string& mod, const std::function<void()>& pass) {
    mods.with_current(mod == "??" ? std::optional<std::string>{} : std::optional{mod}, pass);
  };
  node_actions.hooks.on_error = [this](const std::string& mod, const std::string& what) {
    log.error("Runtime error from mod '" + mod + "' in callback: " + escape_control(what));
  };
}

size_t EngineApi::register_abm(AbmDef def) {
  def.mod_origin = mods.current_origin();
  const size_t i = node_actions.add_abm(std::move(def));
  // Timers share their index with the rules. Growing the vector starts the new rule at zero and
  // keeps the time the others have gathered.
  abm_timers_.resize(node_actions.abms().size(), 0.0);
  return i;
}

void EngineApi::register_lbm(LbmDef def) {
  def.mod_origin = mods.current_origin();
  node_actions.add_lbm(std::move(def));
}

std::vector<NodePos> EngineApi::abm_active_blocks() const {
  constexpr int r = abm_block_range;
  std::vector<NodePos> out;
  for (const Player* p : objects.connected_players()) {
    const NodePos centre = block_of(round_pos(p->get_pos()));
    for (int z = -r; z <= r; ++z)
      for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
          const NodePos bp = centre + NodePos{x, y, z};
          if (map.is_block_loaded(bp)) out.push_back(bp);
        }
  }
  // Players near each other share blocks, so duplicates are dropped, or a block would get several
  // passes. The sorted order also serves the binary search in run_node_actions.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

size_t EngineApi::run_abm_once(size_t rule, NodePos minp, NodePos maxp) {
  // The corners may come in any order.
  const NodeBox box{{std::min(minp.x, maxp.x), std::min(minp.y, maxp.y), std::min(minp.z, maxp.z)},
                    {std::max(minp.x, maxp.x), std::max(minp.y, maxp.y), std::max(minp.z, maxp.z)}};
  const NodePos lo = block_of(box.minp), hi = block_of(box.maxp);
  size_t acted = 0;
  for (int32_t x = lo.x; x <= hi.x; ++x)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t z = lo.z; z <= hi.z; ++z)
        acted += node_actions.run_abm_on_block(rule, {x, y, z}, 1, &box);
  return acted;
}

void EngineApi::run_node_actions(double dtime) {
  const auto& abms = node_actions.abms();
  // Blocks that came in: LBMs first, then the intervals a stored block missed.
  if (!blocks_come_in_.empty()) {
    // The list is emptied before any action runs, so blocks that come in meanwhile wait for the
    // next step instead of changing the list under the loop.
    const auto come_in = std::exchange(blocks_come_in_, {});
    const std::vector<NodePos> active = abm_active_blocks();
    for (const auto& [bp, stored_for] : come_in) {
      node_actions.run_lbms_on_block(bp, stored_for.has_value());
      if (!stored_for || !std::binary_search(active.begin(), active.end(), bp)) continue;
      for (size_t i = 0; i < abms.size(); ++i) {
        if (!abms[i].catch_up.value_or(NodeActions::default_catch_up)) continue;
        const double missed = std::floor(*stored_for / abms[i].interval);
        if (missed < 1) continue;
        // One pass with a raised chance stands in for all the missed ones: 95 s stored at interval
        // 10 misses 9, so a chance of 50 becomes 5. It never drops below 1.
        const int chance = int(std::max(1.0, std::floor(abms[i].chance / missed)));
        node_actions.run_abm_on_block(i, bp, chance);
      }
    }
  }

  std::vector<size_t> due;
  for (size_t i = 0; i < abms.size(); ++i) {
    abm_timers_[i] += dtime;
    // A hair of slack, so ten steps of 0.1 s make a second.
    if (abm_timers_[i] < abms[i].interval - 1e-9) continue;
    // One pass however long the step was; less than an interval carries over.
    abm_timers_[i] = std::fmod(std::max(0.0, abm_timers_[i] - abms[i].interval), abms[i].interval);
    due.push_back(i);
  }
  if (due.empty()) return;
  // Gathered once for all due rules, and not at all in a step where none is due.
  const std::vector<NodePos> active = abm_active_blocks();
  for (const size_t i : due)
    for (const NodePos& bp : active) node_actions.run_abm_on_block(i, bp, abms[i].chance);
}

}  // namespace kel
