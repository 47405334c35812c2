#pragma once
// Periodic node actions (ABMs) and load-time block modifiers (LBMs): their definitions, the
// content ids they match, and one pass of either over one block.
//
// A pass visits only the nodes of a matching content (the block's content index), in
// ascending local index (z, y, x); the positions are taken before the first action runs, and
// each node is read again when its turn comes, so a node an earlier action changed is left
// out. For an ABM, the neighbour test comes before the chance, so a node without a matching
// neighbour never draws. Actions get the position and a record of the node they acted on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/world/map.hpp"

namespace kel {

struct AbmDef {
  std::string label;                   // may be empty
  std::vector<std::string> nodenames;  // names and "group:x"
  std::vector<std::string> neighbors;  // empty: every matching node acts
  std::optional<int> neighbor_range;   // unset: default_neighbor_range
  double interval = 10;                // seconds between passes
  int chance = 50;                     // one node in `chance` acts at each pass
  std::optional<bool> catch_up;        // unset: default_catch_up
  std::function<void(NodePos pos, const Node& node)> action;
  std::string mod_origin;  // the mod that registered it
};

struct LbmDef {
  std::string name;  // "mod:name"; a block remembers the names that already ran on it
  std::vector<std::string> nodenames;
  bool run_at_every_load = false;
  std::function<void(NodePos pos, const Node& node)> action;
  std::string mod_origin;
};

// A box of nodes, corners included.
struct NodeBox {
  NodePos minp, maxp;
  bool contains(NodePos p) const {
    return p.x >= minp.x && p.x <= maxp.x && p.y >= minp.y && p.y <= maxp.y && p.z >= minp.z &&
           p.z <= maxp.z;
  }
};

class NodeActions {
 public:
  static constexpr int default_neighbor_range = 1;
  static constexpr bool default_catch_up = true;
  static constexpr int max_neighbor_range = 16;

  // What the engine supplies: the chance draw (true one time in n), running a pass with the
  // rule's mod as the current mod, and the report of an action that raised.
  struct Hooks {
    std::function<bool(int chance)> draw;
    std::function<void(const std::string& mod, const std::function<void()>& pass)> in_mod;
    std::function<void(const std::string& mod, const std::string& what)> on_error;
  };

  explicit NodeActions(Map& map) : map_(map) {}
  Hooks hooks;

  // Raise std::invalid_argument for a definition that cannot run (no action, no node names,
  // an interval that is not above 0, a chance below 1, a neighbour range outside 1..16; an
  // LBM name given twice).
  size_t add_abm(AbmDef def);
  void add_lbm(LbmDef def);
  const std::vector<AbmDef>& abms() const { return abms_; }
  const std::vector<LbmDef>& lbms() const { return lbms_; }
  // The first rule with that label.
  std::optional<size_t> find_abm(const std::string& label) const;

  // One pass of rule `rule` over the loaded block bp (only the nodes inside `box` when one is
  // given), with the chance given (1: every node that passes the neighbour test acts).
  // Returns how many actions ran.
  size_t run_abm_on_block(size_t rule, NodePos bp, int chance, const NodeBox* box = nullptr);
  // The LBMs for a block that came into memory: one that has not run on it yet runs when the
  // block came from the store, and is only recorded as done for a block made now (its nodes
  // are current); one that runs at every load runs in both cases. Returns the actions run.
  size_t run_lbms_on_block(NodePos bp, bool from_store);

 private:
  struct Match {
    std::vector<content_t> ids;  // sorted
    std::vector<uint8_t> table;  // by content id
    bool matches(content_t c) const { return c < table.size() && table[c]; }
  };
  struct Resolved {
    Match nodes, neighbors;
  };
  void resolve();
  Match match_of(const std::vector<std::string>& names) const;
  // Whether a neighbour content may lie within reach of any node of the block.
  bool neighbours_around(NodePos bp, const Match& m) const;
  bool neighbour_near(const MapBlock& b, NodePos pos, int i, const Match& m, int range) const;
  // The local indices of the block's nodes of the matched contents, ascending.
  static std::vector<uint16_t> matching_positions(const MapBlock& b, const Match& m);
  template <class F>
  void guarded(const std::string& mod, F&& f);

  Map& map_;
  std::vector<AbmDef> abms_;
  std::vector<LbmDef> lbms_;
  std::vector<Resolved> resolved_;  // per ABM
  std::vector<Match> lbm_matches_;
  size_t resolved_items_ = size_t(-1);  // the registry size they were resolved against
};

}  // namespace kel
