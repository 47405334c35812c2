#pragma once
// A started runtime with the base world loaded, the blocks around the origin in memory and one
// connected player "p1" standing at (0, 1, -3) with "interact".
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mods/catalogue.hpp"
#include "mods/default/table.hpp"
#include "platform/api/client_actions.hpp"
#include "platform/core/text.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {

class BaseWorld : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // Loads the base world (after settings given with w.set) and joins p1.
  void start() {
    w.init();
    mods::register_catalogue(api().mods);
    api().mods.load_all(api(), std::vector<std::string>{"default"});
    // Blocks around the origin; (100, 0, 0) and beyond stay unloaded.
    api().map.emerge_area({-32, -32, -32}, {47, 47, 47});
    ASSERT_TRUE(w.join("p1").ok);
    player = api().get_player_by_name("p1");
    player->set_pos({0, 1, -3});
  }

  EngineApi& api() { return w.api(); }
  mods::default_::Table& table() { return mods::default_::table(api()); }
  const ItemDef& def(const std::string& name) {
    const ItemDef* d = api().items.get(name);
    if (!d) throw std::runtime_error("not registered: " + name);
    return *d;
  }
  Node node(NodePos p) { return api().map.get_node(p); }
  void set(NodePos p, const std::string& name, uint8_t param2 = 0) {
    api().map.set_node(p, {name, 0, param2});
  }
  void wield(const std::string& itemstring) {
    player->set_wielded_item(ItemStack::parse(itemstring, &api().items));
  }
  std::string wielded() { return player->get_wielded_item().to_string(); }
  Inventory& inv() { return player->inventory(); }
  // Counts of the item in "main".
  int count_in_main(const std::string& name) {
    int n = 0;
    for (const ItemStack& s : inv().get_list("main"))
      if (s.name == name) n += s.count;
    return n;
  }
  ActionResult dig(NodePos p) { return client_dig(api(), "p1", p); }
  // Places the wielded item against the face of `under` that looks at `above`.
  ActionResult place(NodePos under, NodePos above) {
    return client_place(api(), "p1", PointedThing::node(under, above));
  }
  void sneak(bool on) {
    PlayerControls c;
    c.sneak = on;
    player->set_player_control(c);
  }
  void step(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.1) api().step(0.1);
  }

  TestWorld w;
  Player* player = nullptr;
};

}  // namespace kel::test
