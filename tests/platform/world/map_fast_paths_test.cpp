// The map's fast paths give what the plain forms give: block blobs byte for byte as the
// format describes them, area searches against a node-by-node walk, block lookups across
// loads and unloads, name reads that stay valid, name memos that follow aliases, writes done
// inline that still see hooks, protectors, listeners, metadata and timers (and registry
// changes at once, in every map), positions far outside the limits, and timers of blocks
// brought in from the store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/world/block_serialize.hpp"
#include "platform/world/map.hpp"
#include "platform/world/map_store.hpp"

namespace kel {
namespace {

ItemDef node_def(const std::string& name, Groups groups = {}) {
  ItemDef d;
  d.name = name;
  d.groups = std::move(groups);
  return d;
}

struct FastPaths : ::testing::Test {
  ItemRegistry reg;
  std::unique_ptr<Map> map;
  void SetUp() override {
    reg.register_node(node_def("default:stone", {{"cracky", 3}}));
    reg.register_node(node_def("default:dirt", {{"crumbly", 3}}));
    reg.register_node(node_def("default:dirt_with_snow_and_grass", {{"crumbly", 1}}));
    map = std::make_unique<Map>(reg);
  }
};

// The block format written out field by field, as the format comment gives it.
struct Bytes {
  std::string out;
  void u8(uint8_t v) { out.push_back(char(v)); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void f64(double d) {
    const auto v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) u8(uint8_t(v >> (8 * i)));
  }
  void str(const std::string& s) {
    u32(uint32_t(s.size()));
    out += s;
  }
};

std::string reference_blob(const MapBlock& b, const ItemRegistry& reg) {
  Bytes w;
  w.u8(1);
  w.u8(b.underground ? 1 : 0);
  w.f64(b.timestamp);
  std::vector<content_t> names;
  for (const MapNode& n : b.nodes())
    if (std::find(names.begin(), names.end(), n.content) == names.end()) names.push_back(n.content);
  w.u16(uint16_t(names.size()));
  for (const content_t c : names) {
    w.u16(uint16_t(reg.content_name(c).size()));
    w.out += reg.content_name(c);
  }
  Bytes runs;
  uint16_t count = 0;
  for (int i = 0; i < BLOCK_VOLUME;) {
    int j = i;
    while (j < BLOCK_VOLUME && b.node(j) == b.node(i)) ++j;
    runs.u16(uint16_t(j - i));
    runs.u16(uint16_t(std::find(names.begin(), names.end(), b.node(i).content) - names.begin()));
    runs.u8(b.node(i).param1);
    runs.u8(b.node(i).param2);
    ++count;
    i = j;
  }
  w.u16(count);
  w.out += runs.out;
  w.u32(uint32_t(b.metadata().size()));
  for (const auto& [i, m] : b.metadata()) {
    w.u16(i);
    w.u32(uint32_t(m.fields().size()));
    for (const auto& [k, v] : m.fields()) {
      w.str(k);
      w.str(v);
    }
    const auto lists = m.inventory().list_names();
    w.u32(uint32_t(lists.size()));
    for (const auto& name : lists) {
      w.str(name);
      w.u32(uint32_t(m.inventory().get_width(name)));
      const auto stacks = m.inventory().get_list(name);
      w.u32(uint32_t(stacks.size()));
      for (const auto& s : stacks) w.str(s.to_string());
    }
  }
  w.u32(uint32_t(b.timers().size()));
  for (const auto& [i, t] : b.timers()) {
    w.u16(i);
    w.f64(t.timeout);
    w.f64(t.elapsed);
  }
  w.u32(uint32_t(b.static_objects().size()));
  for (const auto& o : b.static_objects()) {
    w.str(o.name);
    w.str(o.staticdata);
    w.f64(o.pos.x);
    w.f64(o.pos.y);
    w.f64(o.pos.z);
  }
  w.u32(uint32_t(b.lbms_done().size()));
  for (const auto& l : b.lbms_done()) w.str(l);
  return w.out;
}

TEST_F(FastPaths, BlockBlobsAreTheDescribedFormat) {
  std::mt19937 gen(3);
  const content_t ids[] = {CONTENT_AIR, reg.get_content_id("default:stone"),
                           reg.get_content_id("default:dirt"), reg.get_content_id("gone:node"),
                           reg.get_content_id("default:dirt_with_snow_and_grass")};
  struct Case {
    const char* what;
    std::function<void(MapBlock&)> fill;
  };
  const std::vector<Case> cases = {
      {"air", [](MapBlock&) {}},
      {"uniform with params",
       [&](MapBlock& b) {
         b.fill(MapNode{ids[1], 3, 200});
       }},
      {"a node of each kind at random",
       [&](MapBlock& b) {
         for (auto& n : b.nodes())
           n = MapNode{ids[gen() % 5], uint8_t(gen() % 3), uint8_t(gen() % 2)};
       }},
      {"every node its own run",
       [&](MapBlock& b) {
         for (int i = 0; i < BLOCK_VOLUME; ++i) b.nodes()[i] = MapNode{ids[i % 2], 0, uint8_t(i)};
       }},
      {"metadata, timers, objects and modifiers",
       [&](MapBlock& b) {
         b.fill(MapNode{ids[2], 0, 0});
         b.nodes()[4095] = MapNode{ids[4], 1, 1};
         b.underground = true;
         b.timestamp = 42.5;
         NodeMetadata m(&reg);
         m.set_string("owner", "sam");
         m.inventory().set_size("main", 2);
         m.inventory().set_stack("main", 1, ItemStack("default:dirt", 3));
         b.metadata().insert_or_assign(uint16_t(7), std::move(m));
         b.timers()[uint16_t(9)] = NodeTimer{5, 1.25};
         b.static_objects().push_back({"__builtin:item", "x", {1.5, 2, 3}});
         b.lbms_done().insert("mod:lbm");
       }},
  };
  for (const Case& c : cases) {
    MapBlock b({1, -2, 3});
    c.fill(b);
    const std::string blob = serialize_block(b, reg);
    EXPECT_EQ(blob, reference_blob(b, reg)) << c.what;
    const auto back = deserialize_block(blob, {1, -2, 3}, reg);
    EXPECT_EQ(back->nodes(), b.nodes()) << c.what;
  }
}

TEST_F(FastPaths, AreaSearchMatchesANodeByNodeWalk) {
  // 3 x 3 x 3 blocks of random nodes, the middle one of the top layer not loaded.
  std::mt19937 gen(11);
  const content_t ids[] = {CONTENT_AIR, CONTENT_AIR, reg.get_content_id("default:stone"),
                           reg.get_content_id("default:dirt"),
                           reg.get_content_id("default:dirt_with_snow_and_grass")};
  map->set_generator([&](MapBlock& b) {
    for (auto& n : b.nodes()) n = MapNode{ids[gen() % 5], 0, 0};
  });
  map->emerge_area({-16, -16, -16}, {31, 31, 31});
  map->drop_block({0, 1, 0});
  struct Case {
    NodePos a, b;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{-16, -16, -16}, {31, 31, 31}, {"default:stone"}},
      {{20, 7, -3}, {-5, -9, 30}, {"group:crumbly", "air"}},
      {{0, 10, 0}, {15, 25, 3}, {"ignore", "default:dirt"}},
      {{3, 3, 3}, {3, 3, 3}, {"air", "default:stone", "default:dirt"}},
      {{-16, 15, -16}, {31, 16, 31}, {"group:cracky", "ignore"}},
      {{-15, -16, -16}, {30, 31, 31}, {"group:crumbly", "default:stone"}},  // rows cut short
      {{5, -3, 2}, {9, 20, 2}, {"air"}},
  };
  for (const Case& c : cases) {
    for (const bool under_air : {false, true}) {
      const Map::AreaResult r = under_air ? map->find_nodes_in_area_under_air(c.a, c.b, c.names)
                                          : map->find_nodes_in_area(c.a, c.b, c.names);
      std::vector<content_t> wanted = reg.content_ids_for(c.names);
      std::vector<NodePos> expect;
      std::map<std::string, int> counts;
      for (const auto& n : c.names)
        if (n.rfind("group:", 0) != 0) counts[n] = 0;
      const NodePos lo{std::min(c.a.x, c.b.x), std::min(c.a.y, c.b.y), std::min(c.a.z, c.b.z)};
      const NodePos hi{std::max(c.a.x, c.b.x), std::max(c.a.y, c.b.y), std::max(c.a.z, c.b.z)};
      for (int32_t x = lo.x; x <= hi.x; ++x)
        for (int32_t y = lo.y; y <= hi.y; ++y)
          for (int32_t z = lo.z; z <= hi.z; ++z) {
            const content_t id = map->get_content({x, y, z});
            if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) continue;
            if (under_air &&
                (id == CONTENT_IGNORE || map->get_content({x, y + 1, z}) != CONTENT_AIR))
              continue;
            expect.push_back({x, y, z});
            ++counts[reg.content_name(id)];
          }
      EXPECT_EQ(r.positions, expect) << under_air;
      EXPECT_EQ(r.counts, counts) << under_air;
    }
  }
}

TEST_F(FastPaths, BlockLookupsFollowLoadsAndUnloads) {
  // Reads of many blocks fill the lookup table; every change of the loaded set shows at once.
  const Node stone{"default:stone"};
  for (int x = 0; x < 40; ++x) map->set_node({x * 16, 0, 0}, stone);
  for (int x = 0; x < 40; ++x) ASSERT_EQ(map->get_node({x * 16, 0, 0}).name, "default:stone");
  map->drop_block({3, 0, 0});
  map->unload_block({5, 0, 0}, false);
  map->delete_block({7, 0, 0});
  EXPECT_EQ(map->get_node({48, 0, 0}).name, "ignore");
  EXPECT_EQ(map->get_node({80, 0, 0}).name, "ignore");
  EXPECT_EQ(map->get_node({112, 0, 0}).name, "ignore");
  EXPECT_EQ(map->get_node({64, 0, 0}).name, "default:stone");
  map->emerge_block({3, 0, 0});
  EXPECT_EQ(map->get_node({48, 0, 0}).name, "air");
  map->clear();
  EXPECT_EQ(map->get_node({64, 0, 0}).name, "ignore");
  map->add_block(std::make_unique<MapBlock>(NodePos{4, 0, 0}));
  EXPECT_EQ(map->get_node({64, 0, 0}).name, "air");
}

TEST_F(FastPaths, BlockLookupsTellApartBlocksThatShareASlot) {
  // Blocks 16 apart on an axis (256 nodes) share a slot of the lookup table; reads that go
  // back and forth between them, and between loaded and unloaded ones, each see their own.
  const Node stone{"default:stone"}, dirt{"default:dirt"};
  const std::vector<NodePos> near_twins = {{0, 0, 0},   {256, 0, 0},      {0, 256, 0},
                                           {0, 0, 256}, {256, -256, 256}, {-4096, 0, 0}};
  for (size_t i = 0; i < near_twins.size(); ++i) map->set_node(near_twins[i], i % 2 ? dirt : stone);
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < near_twins.size(); ++i) {
      const NodePos p = near_twins[i];
      ASSERT_EQ(map->get_node(p).name, i % 2 ? "default:dirt" : "default:stone") << i;
      // The unloaded block between two reads, also sharing the slot.
      EXPECT_EQ(map->get_node({p.x + 512, p.y, p.z}).name, "ignore") << i;
      EXPECT_FALSE(map->get_raw_or_nil({p.x + 512, p.y, p.z}).has_value()) << i;
    }
  }
  // A block looked up while not loaded is seen once it comes in; a replaced block is the new one.
  EXPECT_EQ(map->get_node({512, 0, 0}).name, "ignore");
  map->set_node({512, 0, 0}, dirt);
  EXPECT_EQ(map->get_node({512, 0, 0}).name, "default:dirt");
  EXPECT_EQ(map->get_node({256, 0, 0}).name, "default:dirt");
  map->drop_block({32, 0, 0});
  auto fresh = std::make_unique<MapBlock>(NodePos{32, 0, 0});
  fresh->fill(MapNode{reg.get_content_id("default:stone"), 0, 0});
  map->add_block(std::move(fresh));
  EXPECT_EQ(map->get_node({513, 1, 2}).name, "default:stone");
  // Far positions (block coordinates at their extremes) are never taken for loaded blocks.
  for (const NodePos p : {NodePos{INT32_MIN, INT32_MIN, INT32_MIN}, NodePos{INT32_MAX, 0, 0},
                          NodePos{0, INT32_MIN, INT32_MAX}})
    EXPECT_EQ(map->get_node(p).name, "ignore");
  EXPECT_EQ(map->get_node({0, 0, 0}).name, "default:stone");
}

TEST_F(FastPaths, ReadNamesStayValidAndWritesFollowAliases) {
  map->set_node({0, 0, 0}, {"default:dirt_with_snow_and_grass"});
  const auto read = map->get_node({0, 0, 0});
  // Many new names later, the name read before still reads the same.
  for (int i = 0; i < 500; ++i) map->set_node({1, 0, 0}, {"new:node_" + std::to_string(i)});
  EXPECT_EQ(read.name, "default:dirt_with_snow_and_grass");
  const Node kept = map->get_node({1, 0, 0});
  EXPECT_EQ(kept, (Node{"new:node_499", 0, 0}));

  // A name written before an alias exists, then after.
  map->set_node({2, 0, 0}, {"old:stone"});
  EXPECT_EQ(map->get_node({2, 0, 0}).name, "old:stone");
  reg.register_alias("old:stone", "default:stone");
  map->set_node({2, 0, 0}, {"old:stone"});
  EXPECT_EQ(map->get_node({2, 0, 0}).name, "default:stone");
  // And a registration that takes a name over from an alias.
  reg.register_alias("later:node", "default:dirt");
  map->set_node({3, 0, 0}, {"later:node"});
  EXPECT_EQ(map->get_node({3, 0, 0}).name, "default:dirt");
  reg.register_node(node_def("later:node"));
  map->set_node({3, 0, 0}, {"later:node"});
  EXPECT_EQ(map->get_node({3, 0, 0}).name, "later:node");
}

TEST_F(FastPaths, NameMemoTellsNamesApart) {
  // Names of every length class, in pairs that differ in one byte (first, middle or last).
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"a", "b"},
      {"ab", "ac"},
      {"a:b", "a:c"},
      {"ab:c", "ab:d"},
      {"abc:def", "abd:def"},
      {"abcd:efg", "abcd:efh"},
      {"m:abcdefg", "n:abcdefg"},
      {"mod:abcdefghijk", "mod:abcdefghijl"},
      {"mod:abcdefghijkl", "mod:abcdefghijkm"},
      {"mod:abcdefgh_long_name_1", "mod:abcdefgh_long_name_2"},
      {"mod:abcdefgh_long_name_1", "mod:abcdefgX_long_name_1"},
  };
  // Each pair written in turn, so both sit in the memo at once; then every name in turn.
  std::vector<std::string> all;
  for (size_t k = 0; k < pairs.size(); ++k) {
    for (int round = 0; round < 4; ++round) {
      const std::string& name = round % 2 ? pairs[k].second : pairs[k].first;
      ASSERT_TRUE(map->set_node({round, int(k), 0}, {name}));
      ASSERT_EQ(map->get_node({round, int(k), 0}).name, name);
    }
    all.push_back(pairs[k].first);
    all.push_back(pairs[k].second);
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_TRUE(map->set_node({int(i), 0, 1}, {all[i]}));
      ASSERT_EQ(map->get_node({int(i), 0, 1}).name, all[i]);
    }
  }
  // More names of one length (or one length mod 8), and more long names, than the memo holds
  // at once, written in turn: each still gets its own node.
  const std::vector<std::vector<std::string>> crowds = {
      {"m:aaaaaa", "m:bbbbbb", "m:cccccc", "mod:abcdefghijkl"},
      {"a", "ab:cdefg", "b", "mod:abcdefghijkln"},
      {"mod:a_long_name_one", "mod:a_long_name_two", "mod:a_long_name_six", "mod:a_long_name_ten",
       "mod:a_long_name_1st", "mod:a_long_name_2nd"},
  };
  for (size_t c = 0; c < crowds.size(); ++c) {
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < crowds[c].size(); ++i) {
        const NodePos p{int(i), int(c), 2};
        ASSERT_TRUE(map->set_node(p, {crowds[c][i]})) << crowds[c][i];
        ASSERT_EQ(map->get_node(p).name, crowds[c][i]);
      }
    }
  }
  // The empty name is refused wherever it falls in the memo.
  EXPECT_FALSE(map->set_node({0, 0, 3}, {""}));
  EXPECT_EQ(map->get_node({0, 0, 3}).name, "air");
}

TEST_F(FastPaths, PlainWritesSeeHooksProtectorsListenersMetadataAndBlocks) {
  const Node stone{"default:stone"}, dirt{"default:dirt"};
  ASSERT_TRUE(map->set_node({0, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({1, 0, 0}, stone));  // inline from here on

  // A hook given to a node later runs on the next write.
  int constructed = 0;
  reg.override_item("default:stone",
                    [&](ItemDef& d) { d.on_construct = [&](NodePos) { ++constructed; }; });
  ASSERT_TRUE(map->set_node({2, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({3, 0, 0}, stone));
  EXPECT_EQ(constructed, 2);
  reg.override_item("default:stone", [](ItemDef& d) { d.on_construct = nullptr; });
  ASSERT_TRUE(map->set_node({4, 0, 0}, stone));
  EXPECT_EQ(constructed, 2);

  // Protector kinds named after writes began: written and overwritten protectors are indexed.
  map->set_protector_nodes({"default:dirt"});
  ASSERT_TRUE(map->set_node({5, 0, 0}, dirt));
  EXPECT_NE(map->protectors().find({5, 0, 0}), nullptr);
  ASSERT_TRUE(map->set_node({5, 0, 0}, stone));
  EXPECT_EQ(map->protectors().find({5, 0, 0}), nullptr);

  // A listener hears every change while reports are on.
  std::vector<NodePos> heard;
  map->set_on_node_changed([&](NodePos p, MapNode, MapNode) { heard.push_back(p); });
  ASSERT_TRUE(map->set_node({6, 0, 0}, stone));
  map->set_report_node_changes(false);
  ASSERT_TRUE(map->set_node({7, 0, 0}, stone));
  map->set_report_node_changes(true);
  ASSERT_TRUE(map->set_node_raw({8, 0, 0}, map->to_map_node(dirt)));
  EXPECT_EQ(heard, (std::vector<NodePos>{{6, 0, 0}, {8, 0, 0}}));
  map->set_on_node_changed(nullptr);

  // Metadata and timers: kept at other positions of the block, cleared at the written one.
  map->meta({9, 0, 0}).set_string("k", "v");
  map->timer({10, 0, 0}).start(5);
  ASSERT_TRUE(map->set_node({11, 0, 0}, stone));
  EXPECT_EQ(map->meta({9, 0, 0}).get_string("k"), "v");
  EXPECT_TRUE(map->timer({10, 0, 0}).is_started());
  ASSERT_TRUE(map->set_node({9, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({10, 0, 0}, stone));
  EXPECT_FALSE(map->meta({9, 0, 0}).exists());
  EXPECT_FALSE(map->timer({10, 0, 0}).is_started());

  // Version and modified flag change with each write.
  MapBlock* b = map->get_block({0, 0, 0});
  b->mark_saved();
  const uint64_t v = b->version();
  ASSERT_TRUE(map->set_node({12, 0, 0}, dirt));
  EXPECT_NE(b->version(), v);
  EXPECT_TRUE(b->is_modified());
  EXPECT_EQ(map->modified_blocks(), (std::vector<NodePos>{{0, 0, 0}}));

  // The block written last leaves memory: the next write brings it in again.
  map->unload_block({0, 0, 0}, false);
  ASSERT_TRUE(map->set_node({13, 0, 0}, stone));
  EXPECT_EQ(map->get_node({13, 0, 0}).name, "default:stone");
  EXPECT_EQ(map->get_node({12, 0, 0}).name, "air");  // not saved, so generated again

  // A run of writes across blocks: into a loaded block, one not loaded yet, one with
  // metadata and one that is watched. Each lands, and only the watched one is heard.
  map->meta({40, 0, 0}).set_string("k", "v");
  map->set_on_node_changed([&](NodePos p, MapNode, MapNode) { heard.push_back(p); });
  map->set_report_node_changes(false);
  heard.clear();
  ASSERT_NE(map->emerge_block({3, 0, 0}), nullptr);
  map->set_block_watched({3, 0, 0}, true);
  ASSERT_EQ(map->get_block({5, 0, 0}), nullptr);
  for (int x = 16; x < 96; ++x) ASSERT_TRUE(map->set_node({x, 0, 0}, x % 2 ? stone : dirt));
  for (int x = 16; x < 96; ++x)
    EXPECT_EQ(map->get_node({x, 0, 0}).name, x % 2 ? "default:stone" : "default:dirt") << x;
  EXPECT_FALSE(map->meta({40, 0, 0}).exists());
  ASSERT_EQ(heard.size(), 16u);
  EXPECT_EQ(heard.front(), (NodePos{48, 0, 0}));
  // The block being written becomes watched: the next write into it is heard.
  ASSERT_TRUE(map->set_node({20, 0, 0}, stone));
  map->set_block_watched({1, 0, 0}, true);
  ASSERT_TRUE(map->set_node({21, 0, 0}, stone));
  EXPECT_EQ(heard.back(), (NodePos{21, 0, 0}));
  map->set_block_watched({1, 0, 0}, false);
  map->set_on_node_changed(nullptr);
  map->set_report_node_changes(true);

  // The last block before the positive limit lies wholly inside it.
  ASSERT_TRUE(map->set_node({MAP_LIMIT, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({MAP_LIMIT - 1, 0, 0}, dirt));
  EXPECT_EQ(map->get_node({MAP_LIMIT - 1, 0, 0}).name, "default:dirt");

  // Refused writes, also into a block already cached: over the limit, ignore, unknown ids.
  const struct {
    NodePos p;
    MapNode n;
  } refused[] = {
      {{-MAP_LIMIT - 1, 0, 0}, {CONTENT_AIR, 0, 0}},
      {{MAP_LIMIT + 1, 0, 0}, {CONTENT_AIR, 0, 0}},
      {{14, 0, 0}, {CONTENT_IGNORE, 0, 0}},
      {{14, 0, 0}, {content_t(reg.content_count()), 0, 0}},
      {{14, 0, 0}, {content_t(0xFFFF), 0, 0}},
  };
  ASSERT_TRUE(map->set_node({-MAP_LIMIT, 0, 0}, stone));  // its block reaches past the limit
  for (const auto& c : refused) {
    EXPECT_FALSE(map->set_node_raw(c.p, c.n)) << c.p.x << " " << c.n.content;
  }
  EXPECT_FALSE(map->set_node({14, 0, 0}, {"ignore"}));
  EXPECT_FALSE(map->set_node({14, 0, 0}, {""}));
  EXPECT_EQ(map->get_node({14, 0, 0}).name, "air");
}

// Hears node changes as the map hands them over, one at a time or in runs.
struct HeardChanges final : NodeChangeListener {
  std::vector<NodePos> heard;
  size_t runs = 0;
  void node_changed(NodePos pos, MapNode, MapNode) override { heard.push_back(pos); }
  void nodes_changed(const NodeChange* changes, size_t count) override {
    ++runs;
    for (size_t k = 0; k < count; ++k) heard.push_back(changes[k].pos);
  }
};

// Plain writes a listener hears of are held back and handed over in order, before anything
// could tell the difference: a hook, a write that is not plain, another listener, a change of
// the reports, an explicit hand-over, a full buffer and the map's end.
TEST_F(FastPaths, HeldChangesReachTheListenerInOrderBeforeAnyHook) {
  HeardChanges l;
  map->set_node_listener(&l);
  map->emerge_area({0, 0, 0}, {47, 0, 0});
  const Node stone{"default:stone"}, dirt{"default:dirt"};
  const auto positions = [](int from, int to) {
    std::vector<NodePos> out;
    for (int x = from; x < to; ++x) out.push_back({x, 0, 0});
    return out;
  };
  // Many more writes than the buffer holds, across blocks, then an explicit hand-over.
  for (int x = 0; x < 300; ++x)
    ASSERT_TRUE(map->set_node({x % 48, 0, x / 48}, x % 2 ? stone : dirt));
  map->hand_over_node_changes();
  ASSERT_EQ(l.heard.size(), 300u);
  for (int x = 0; x < 300; ++x) EXPECT_EQ(l.heard[size_t(x)], (NodePos{x % 48, 0, x / 48})) << x;
  EXPECT_LT(l.runs, 10u);  // in runs, not one call each

  // A hook sees every change made before it.
  std::vector<size_t> heard_in_hook;
  reg.override_item("default:dirt", [&](ItemDef& d) {
    d.on_construct = [&](NodePos) { heard_in_hook.push_back(l.heard.size()); };
  });
  l.heard.clear();
  ASSERT_TRUE(map->set_node({0, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({1, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({2, 0, 0}, dirt));  // the hook runs
  EXPECT_EQ(heard_in_hook, std::vector<size_t>{3});
  reg.override_item("default:dirt", [](ItemDef& d) { d.on_construct = nullptr; });

  // Another listener is told at once, after what was held.
  l.heard.clear();
  ASSERT_TRUE(map->set_node({3, 0, 0}, dirt));
  std::vector<size_t> heard_by_other;
  map->set_on_node_changed(
      [&](NodePos, MapNode, MapNode) { heard_by_other.push_back(l.heard.size()); });
  ASSERT_TRUE(map->set_node({4, 0, 0}, dirt));
  map->set_on_node_changed(nullptr);
  EXPECT_EQ(heard_by_other, std::vector<size_t>{2});
  EXPECT_EQ(l.heard, positions(3, 5));

  // Turning reports off hands over first; swaps and writes outside the plain path keep order.
  l.heard.clear();
  ASSERT_TRUE(map->set_node({5, 0, 0}, stone));
  map->set_report_node_changes(false);
  EXPECT_EQ(l.heard, positions(5, 6));
  map->set_report_node_changes(true);
  ASSERT_TRUE(map->set_node({6, 0, 0}, dirt));
  ASSERT_TRUE(map->swap_node({7, 0, 0}, dirt));
  ASSERT_TRUE(map->set_node({8, 0, 0}, dirt));
  ASSERT_TRUE(map->set_node({100, 0, 0}, dirt));  // a block not loaded yet
  map->hand_over_node_changes();
  EXPECT_EQ(l.heard,
            (std::vector<NodePos>{{5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {100, 0, 0}}));

  // The map's end hands over what it still holds.
  l.heard.clear();
  ASSERT_TRUE(map->set_node({9, 0, 0}, stone));
  map.reset();
  EXPECT_EQ(l.heard, positions(9, 10));
}

// Lends the map a room of 5 changes (a new one each time) and keeps what it is handed there.
struct LendingListener final : NodeChangeListener {
  std::vector<std::vector<NodeChange>> rooms;
  std::vector<NodePos> heard;
  size_t in_place = 0, elsewhere = 0;
  std::function<void()> while_hearing;
  void node_changed(NodePos pos, MapNode, MapNode) override { heard.push_back(pos); }
  void nodes_changed(const NodeChange* changes, size_t count) override {
    EXPECT_GT(count, 0u);
    const bool lent = !rooms.empty() && changes == rooms.back().data();
    ++(lent ? in_place : elsewhere);
    const std::vector<NodeChange> before(changes, changes + count);
    if (while_hearing) std::exchange(while_hearing, nullptr)();
    for (size_t k = 0; k < count; ++k) {
      EXPECT_EQ(changes[k].pos, before[k].pos);  // not written over while it is heard
      heard.push_back(changes[k].pos);
    }
  }
  NodeChange* lend_room(size_t& size) override {
    rooms.emplace_back(5);
    size = 5;
    return rooms.back().data();
  }
};

// Held changes go into the listener's room and are handed over in place; each hand-over
// gives the room back, and writes made while the listener hears go elsewhere.
TEST_F(FastPaths, HeldChangesAreHandedOverInTheListenersRoom) {
  LendingListener l;
  map->set_node_listener(&l);
  map->emerge_area({0, 0, 0}, {47, 0, 0});
  const Node stone{"default:stone"};
  const auto positions = [](int from, int to) {
    std::vector<NodePos> out;
    for (int x = from; x < to; ++x) out.push_back({x, 0, 0});
    return out;
  };
  for (int x = 0; x < 12; ++x) ASSERT_TRUE(map->set_node({x, 0, 0}, stone));
  map->hand_over_node_changes();
  EXPECT_EQ(l.heard, positions(0, 12));
  EXPECT_EQ(l.rooms.size(), 3u);
  EXPECT_EQ(l.in_place, 3u);
  // A hand-over with nothing held gives the room back unused: the next write asks again.
  ASSERT_TRUE(map->set_node({12, 0, 0}, stone));
  map->hand_over_node_changes();
  map->hand_over_node_changes();
  ASSERT_TRUE(map->set_node({13, 0, 0}, stone));
  map->hand_over_node_changes();
  EXPECT_EQ(l.rooms.size(), 5u);
  EXPECT_EQ(l.heard, positions(0, 14));
  // Writes made while the listener hears are held in the map's own buffer, after.
  l.heard.clear();
  l.while_hearing = [&] {
    ASSERT_TRUE(map->set_node({20, 0, 0}, stone));
    ASSERT_TRUE(map->set_node({21, 0, 0}, stone));
  };
  for (int x = 14; x < 19; ++x) ASSERT_TRUE(map->set_node({x, 0, 0}, stone));
  ASSERT_TRUE(map->set_node({19, 0, 0}, stone));  // the room is full: handed over
  map->hand_over_node_changes();
  EXPECT_EQ(l.heard, (std::vector<NodePos>{{14, 0, 0},
                                           {15, 0, 0},
                                           {16, 0, 0},
                                           {17, 0, 0},
                                           {18, 0, 0},
                                           {20, 0, 0},
                                           {21, 0, 0},
                                           {19, 0, 0}}));
  EXPECT_EQ(l.elsewhere, 1u);
  // Another listener set while a room is lent: the room goes back, later writes are told at once.
  l.heard.clear();
  ASSERT_TRUE(map->set_node({22, 0, 0}, stone));
  size_t other = 0;
  map->set_on_node_changed([&](NodePos, MapNode, MapNode) { ++other; });
  EXPECT_EQ(l.heard, positions(22, 23));
  ASSERT_TRUE(map->set_node({23, 0, 0}, stone));
  EXPECT_EQ(other, 1u);
  EXPECT_EQ(l.heard, positions(22, 24));
  map->set_on_node_changed(nullptr);
  map->set_node_listener(nullptr);
}

TEST_F(FastPaths, RegistryChangesShowAtTheNextWriteOfEveryMap) {
  // Two maps on one registry, and a third gone before the changes (it must not be told).
  Map other(reg);
  std::make_unique<Map>(reg)->set_node({0, 0, 0}, {"default:stone"});
  const Node stone{"default:stone"};
  Map* const maps[] = {map.get(), &other};
  for (Map* m : maps) {
    ASSERT_TRUE(m->set_node({0, 0, 0}, stone));
    ASSERT_TRUE(m->set_node_raw({1, 0, 0}, m->to_map_node(stone)));  // inline from here on
  }
  // A hook given between two writes into the cached block runs at the next one, named or raw.
  int constructed = 0;
  reg.override_item("default:stone",
                    [&](ItemDef& d) { d.on_construct = [&](NodePos) { ++constructed; }; });
  for (Map* m : maps) {
    ASSERT_TRUE(m->set_node({2, 0, 0}, stone));
    ASSERT_TRUE(m->set_node_raw({3, 0, 0}, m->to_map_node(stone)));
  }
  EXPECT_EQ(constructed, 4);
  // An alias registered between two writes: the next write of that name follows it.
  for (Map* m : maps) ASSERT_TRUE(m->set_node({4, 0, 0}, {"old:rock"}));
  reg.register_alias("old:rock", "default:dirt");
  for (Map* m : maps) {
    ASSERT_TRUE(m->set_node({5, 0, 0}, {"old:rock"}));
    EXPECT_EQ(m->get_node({4, 0, 0}).name, "old:rock");
    EXPECT_EQ(m->get_node({5, 0, 0}).name, "default:dirt");
  }
}

TEST_F(FastPaths, FarPositionsReadIgnoreAndRefuseWritesWhateverIsCached) {
  // Far outside the limits on every axis, including the ends of the coordinate range, while
  // the cached block is plain, holds metadata, is not loaded, or nothing is cached.
  const Node stone{"default:stone"};
  ASSERT_TRUE(map->set_node({0, 0, 0}, stone));
  map->meta({0, 16, 0}).set_string("k", "v");
  const NodePos far[] = {{INT32_MIN, INT32_MIN, INT32_MIN},
                         {INT32_MIN + 5, INT32_MIN + 15, INT32_MIN + 1},
                         {INT32_MAX, INT32_MAX, INT32_MAX},
                         {INT32_MIN, 0, 0}};
  const std::function<void()> cache[] = {
      [&] {
        ASSERT_TRUE(map->set_node({1, 0, 0}, stone));
      },
      [&] {
        ASSERT_TRUE(map->set_node({1, 16, 0}, stone));
      },
      [&] {
        EXPECT_EQ(map->get_node({0, 0, 99 * 16}).name, "ignore");
      },
      [&] {
        map->emerge_block({0, 0, 5});
      },  // empties the cache
  };
  for (const auto& make_cached : cache) {
    for (const NodePos& p : far) {
      make_cached();
      EXPECT_FALSE(map->set_node(p, stone)) << p.x;
      make_cached();
      EXPECT_FALSE(map->set_node_raw(p, map->to_map_node(stone))) << p.x;
      make_cached();
      EXPECT_EQ(map->get_node(p).name, "ignore") << p.x;
      make_cached();
      EXPECT_FALSE(map->get_raw_or_nil(p).has_value()) << p.x;
    }
  }
  // Nothing landed in the blocks that were cached.
  const content_t stone_id = map->to_map_node(stone).content;
  for (const NodePos& bp : {NodePos{0, 0, 0}, NodePos{0, 1, 0}}) {
    const MapBlock* b = map->get_block(bp);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->node(0).content, bp.y == 0 ? stone_id : CONTENT_AIR);
    EXPECT_EQ(b->node(1).content, stone_id);
    for (int i = 2; i < BLOCK_VOLUME; ++i) ASSERT_EQ(b->node(i).content, CONTENT_AIR) << i;
  }
  EXPECT_EQ(map->meta({0, 16, 0}).get_string("k"), "v");
}

TEST_F(FastPaths, TimersOfBlocksFromTheStoreRun) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kel_fast_paths_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    MapStore store(dir);
    map->set_store(&store);
    map->set_node({1, 1, 1}, {"default:stone"});
    map->timer({1, 1, 1}).start(2);
    map->timer({40, 1, 1}).start(1);
    map->step_timers(0.5);
    map->save_modified();
    map->clear();
    EXPECT_EQ(map->step_timers(5), 0u);  // nothing loaded, nothing runs
    ASSERT_TRUE(map->load_block({0, 0, 0}));
    ASSERT_NE(map->emerge_block({2, 0, 0}), nullptr);
    std::vector<NodePos> fired;
    EXPECT_EQ(map->step_timers(1.5,
                               [&](NodePos p, double) {
                                 fired.push_back(p);
                                 return false;
                               }),
              2u);
    EXPECT_EQ(fired, (std::vector<NodePos>{{1, 1, 1}, {40, 1, 1}}));
    EXPECT_EQ(map->step_timers(10), 0u);
    map->set_store(nullptr);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kel
