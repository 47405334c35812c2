/*
 * Fixture for tests that need a running engine rather than a bare map. SetUp starts the runtime,
 * registers the kinds, loads blocks around the origin and joins one player, in that order; the
 * helpers then act on that player and map. Dropped items are found by scanning the live objects,
 * and break_item_spawns swaps the item entity for one that disappears, to reach the paths where a
 * drop fails.
 */
#pragma once
// A started runtime with a few small node and item kinds and one connected player "p1",
// for the tests of the default item and node interactions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin/game/item_entity.hpp"
#include "platform/core/text.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {

// The object pointer is borrowed from the engine and valid as long as that object exists; the text
// is a copy.
struct Dropped {
  Object* object;
  std::string itemstring;
};

class ItemWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    w.init();
    register_kinds();
    // Blocks around the origin; (100, 0, 0) and beyond stay unloaded.
    api().map.emerge_area({-16, -16, -16}, {31, 31, 31});
    // If the join fails, SetUp ends here with player still null, and googletest does not run the
    // test body.
    ASSERT_TRUE(w.join("p1").ok);
    player = api().get_player_by_name("p1");
    player->set_pos({0, 1, -3});
  }

  EngineApi& api() { return w.api(); }
  Inventory& inv() { return player->inventory(); }
  Node node(NodePos p) { return api().map.get_node(p); }
  void set(NodePos p, const std::string& name, uint8_t param2 = 0) {
    api().map.set_node(p, {name, 0, param2});
  }
  void wield(const std::string& itemstring) {
    player->set_wielded_item(ItemStack::parse(itemstring, &api().items));
  }
  std::string wielded() { return player->get_wielded_item().to_string(); }
  void grant(const PrivSet& privs) {
    // Starts from the privileges already held, so a grant adds to them and repeated names do no
    // harm.
    PrivSet all = api().get_player_privs("p1");
    all.insert(privs.begin(), privs.end());
    api().get_auth_handler()->set_privileges("p1", all);
  }
  // Fills every slot of "main" with something that stacks with nothing used here.
  void fill_main() {
    for (size_t i = 0; i < inv().get_size("main"); ++i)
      inv().set_stack("main", i, ItemStack("t:filler", 99));
  }
  // Objects that are not item entities, such as the player, give null from the cast and are left
  // out.
  std::vector<Dropped> dropped() {
    std::vector<Dropped> out;
    for (Object* o : api().objects.all())
      if (const auto* e = o->entity_as<builtin::game::ItemEntity>())
        out.push_back({o, e->itemstring});
    return out;
  }
  // Counts exact matches of level and whole text, not of a part of the text.
  size_t count_log(LogLevel level, std::string_view text) {
    size_t n = 0;
    for (const auto& l : w.logs())
      if (l.level == level && l.text == text) ++n;
    return n;
  }
  // Makes every later dropped-item spawn fail.
  void break_item_spawns();

  TestWorld w;
  Player* player = nullptr;

 private:
  void register_kinds() {
    EngineApi& a = api();
    ItemDef stone;
    stone.groups = {{"cracky", 3}};
    // Drops another item than itself, so a test can tell the dug node from what it yields.
    stone.node.drop = std::string("t:cobble");
    a.register_node("t:stone", stone);
    ItemDef plain;
    plain.groups = {{"cracky", 3}};
    a.register_node("t:cobble", plain);
    ItemDef dirt;
    dirt.groups = {{"crumbly", 3}};
    a.register_node("t:dirt", dirt);
    ItemDef snow;
    snow.node.buildable_to = true;
    snow.node.walkable = false;
    snow.node.paramtype2 = "leveled";
    snow.node.leveled = 1;
    snow.groups = {{"crumbly", 3}};
    a.register_node("t:snow", snow);
    ItemDef rail;  // neither walkable nor buildable_to
    rail.node.walkable = false;
    a.register_node("t:rail", rail);
    ItemDef torch;
    torch.node.paramtype2 = "wallmounted";
    torch.node.walkable = false;
    torch.groups = {{"attached_node", 1}, {"dig_immediate", 3}};
    a.register_node("t:torch", torch);
    ItemDef chest;
    chest.node.paramtype2 = "facedir";
    a.register_node("t:chest", chest);
    ItemDef source;
    source.node.liquidtype = "source";
    source.node.walkable = false;
    source.node.buildable_to = true;
    source.node.liquid_alternative_source = "t:water_source";
    source.node.liquid_alternative_flowing = "t:water_flowing";
    a.register_node("t:water_source", source);
    // Copied after the source is complete, so both liquids share the alternative names and stay
    // replaceable and not walkable.
    ItemDef flowing = source;
    flowing.node.liquidtype = "flowing";
    flowing.node.paramtype2 = "flowingliquid";
    flowing.node.leveled = 1;
    a.register_node("t:water_flowing", flowing);
    a.register_craftitem("t:filler", {});
    a.register_craftitem("t:bowl", {});
    ItemDef pick;
    pick.tool_capabilities = ToolCapabilities{};
    // The entry for 3 matches cracky = 3 on t:stone and t:cobble; t:dirt has crumbly instead, for
    // which the pick has no entry.
    pick.tool_capabilities->groupcaps["cracky"] = {{{3, 1.0}}, 10, 1};
    a.register_tool("t:pick", pick);
  }
};

// A dropped item that removes itself as it activates: the spawn gives no object.
class VanishingItem : public builtin::game::ItemEntity {
 public:
  using ItemEntity::ItemEntity;
  void on_activate(const std::string&, double) override { object().remove(); }
};

// Registers the same entity name again with a different factory. It is defined below VanishingItem
// because the factory needs the complete class, and inline because a header may be included in
// several sources.
inline void ItemWorld::break_item_spawns() {
  EngineApi& a = api();
  a.objects.entity_types().register_entity("__builtin:item", {},
                                           [&a] { return std::make_unique<VanishingItem>(a); });
}

}  // namespace kel::test
