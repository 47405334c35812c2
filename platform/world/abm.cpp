/*
 * Runs registered rules on the nodes of a map block in memory: ABMs with a chance and an optional
 * neighbour condition, and LBMs that run either at every load or once per block. Registration
 * validates a rule and marks the lookups stale; resolve() then turns node names into content ids
 * and a table indexed by id. Both runners collect matching positions first and check each again
 * before acting, since an action may change other nodes or unload the block. A standard exception
 * from an action goes to the error hook and the loop carries on.
 */
#include "platform/world/abm.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kel {

size_t NodeActions::add_abm(AbmDef def) {
  if (!def.action) throw std::invalid_argument("register_abm: the action is missing");
  if (def.nodenames.empty()) throw std::invalid_argument("register_abm: no node names");
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(def.interval > 0) || !std::isfinite(def.interval))
    throw std::invalid_argument("register_abm: the interval must be above 0");
  if (def.chance < 1) throw std::invalid_argument("register_abm: the chance must be 1 or more");
  if (def.neighbor_range && (*def.neighbor_range < 1 || *def.neighbor_range > max_neighbor_range))
    throw std::invalid_argument("register_abm: the neighbour range must be 1 to 16");
  abms_.push_back(std::move(def));
  // This count matches no real registry size, so the next resolve() rebuilds the lookups with the
  // new rule included.
  resolved_items_ = size_t(-1);
  return abms_.size() - 1;
}

void NodeActions::add_lbm(LbmDef def) {
  if (!def.action) throw std::invalid_argument("register_lbm: the action is missing");
  if (def.nodenames.empty()) throw std::invalid_argument("register_lbm: no node names");
  if (def.name.empty()) throw std::invalid_argument("register_lbm: the name is missing");
  // Blocks remember finished LBMs by name, so two rules sharing one would each be taken for the
  // other.
  for (const LbmDef& l : lbms_)
    if (l.name == def.name)
      throw std::invalid_argument("register_lbm: \"" + def.name + "\" is registered already");
  lbms_.push_back(std::move(def));
  resolved_items_ = size_t(-1);
}

std::optional<size_t> NodeActions::find_abm(const std::string& label) const {
  for (size_t i = 0; i < abms_.size(); ++i)
    if (abms_[i].label == label) return i;
  return std::nullopt;
}

NodeActions::Match NodeActions::match_of(const std::vector<std::string>& names) const {
  const ItemRegistry& reg = map_.registry();
  Match m;
  m.ids = reg.content_ids_for(names);  // may add ids
  // unique() drops only adjacent duplicates, hence the sort. Duplicates arise, for example, when a
  // node is named both directly and through a group.
  std::sort(m.ids.begin(), m.ids.end());
  m.ids.erase(std::unique(m.ids.begin(), m.ids.end()), m.ids.end());
  // The table is sized after the lookup, because the lookup may add ids and each id found needs a
  // slot.
  m.table.assign(reg.content_count(), 0);
  for (const content_t id : m.ids) m.table[id] = 1;
  return m;
}

// Groups name registered nodes, so the ids are looked up again once more are registered (a
// rule of one mod may name nodes of a mod that loads later).
void NodeActions::resolve() {
  const size_t items = map_.registry().size();
  if (items == resolved_items_) return;
  resolved_.clear();
  for (const AbmDef& d : abms_) resolved_.push_back({match_of(d.nodenames), match_of(d.neighbors)});
  lbm_matches_.clear();
  for (const LbmDef& l : lbms_) lbm_matches_.push_back(match_of(l.nodenames));
  resolved_items_ = items;
}

// Only exceptions derived from std::exception are caught; anything else leaves the runner. Without
// an on_error hook the caught error is dropped.
template <class F>
void NodeActions::guarded(const std::string& mod, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    if (hooks.on_error) hooks.on_error(mod, e.what());
  }
}

std::vector<uint16_t> NodeActions::matching_positions(const MapBlock& b, const Match& m) {
  std::vector<uint16_t> out;
  int kinds = 0;
  for (const content_t c : b.contents()) {
    if (!m.matches(c)) continue;
    const auto ps = b.positions_of(c);
    out.insert(out.end(), ps.begin(), ps.end());
    ++kinds;
  }
  // Positions are gathered kind by kind, so with several kinds they are sorted back into index
  // order; a single kind needs no merging.
  if (kinds > 1) std::sort(out.begin(), out.end());
  return out;
}

// A coarse test over the block and its 26 neighbours, so that a block with no possible neighbour
// is given up before any node is examined. It may say yes where neighbour_near later says no.
bool NodeActions::neighbours_around(NodePos bp, const Match& m) const {
  // A range of at most 16 reaches no further than the next block.
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        const MapBlock* b = map_.get_block(bp + NodePos{x, y, z});
        if (!b) {
          // A block that is not in memory counts as CONTENT_IGNORE, so a rule naming that as a
          // neighbour can still match.
          if (m.matches(CONTENT_IGNORE)) return true;
          continue;
        }
        for (const content_t c : b->contents())
          if (m.matches(c)) return true;
      }
  return false;
}

bool NodeActions::neighbour_near(const MapBlock& b, NodePos pos, int i, const Match& m,
                                 int range) const {
  const NodePos l = local_pos(i);
  // With blocks of 16 and a range of 1, nodes at 1 to 14 on each axis take the direct path. From a
  // range of 8 on, lo exceeds hi and every node goes through the map.
  const int lo = range, hi = BLOCK_SIZE - 1 - range;
  if (l.x >= lo && l.x <= hi && l.y >= lo && l.y <= hi && l.z >= lo && l.z <= hi) {
    // All within this block: read its array directly.
    for (int dz = -range; dz <= range; ++dz)
      for (int dy = -range; dy <= range; ++dy)
        for (int dx = -range; dx <= range; ++dx) {
          if (dx == 0 && dy == 0 && dz == 0) continue;
          // The index grows by 1 along x, 16 along y and 256 along z, so the offset (1, -1, 0) is
          // i - 15. The bounds above keep it from wrapping into another row.
          if (m.matches(b.node(i + (dz << 8) + (dy << 4) + dx).content)) return true;
        }
    return false;
  }
  for (int dz = -range; dz <= range; ++dz)
    for (int dy = -range; dy <= range; ++dy)
      for (int dx = -range; dx <= range; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        if (m.matches(map_.get_content(pos + NodePos{dx, dy, dz}))) return true;
      }
  return false;
}

size_t NodeActions::run_abm_on_block(size_t rule, NodePos bp, int chance, const NodeBox* box) {
  resolve();
  if (rule >= abms_.size()) return 0;
  const MapBlock* b = map_.get_block(bp);
  if (!b) return 0;
  const AbmDef& def = abms_[rule];
  const Resolved& r = resolved_[rule];
  b->prepare_positions();
  if (!b->contains_any(r.nodes.ids)) return 0;
  const bool with_neighbours = !r.neighbors.ids.empty();
  if (with_neighbours && !neighbours_around(bp, r.neighbors)) return 0;
  const int range = def.neighbor_range.value_or(default_neighbor_range);
  const std::vector<uint16_t> todo = matching_positions(*b, r.nodes);
  const NodePos origin = block_origin(bp);
  const ItemRegistry& reg = map_.registry();

  size_t acted = 0;
  // The loop is a callable so that in_mod can wrap the whole pass once instead of each action.
  const auto pass = [&] {
    Node node;
    content_t node_content = CONTENT_IGNORE;
    for (const uint16_t i : todo) {
      const MapNode n = b->node(i);
      if (!r.nodes.matches(n.content)) continue;  // changed by an earlier action
      const NodePos pos = origin + local_pos(i);
      if (box && !box->contains(pos)) continue;
      if (with_neighbours && !neighbour_near(*b, pos, i, r.neighbors, range)) continue;
      // The draw comes after the other tests, so only nodes that could act use one. With a chance
      // above 1 and no draw hook, nothing acts.
      if (chance > 1 && !(hooks.draw && hooks.draw(chance))) continue;
      // The name is looked up only when the content differs from that of the last node acted on.
      if (n.content != node_content) {
        node.name = reg.content_name(n.content);
        node_content = n.content;
      }
      node.param1 = n.param1;
      node.param2 = n.param2;
      guarded(def.mod_origin, [&] { def.action(pos, node); });
      // An action that threw a caught exception is counted too.
      ++acted;
      // The action may have taken the block out of memory.
      b = map_.get_block(bp);
      if (!b) return;
    }
  };
  if (hooks.in_mod) {
    hooks.in_mod(def.mod_origin, pass);
  } else {
    pass();
  }
  return acted;
}

size_t NodeActions::run_lbms_on_block(NodePos bp, bool from_store) {
  resolve();
  size_t acted = 0;
  for (size_t k = 0; k < lbms_.size(); ++k) {
    // Fetched again for each rule, because an action of the previous one may have unloaded the
    // block.
    MapBlock* b = map_.get_block(bp);
    if (!b) return acted;
    const LbmDef& def = lbms_[k];
    if (!def.run_at_every_load) {
      if (b->lbms_done().count(def.name)) continue;
      // Recorded before the rule runs, so a block with no matching nodes, or one whose action
      // fails, also counts as done.
      b->lbms_done().insert(def.name);
      b->mark_modified();
      // For a block that did not come from the store, the rule is only noted as done and does not
      // run. Rules for every load skip this test.
      if (!from_store) continue;
    }
    if (!b->contains_any(lbm_matches_[k].ids)) continue;
    const std::vector<uint16_t> todo = matching_positions(*b, lbm_matches_[k]);
    const NodePos origin = block_origin(bp);
    const auto pass = [&] {
      Node node;
      for (const uint16_t i : todo) {
        // The block and node are read afresh for each position: an earlier action may have
        // unloaded the one or replaced the other.
        const MapBlock* cur = map_.get_block(bp);
        if (!cur) return;
        const MapNode n = cur->node(i);
        if (!lbm_matches_[k].matches(n.content)) continue;
        node = map_.to_node(n);
        guarded(def.mod_origin, [&] { def.action(origin + local_pos(i), node); });
        ++acted;
      }
    };
    if (hooks.in_mod) {
      hooks.in_mod(def.mod_origin, pass);
    } else {
      pass();
    }
  }
  return acted;
}

}  // namespace kel
