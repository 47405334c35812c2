// The engine API's server administration: area emerge and deletion, object clearing, the
// area helpers of the area commands, bans of connected players, the rollback journal's
// queries and the travelled-distance statistics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>

#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"
#include "platform/world/block_serialize.hpp"

namespace kel {

namespace {

// Blocks an area emerge brings in per server step: a large area takes many steps, and the
// server keeps running meanwhile.
constexpr int kEmergeBlocksPerStep = 16;
constexpr double kDefaultAreaRadius = 4;

struct BlockRange {
  NodePos lo, hi;
  int64_t count() const {
    return int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * int64_t(hi.z - lo.z + 1);
  }
  bool contains(NodePos bp) const {
    return bp.x >= lo.x && bp.x <= hi.x && bp.y >= lo.y && bp.y <= hi.y && bp.z >= lo.z &&
           bp.z <= hi.z;
  }
};

// The blocks touching the area; corners beyond the map count as its edge.
BlockRange block_range(Vec3 a, Vec3 b) {
  const auto clamp = [](double v) { return std::clamp(v, -double(MAP_LIMIT), double(MAP_LIMIT)); };
  const NodePos pa = round_pos({clamp(a.x), clamp(a.y), clamp(a.z)});
  const NodePos pb = round_pos({clamp(b.x), clamp(b.y), clamp(b.z)});
  return {block_of({std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::min(pa.z, pb.z)}),
          block_of({std::max(pa.x, pb.x), std::max(pa.y, pb.y), std::max(pa.z, pb.z)})};
}

struct EmergeJob {
  BlockRange range;
  NodePos next;
  int64_t remaining;
  EmergeCallback callback;
  std::string origin;           // the mod whose call started it, for its callback's errors
  std::set<NodePos> generated;  // made (and stored) by this job along with an earlier block
};

EmergeAction emerge_one(EngineApi& api, EmergeJob& job, NodePos bp) {
  if (api.map.is_block_loaded(bp)) return EmergeAction::from_memory;
  try {
    // A block made along with an earlier one is stored already; it need not come in again.
    if (job.generated.erase(bp)) return EmergeAction::generated;
    const bool stored = api.map.store() && api.map.store()->has_block(bp);
    api.take_generated_blocks();
    if (!api.map.emerge_block(bp)) return EmergeAction::errored;
    const std::vector<NodePos> made = api.take_generated_blocks();
    // Kept only where the step would load them anyway.
    for (const NodePos& p : made) {
      if (p == bp || api.is_block_near_a_player(p)) continue;
      api.map.unload_block(p, true);
      if (job.range.contains(p)) job.generated.insert(p);
    }
    if (!api.is_block_near_a_player(bp)) api.map.unload_block(bp, true);
    return stored ? EmergeAction::from_disk : EmergeAction::generated;
  } catch (const std::exception& e) {
    api.log.error("Could not emerge block " + pos_to_string(bp) + ": " + escape_control(e.what()));
    return EmergeAction::errored;
  }
}

void run_emerge(EngineApi& api, const std::shared_ptr<EmergeJob>& job) {
  for (int i = 0; i < kEmergeBlocksPerStep && job->remaining > 0; ++i) {
    const NodePos bp = job->next;
    // x, then y, then z: the order of block positions.
    if (++job->next.z > job->range.hi.z) {
      job->next.z = job->range.lo.z;
      if (++job->next.y > job->range.hi.y) {
        job->next.y = job->range.lo.y;
        ++job->next.x;
      }
    }
    const EmergeAction action = emerge_one(api, *job, bp);
    --job->remaining;
    if (job->callback)
      api.run_callback(job->origin, [&] { job->callback(bp, action, job->remaining); });
  }
  if (job->remaining > 0)
    api.scheduler.after(0, job->origin, [&api, job] { run_emerge(api, job); });
}

}  // namespace

double steady_clock_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool EngineApi::ban_player(const std::string& name) {
  const auto address = player_address(name);
  if (!address || !bans.ban(name, *address)) return false;
  const std::vector<std::string> connected = connected_;
  for (const std::string& other : connected) {
    const auto other_address = player_address(other);
    if (!bans.is_banned(other, other_address.value_or(""))) continue;
    if (is_singleplayer() && other == singleplayer_name) {
      log.warning("The ban of " + other +
                  " applies to multiplayer games only: a single-player game keeps its player");
      continue;
    }
    disconnect_player(other, "You are banned from this server.");
  }
  return true;
}

void EngineApi::emerge_area(Vec3 p1, Vec3 p2, EmergeCallback callback) {
  const BlockRange range = block_range(p1, p2);
  auto job = std::make_shared<EmergeJob>(
      EmergeJob{range, range.lo, range.count(), std::move(callback), mods.current_origin()});
  scheduler.after(0, job->origin, [this, job] { run_emerge(*this, job); });
}

bool EngineApi::delete_area(Vec3 p1, Vec3 p2) {
  const BlockRange range = block_range(p1, p2);
  std::vector<NodePos> targets;
  try {
    // A huge area is mostly empty: only the blocks that exist are visited.
    std::vector<NodePos> known = map.loaded_blocks();
    if (map.store()) {
      const auto stored = map.store()->list_blocks();
      known.insert(known.end(), stored.begin(), stored.end());
    }
    if (range.count() > int64_t(known.size())) {
      std::sort(known.begin(), known.end());
      known.erase(std::unique(known.begin(), known.end()), known.end());
      for (const NodePos& bp : known)
        if (range.contains(bp)) targets.push_back(bp);
    } else {
      for (int32_t x = range.lo.x; x <= range.hi.x; ++x)
        for (int32_t y = range.lo.y; y <= range.hi.y; ++y)
          for (int32_t z = range.lo.z; z <= range.hi.z; ++z) targets.push_back({x, y, z});
    }
  } catch (const std::exception& e) {
    log.error("Could not list the blocks to delete: " + escape_control(e.what()));
    return false;
  }
  bool ok = true;
  for (const NodePos& bp : targets) {
    try {
      // Its entities go with it rather than into the block made in its place.
      if (map.is_block_loaded(bp)) objects.deactivate_block(bp);
      map.delete_block(bp);
    } catch (const std::exception& e) {
      log.error("Could not delete block " + pos_to_string(bp) + ": " + escape_control(e.what()));
      ok = false;
    }
  }
  objects.flush_removed();
  return ok;
}

void EngineApi::clear_objects(const std::string& mode) {
  objects.clear_objects();
  if (mode != "full") return;
  std::vector<NodePos> loaded = map.loaded_blocks();
  for (const NodePos& bp : loaded) {
    MapBlock* b = map.get_block(bp);
    if (b && !b->static_objects().empty()) {
      b->static_objects().clear();
      b->mark_modified();
    }
  }
  MapStore* store = map.store();
  if (!store) return;
  // Stored blocks are rewritten without their objects, without bringing them into the world
  // (no activation hooks run for objects about to go).
  try {
    const std::vector<NodePos> stored = store->list_blocks();
    MapStore::Transaction tx(*store);
    for (const NodePos& bp : stored) {
      if (std::binary_search(loaded.begin(), loaded.end(), bp)) continue;
      const auto blob = store->load_block(bp);
      if (!blob) continue;
      try {
        auto block = deserialize_block(*blob, bp, items);
        if (block->static_objects().empty()) continue;
        block->static_objects().clear();
        store->save_block(bp, serialize_block(*block, items));
      } catch (const BlockFormatError& e) {
        log.error("Block " + pos_to_string(bp) + " could not be read: " + escape_control(e.what()));
      }
    }
    tx.commit();
  } catch (const std::exception& e) {
    log.error("Could not clear the stored objects: " + escape_control(e.what()));
  }
}

std::optional<NodeArea> EngineApi::get_player_radius_area(const std::string& name,
                                                          std::optional<double> radius) const {
  const Player* player = get_player_by_name(name);
  if (!player) return std::nullopt;
  const double r = radius ? std::abs(*radius) : kDefaultAreaRadius;
  const Vec3 pos = player->get_pos();
  const Vec3 d{r, r, r};
  return NodeArea{pos - d, pos + d};
}

std::optional<NodeArea> EngineApi::string_to_area(std::string_view text) {
  const std::string t = trim(text);
  const size_t close = t.find(')');
  if (t.empty() || t.front() != '(' || close == std::string::npos) return std::nullopt;
  const std::string second = trim(t.substr(close + 1));
  if (second.empty() || second.front() != '(' || second.back() != ')') return std::nullopt;
  const auto a = parse_pos(t.substr(0, close + 1));
  const auto b = parse_pos(second);
  if (!a || !b) return std::nullopt;
  return NodeArea{*a, *b};
}

std::optional<std::vector<RollbackAction>> EngineApi::rollback_get_node_actions(NodePos pos,
                                                                                int64_t range,
                                                                                int64_t seconds,
                                                                                size_t limit) {
  if (!settings.get_bool_or("enable_rollback_recording", false)) return std::nullopt;
  return rollback.node_actions(pos, range, seconds, limit, time_now());
}

RevertResult EngineApi::rollback_revert_actions_by(const std::string& actor, int64_t seconds) {
  if (!settings.get_bool_or("enable_rollback_recording", false)) return {false, {}};
  const auto get_node = [this](NodePos pos) -> std::optional<RollbackNode> {
    // A recorded change was made where a block stood, so it is brought back in to be read.
    if (!map.is_loaded(pos)) map.emerge_block(block_of(pos));
    const auto n = map.get_node_or_nil(pos);
    if (!n) return std::nullopt;
    return RollbackNode{n->name, n->param1, n->param2};
  };
  const auto set_node = [this](NodePos pos, const RollbackNode& n) {
    return map.set_node(pos, Node{n.name, n.param1, n.param2});
  };
  return rollback.revert(actor, seconds, time_now(), get_node, set_node);
}

void EngineApi::update_move_stats() {
  for (const Player* p : objects.connected_players()) {
    const Vec3 now = p->get_pos();
    const auto [it, first] = moved_from_.try_emplace(p->name(), now);
    if (first) continue;
    const double d = now.distance(it->second);
    if (d > 0) stats.add("move", p->name(), d);
    it->second = now;
  }
}

}  // namespace kel
