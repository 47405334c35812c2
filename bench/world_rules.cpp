// Periodic node actions: one rule pass over a block, per matching node, against the bare scan
// of the block's node array that finds the same nodes and calls the same action; and a pass
// over 1,000 blocks of stone that hold no matching node, against a bare scan of them.
#include <benchmark/benchmark.h>

#include "bench/compare.hpp"
#include "platform/world/abm.hpp"

namespace {

using namespace kel;

struct Rules {
  ItemRegistry reg;
  Map map{reg};
  NodeActions actions{map};
  content_t stone = 0, lava = 0;
  size_t rule = 0;
  int64_t acted = 0;
  std::function<void(NodePos, const Node&)> action = [this](NodePos p, const Node& n) {
    acted += p.x + n.param2;
  };

  Rules() {
    for (const char* name : {"b:stone", "b:lava"}) {
      ItemDef d;
      d.name = name;
      reg.register_node(d);
    }
    stone = reg.get_content_id("b:stone");
    lava = reg.get_content_id("b:lava");
    AbmDef d;
    d.nodenames = {"b:lava"};
    d.chance = 1;
    d.interval = 1;
    d.action = [this](NodePos p, const Node& n) { action(p, n); };
    rule = actions.add_abm(d);
  }

  // The naive pass: every node of the array tested, the matching ones acted on.
  int64_t bare_scan(const MapBlock& b) {
    const NodePos origin = block_origin(b.pos());
    Node node{"b:lava", 0, 0};
    int64_t found = 0;
    for (int i = 0; i < BLOCK_VOLUME; ++i) {
      const MapNode n = b.node(i);
      if (n.content != lava) continue;
      node.param1 = n.param1;
      node.param2 = n.param2;
      d_action(origin + local_pos(i), node);
      ++found;
    }
    return found;
  }
  void d_action(NodePos p, const Node& n) { actions.abms()[rule].action(p, n); }
};

// One block of stone with every `every`-th node lava; `changed`: a node changes before each
// pass, so the pass also rebuilds the block's content index.
void BM_RulePassPerMatchingNode(benchmark::State& st) {
  const int every = int(st.range(0));
  const bool changed = st.range(1) != 0;
  Rules r;
  MapBlock* b = r.map.emerge_block({0, 0, 0});
  b->fill(MapNode{r.stone, 0, 0});
  int matches = 0;
  for (int i = 0; i < BLOCK_VOLUME; i += every, ++matches) b->set_node(i, MapNode{r.lava, 0, 0});
  const MapNode first = b->node(1);
  bench::compare(
      st, [&] { benchmark::DoNotOptimize(r.bare_scan(*b)); },
      [&] {
        if (changed) b->set_node(1, first);
        benchmark::DoNotOptimize(r.actions.run_abm_on_block(r.rule, {0, 0, 0}, 1));
      },
      matches, 3);
  st.SetLabel(std::string("1 in ") + std::to_string(every) + " nodes match" +
              (changed ? ", index rebuilt" : ""));
}
BENCHMARK(BM_RulePassPerMatchingNode)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({64, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({64, 1})
    ->UseManualTime();

// 1,000 blocks of stone: the rule finds nothing to do in any of them.
void BM_RulePassOverStoneBlocks(benchmark::State& st) {
  Rules r;
  std::vector<NodePos> blocks;
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y)
      for (int z = 0; z < 10; ++z) {
        MapBlock* b = r.map.emerge_block({x, y, z});
        b->fill(MapNode{r.stone, 0, 0});
        blocks.push_back({x, y, z});
      }
  for (const NodePos& bp : blocks) r.actions.run_abm_on_block(r.rule, bp, 1);  // index built
  bench::compare(
      st,
      [&] {
        int64_t n = 0;
        for (const NodePos& bp : blocks) n += r.bare_scan(*r.map.get_block(bp));
        benchmark::DoNotOptimize(n);
      },
      [&] {
        size_t n = 0;
        for (const NodePos& bp : blocks) n += r.actions.run_abm_on_block(r.rule, bp, 1);
        benchmark::DoNotOptimize(n);
      },
      double(blocks.size()), 0.05);
  st.SetLabel("per block; goal: no per-node work");
}
BENCHMARK(BM_RulePassOverStoneBlocks)->UseManualTime();

}  // namespace
