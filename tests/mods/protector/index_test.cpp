// The protector index: kept exact by every kind of map write, stored with the map, and asked
// for blocks that are not in memory.
#include "tests/mods/protector/protector_world.hpp"

namespace kel::test {
namespace {

using Index = ProtectorWorld;

std::vector<NodePos> positions(const ProtectorIndex& index, NodePos a, NodePos b) {
  std::vector<NodePos> out;
  for (const ProtectorEntry* e : index.find_in_area(a, b)) out.push_back(e->pos);
  return out;
}

TEST_F(Index, FollowsWritesSwapsMetadataAndRemovals) {
  Map& map = api().map;
  const ProtectorIndex& index = map.protectors();
  map.set_node({1, 2, 3}, {"protector:protect", 0, 0});
  ASSERT_NE(index.find({1, 2, 3}), nullptr);
  EXPECT_EQ(index.find({1, 2, 3})->owner, "");
  map.meta({1, 2, 3}).set_string("owner", "ann");
  map.meta({1, 2, 3}).set_string("members", "bob cid");
  EXPECT_EQ(*index.find({1, 2, 3}), (ProtectorEntry{{1, 2, 3}, "ann", "bob cid"}));
  // A swap keeps the metadata and keeps protecting when it stays a protector.
  map.swap_node({1, 2, 3}, {"protector:protect2", 0, 0});
  EXPECT_EQ(index.find({1, 2, 3})->owner, "ann");
  map.swap_node({1, 2, 3}, {"default:stone", 0, 0});
  EXPECT_EQ(index.find({1, 2, 3}), nullptr);
  map.swap_node({1, 2, 3}, {"protector:protect", 0, 0});
  EXPECT_EQ(index.find({1, 2, 3})->owner, "ann");
  map.set_raw_no_hooks({1, 2, 3}, map.to_map_node({"default:dirt", 0, 0}));
  EXPECT_EQ(index.find({1, 2, 3}), nullptr);
  map.set_node({1, 2, 3}, {"protector:protect", 0, 0});
  map.remove_node({1, 2, 3});
  EXPECT_TRUE(index.empty());
}

TEST_F(Index, AreaQueriesListInSearchOrderAcrossCells) {
  Map& map = api().map;
  for (const NodePos p : {NodePos{70, 0, 0}, NodePos{-1, 5, 0}, NodePos{63, 0, 0},
                          NodePos{64, -1, 2}, NodePos{-65, 0, 0}})
    map.set_node(p, {"protector:protect", 0, 0});
  EXPECT_EQ(positions(map.protectors(), {-70, -10, -10}, {70, 10, 10}),
            (std::vector<NodePos>{{-65, 0, 0}, {-1, 5, 0}, {63, 0, 0}, {64, -1, 2}, {70, 0, 0}}));
  EXPECT_EQ(positions(map.protectors(), {64, 0, 0}, {63, -1, 2}),
            (std::vector<NodePos>{{63, 0, 0}, {64, -1, 2}}));
  EXPECT_TRUE(map.protectors().any_in_area({-66, 0, 0}, {-64, 0, 0}));
  EXPECT_FALSE(map.protectors().any_in_area({-64, 0, 0}, {-2, 10, 10}));
}

TEST_F(Index, HoldsAfterARestartForBlocksNeverLoaded) {
  place_protector("ann", {200, 0, 0});
  api().map.meta({200, 0, 0}).set_string("members", "cid");
  restart_saved();
  EXPECT_FALSE(api().map.is_loaded({203, 0, 0}));
  EXPECT_TRUE(is_protected({203, 0, 0}, "bob"));
  EXPECT_EQ(told("bob"), std::vector<std::string>{"This area is owned by ann!"});
  EXPECT_FALSE(is_protected({203, 0, 0}, "cid"));
  EXPECT_FALSE(api().map.is_loaded({203, 0, 0}));  // asked without bringing the block in
  // Brought in, the block agrees with the index and nothing changes.
  api().map.emerge_block(block_of({200, 0, 0}));
  EXPECT_EQ(*api().map.protectors().find({200, 0, 0}), (ProtectorEntry{{200, 0, 0}, "ann", "cid"}));
}

TEST_F(Index, AnUnsavedChangeIsLostWithItsBlock) {
  place_protector("ann", {0, 0, 0});
  ASSERT_TRUE(api().save_world());
  place_protector("ann", {3, 0, 0});
  api().map.remove_node({0, 0, 0});
  w.restart();  // as after a crash: nothing saved
  start(false);
  EXPECT_NE(api().map.protectors().find({0, 0, 0}), nullptr);
  EXPECT_EQ(api().map.protectors().find({3, 0, 0}), nullptr);
}

TEST_F(Index, RemovalsAndDeletedAreasAreStoredToo) {
  place_protector("ann", {0, 0, 0});
  place_protector("ann", {100, 0, 0});
  ASSERT_TRUE(api().save_world());
  api().map.remove_node({0, 0, 0});
  ASSERT_TRUE(api().delete_area({96, -16, -16}, {111, 15, 15}));
  EXPECT_TRUE(api().map.protectors().empty());
  restart_saved();
  EXPECT_TRUE(api().map.protectors().empty());
  EXPECT_FALSE(is_protected({1, 0, 0}, "bob"));
}

TEST_F(Index, ABlockStoredWithoutItsRowsIsMendedWhenItComesIn) {
  // A world whose rows were lost (an older store): the block itself is the truth.
  place_protector("ann", {0, 0, 0});
  ASSERT_TRUE(api().save_world());
  w.restart([&] {
    MapStore store(w.dir());
    store.save_protectors(block_of({0, 0, 0}), {});
  });
  start(false);
  api().map.emerge_block(block_of({0, 0, 0}));
  EXPECT_EQ(api().map.protectors().find({0, 0, 0})->owner, "ann");
  restart_saved();
  EXPECT_EQ(api().map.protectors().find({0, 0, 0})->owner, "ann");
}

}  // namespace
}  // namespace kel::test
