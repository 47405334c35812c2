#pragma once
// A started runtime with the base world and the protection mod, two connected players "ann"
// and "bob" (with "interact"), and the blocks around the origin in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/catalogue.hpp"
#include "mods/protector/loader.hpp"
#include "platform/api/client_actions.hpp"
#include "platform/core/text.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {

class ProtectorWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    w.init();
    start();
  }

  // Loads the mods (after settings given with w.set) and joins ann and bob.
  void start(bool load_area = true) {
    mods::register_catalogue(api().mods);
    api().mods.load_all(api(), std::vector<std::string>{"default", "protector"});
    if (load_area) api().map.emerge_area({-32, -32, -32}, {47, 47, 47});
    for (const char* name : {"ann", "bob"}) {
      ASSERT_TRUE(w.join(name).ok);
      api().get_player_by_name(name)->set_pos({0, 1, -3});
    }
  }
  // Saves, starts a new engine on the world and joins both again; no block is loaded
  // except those around the players.
  void restart_saved() {
    ASSERT_TRUE(api().save_world());
    w.restart();
    start(false);  // restart() ran the entry again
  }

  EngineApi& api() { return w.api(); }
  mods::protector::Table& t() { return mods::protector::table(api()); }
  Player& player(const std::string& name) { return *api().get_player_by_name(name); }
  void wield(const std::string& name, const std::string& itemstring) {
    player(name).set_wielded_item(ItemStack::parse(itemstring, &api().items));
  }
  // Places a protector of `owner` at p (standing on the node below).
  void place_protector(const std::string& owner, NodePos p,
                       const std::string& kind = "protector:protect") {
    wield(owner, kind);
    api().map.set_node(p + NodePos{0, -1, 0}, {"default:stone", 0, 0});
    api().map.set_node(p, {"air", 0, 0});
    ASSERT_TRUE(client_place(api(), owner, PointedThing::node(p + NodePos{0, -1, 0}, p)).ok);
    ASSERT_EQ(api().map.get_node(p).name, kind);
  }
  ActionResult dig(const std::string& name, NodePos p) { return client_dig(api(), name, p); }
  ActionResult place(const std::string& name, NodePos under, NodePos above) {
    return client_place(api(), name, PointedThing::node(under, above));
  }
  bool is_protected(NodePos p, const std::string& name) {
    return api().is_protected(p.to_vec(), name);
  }
  // What the player was told since the last call.
  std::vector<std::string> told(const std::string& name) {
    auto& lines = w.received(name);
    std::vector<std::string> out = std::move(lines);
    lines.clear();
    return out;
  }
  void step(double seconds) {
    for (double s = 0; s < seconds - 1e-9; s += 0.1) api().step(0.1);
  }

  TestWorld w;
};

}  // namespace kel::test
