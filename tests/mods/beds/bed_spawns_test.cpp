// Bed spawn records: written for players in bed where the protection query allows it, read
// back into the beds package's table, across a restart.
#include <gtest/gtest.h>

#include "builtin/key_value_storage.hpp"
#include "mods/catalogue.hpp"
#include "platform/packages/beds/beds.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {
namespace {

using packages::beds::Beds;

class BedSpawns : public ::testing::Test {
 protected:
  void start() {
    w.init();
    mods::register_catalogue(w.api().mods);
    w.api().mods.load_all(w.api(), std::vector<std::string>{"beds"});
  }
  Beds& beds() { return w.api().table<Beds>(); }
  TestWorld w;
};

TEST_F(BedSpawns, RecordsSurviveARestartAndLoadAtJoin) {
  start();
  ASSERT_TRUE(w.join("p1").ok);
  ASSERT_TRUE(w.join("p2").ok);
  // A player who never slept has no record: the table stays as it was.
  beds().spawn["p1"] = {1, 2, 3};
  beds().read_spawns(*w.api().get_player_by_name("p1"));
  EXPECT_EQ(beds().spawn.at("p1"), (Vec3{1, 2, 3}));

  w.api().get_player_by_name("p1")->set_pos({10.5, 8, -3.25});
  beds().player = {"p1", "gone"};  // "gone" has left: passed over
  beds().set_spawns();
  EXPECT_EQ(beds().spawn.at("p1"), (Vec3{10.5, 8, -3.25}));
  EXPECT_FALSE(beds().spawn.count("gone"));
  const auto record = builtin::kv_get(w.api(), "p_p1_beds");
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["spawn"]["z"].get<double>(), -3.25);

  w.restart();
  mods::register_catalogue(w.api().mods);
  w.api().mods.load_all(w.api(), std::vector<std::string>{"beds"});
  ASSERT_TRUE(w.join("p1").ok);
  EXPECT_EQ(beds().spawn.at("p1"), (Vec3{10.5, 8, -3.25}));
  EXPECT_FALSE(beds().spawn.count("p2"));
}

TEST_F(BedSpawns, AProtectedPlaceKeepsTheOldSpawn) {
  start();
  ASSERT_TRUE(w.join("p1").ok);
  ASSERT_TRUE(w.join("p2").ok);
  w.api().is_protected.set(
      [](Vec3 p, const std::string& name) { return name == "p1" && p.x > 100; });
  w.api().get_player_by_name("p1")->set_pos({200, 0, 0});
  w.api().get_player_by_name("p2")->set_pos({200, 0, 0});
  beds().spawn["p1"] = {5, 5, 5};
  beds().player = {"p1", "p2"};
  beds().set_spawns();
  EXPECT_EQ(beds().spawn.at("p1"), (Vec3{5, 5, 5}));
  EXPECT_FALSE(builtin::kv_get(w.api(), "p_p1_beds"));
  EXPECT_EQ(beds().spawn.at("p2"), (Vec3{200, 0, 0}));
  // A record without the field removes the entry.
  builtin::kv_put(w.api(), "p_p1_beds", Value::object());
  beds().read_spawns(*w.api().get_player_by_name("p1"));
  EXPECT_FALSE(beds().spawn.count("p1"));
  beds().save_spawns();  // does nothing, at any time
}

}  // namespace
}  // namespace kel::test
