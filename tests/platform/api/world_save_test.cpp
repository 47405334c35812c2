// The world save: all or nothing, players and map in agreement, only what changed, the
// cadence, an interrupted save finished at the next start, far blocks leaving memory, the
// world lock.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/objects/scripted_entity.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace kel {
namespace {

using test::TestWorld;
namespace nodes = test::nodes;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int count_of(const Player& p, const std::string& item) {
  int n = 0;
  for (const ItemStack& s : p.inventory().get_list("main"))
    if (s.name == item) n += s.count;
  return n;
}

struct SaveTest : ::testing::Test {
  TestWorld w;
  void SetUp() override {
    w.init();
    test::register_world_nodes(w.api());
  }
  // A restart without the final save: what a kill leaves.
  void crash() {
    w.restart();
    test::register_world_nodes(w.api());
  }
  Player& join(const std::string& name) {
    EXPECT_TRUE(w.join(name).ok);
    return *w.api().get_player_by_name(name);
  }
};

TEST_F(SaveTest, ACrashKeepsTheLastSaveWholeAndPlayersAgreeWithTheMap) {
  EngineApi& api = w.api();
  Player& bob = join("bob");
  api.map.set_node({1, 0, 1}, {nodes::stone});
  ASSERT_TRUE(api.save_world());
  // A dig after the save: the node goes, its item comes; the crash loses both together.
  api.map.set_node({1, 0, 1}, {"air"});
  bob.inventory().add_item("main", ItemStack(nodes::stone, 1));
  api.step(5);
  crash();
  EXPECT_EQ(w.api().map.get_node({1, 0, 1}).name, "ignore");  // not loaded until someone is near
  Player& back = join("bob");
  EXPECT_EQ(w.api().map.get_node({1, 0, 1}).name, nodes::stone);
  EXPECT_EQ(count_of(back, nodes::stone), 0);
  EXPECT_DOUBLE_EQ(w.api().get_gametime(), 0);

  // Saved together, they come back together.
  w.api().map.set_node({1, 0, 1}, {"air"});
  back.inventory().add_item("main", ItemStack(nodes::stone, 1));
  ASSERT_TRUE(w.api().save_world());
  crash();
  Player& again = join("bob");
  EXPECT_EQ(w.api().map.get_node({1, 0, 1}).name, "air");
  EXPECT_EQ(count_of(again, nodes::stone), 1);
}

TEST_F(SaveTest, ALeftPlayerIsSavedWithTheWorldItLeft) {
  EngineApi& api = w.api();
  Player& bob = join("bob");
  ASSERT_TRUE(api.save_world());
  bob.inventory().add_item("main", ItemStack(nodes::stone, 3));
  api.map.set_node({2, 0, 2}, {"air"});
  ASSERT_TRUE(api.leave_player("bob"));
  // Back before any save: the state of the leave, not the stored one.
  Player& back = join("bob");
  EXPECT_EQ(count_of(back, nodes::stone), 3);
  ASSERT_TRUE(api.leave_player("bob"));
  crash();  // the leave was never saved: neither was the world
  EXPECT_EQ(count_of(join("bob"), nodes::stone), 0);
  ASSERT_TRUE(w.api().leave_player("bob"));
  // A save after the leave keeps it.
  Player& third = join("bob");
  third.inventory().add_item("main", ItemStack(nodes::stone, 2));
  ASSERT_TRUE(w.api().leave_player("bob"));
  ASSERT_TRUE(w.api().save_world());
  crash();
  EXPECT_EQ(count_of(join("bob"), nodes::stone), 2);
}

TEST_F(SaveTest, ASaveWritesOnlyWhatChanged) {
  EngineApi& api = w.api();
  join("bob");
  api.map.set_node({0, 0, 0}, {nodes::stone});
  ASSERT_TRUE(api.save_world());
  EXPECT_TRUE(api.map.modified_blocks().empty());
  EXPECT_FALSE(api.is_dirty());
  // Nothing changed: no file is written (a removed one stays away).
  for (const char* f : {"env_meta.txt", "stats.txt", "auth.txt"})
    std::filesystem::remove(w.file(f));
  ASSERT_TRUE(api.save_world());
  for (const char* f : {"env_meta.txt", "stats.txt", "auth.txt"})
    EXPECT_FALSE(std::filesystem::exists(w.file(f))) << f;
  // The game time moved: env_meta.txt again, and no block.
  api.step(1);
  EXPECT_TRUE(api.is_dirty());
  ASSERT_TRUE(api.save_world());
  EXPECT_NE(read_file(w.file("env_meta.txt")).find("game_time = 1\n"), std::string::npos);
}

TEST_F(SaveTest, PendingNodeTimersKeepTheirProgress) {
  EngineApi& api = w.api();
  join("bob");
  api.map.timer({3, 0, 3}).start(100);
  ASSERT_TRUE(api.save_world());
  api.step(10);
  ASSERT_TRUE(api.save_world());
  crash();
  join("bob");
  EXPECT_NEAR(w.api().map.timer({3, 0, 3}).get_elapsed(), 10, 1e-9);
}

TEST_F(SaveTest, SavesAtMostAndAtLeastOnceASecondWhileSomethingChanged) {
  EngineApi& api = w.api();
  double now_ms = 5000;
  api.processor_clock_ms = [&] { return now_ms; };
  ASSERT_TRUE(api.save_world());
  EXPECT_FALSE(api.ms_until_autosave());  // nothing changed: no save due
  EXPECT_FALSE(api.autosave());
  api.map.set_node({0, 0, 0}, {nodes::stone});
  now_ms += 400;
  EXPECT_EQ(api.ms_until_autosave(), 600);
  EXPECT_FALSE(api.autosave());
  EXPECT_TRUE(api.map.has_modified_blocks());
  now_ms += 600;
  EXPECT_EQ(api.ms_until_autosave(), 0);
  EXPECT_TRUE(api.autosave());
  EXPECT_FALSE(api.map.has_modified_blocks());
  EXPECT_FALSE(api.ms_until_autosave());
  // A console line marks the world as possibly changed; the save then finds nothing to do.
  api.mark_dirty();
  now_ms += 1000;
  EXPECT_TRUE(api.autosave());
  EXPECT_FALSE(api.is_dirty());
}

TEST_F(SaveTest, AnInterruptedSaveIsFinishedAtTheNextStart) {
  Player& bob = join("bob");
  bob.inventory().add_item("main", ItemStack(nodes::stone, 4));
  w.api().step(3);
  ASSERT_TRUE(w.api().save_world());
  const std::string stored = read_file(w.file("env_meta.txt"));
  // As a kill after the commit and before the copy leaves it: the journal holds the records.
  {
    MapStore store(w.dir());
    store.put_journal({"player", "bob", R"({"hp":7})"});
    store.put_journal({"file", "env_meta.txt", "game_time = 42\n"});
  }
  crash();
  EXPECT_DOUBLE_EQ(w.api().get_gametime(), 42);
  EXPECT_EQ(join("bob").get_hp(), 7);
  EXPECT_TRUE(w.api().map.store()->read_journal().empty());
  EXPECT_NE(stored, read_file(w.file("env_meta.txt")));
}

TEST_F(SaveTest, AJournalNamingAnyOtherFileStopsTheStart) {
  {
    MapStore store(w.dir());
    store.put_journal({"file", "../../etc/evil", "x"});
  }
  EXPECT_THROW(crash(), WorldError);
  EXPECT_FALSE(std::filesystem::exists(w.dir() / ".." / ".." / "etc" / "evil"));
}

TEST_F(SaveTest, AFailedSaveKeepsEverythingForTheNextOne) {
  EngineApi& api = w.api();
  join("bob");
  api.map.set_node({0, 0, 0}, {nodes::stone});
  // The account file cannot be replaced: the save stops before the world is committed.
  std::filesystem::create_directory(w.file("auth.txt.tmp"));
  EXPECT_FALSE(api.save_world());
  EXPECT_TRUE(api.is_dirty());
  EXPECT_FALSE(api.map.modified_blocks().empty());
  EXPECT_FALSE(std::filesystem::exists(w.file("players.sqlite")));
  std::filesystem::remove(w.file("auth.txt.tmp"));
  ASSERT_TRUE(api.save_world());
  crash();
  join("bob");
  EXPECT_EQ(w.api().map.get_node({0, 0, 0}).name, nodes::stone);
}

// An entity that keeps a number as its static data.
struct Counter : ScriptedEntity {
  std::string data;
  void on_activate(const std::string& staticdata, double) override { data = staticdata; }
  std::string get_staticdata() override { return data; }
};

void register_counter(EngineApi& api) {
  api.register_entity(":test:counter", {}, [] { return std::make_unique<Counter>(); });
}

TEST_F(SaveTest, ObjectsAreStoredOnceWithTheirBlockAndUnknownOnesStay) {
  EngineApi& api = w.api();
  register_counter(api);
  join("bob");
  api.add_entity({1, 1, 1}, "test:counter", "7");
  // An object of a type this run does not know, stored with the block.
  api.map.get_block({0, 0, 0})->static_objects().push_back({"gone:mob", "x", {2, 2, 2}});
  ASSERT_TRUE(api.save_world());
  ASSERT_TRUE(api.save_world());
  // Out of memory and back: one counter, the unknown object kept.
  api.leave_player("bob");
  ASSERT_TRUE(api.map.unload_block({0, 0, 0}));
  api.objects.flush_removed();
  ASSERT_TRUE(api.map.emerge_block({0, 0, 0}));
  int counters = 0;
  for (Object* o : api.objects.all()) counters += o->entity_name() == "test:counter";
  EXPECT_EQ(counters, 1);
  const auto& kept = api.map.get_block({0, 0, 0})->static_objects();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "gone:mob");
}

TEST_F(SaveTest, BlocksFarFromEveryPlayerLeaveMemoryOnceSavedAndComeBack) {
  EngineApi& api = w.api();
  register_counter(api);
  Player& bob = join("bob");
  api.map.set_node({5, 5, 5}, {nodes::stone});
  api.add_entity({6, 6, 6}, "test:counter", "here");
  ASSERT_TRUE(api.is_block_near_a_player({0, 0, 0}));
  bob.set_pos({3000, 0, 0});
  api.activate_blocks_around_players();
  const size_t loaded = api.map.block_count();
  for (int i = 0; i < 40; ++i) api.step(1);
  ASSERT_TRUE(api.map.is_block_loaded({0, 0, 0}));  // not before a save
  ASSERT_TRUE(api.save_world());
  EXPECT_FALSE(api.map.is_block_loaded({0, 0, 0}));
  EXPECT_LT(api.map.block_count(), loaded);
  EXPECT_TRUE(api.objects.all().size() == 1);  // bob only
  bob.set_pos({0, 0.5, 0});
  api.activate_blocks_around_players();
  EXPECT_EQ(api.map.get_node({5, 5, 5}).name, nodes::stone);
  int counters = 0;
  for (Object* o : api.objects.all())
    if (o->entity_name() == "test:counter") {
      ++counters;
      EXPECT_EQ(o->entity_as<Counter>()->data, "here");
    }
  EXPECT_EQ(counters, 1);
}

TEST(WorldLock, ASecondEngineOnTheWorldIsRefused) {
  TestWorld w;
  EngineConfig config;
  config.world = w.dir();
  try {
    EngineApi second(config);
    FAIL() << "two engines on one world";
  } catch (const WorldError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the world " + w.dir().string() + " is in use by another process");
  }
  // The menu opens no world to play it.
  config.start_mode = "mainmenu";
  EXPECT_NO_THROW(EngineApi{config});
  w.restart();  // the lock goes with its engine
}

}  // namespace
}  // namespace kel
