// The armour stand: its slots, the owner rule of the locked stand and the display entity.
#include <numbers>

#include "mods/armor/armor_stand/init.hpp"
#include "tests/mods/gear_world.hpp"

namespace kel::test {
namespace {

class StandTest : public GearWorld {
 protected:
  NodePos place_stand(const std::string& kind, NodePos at = {0, 1, 0}) {
    wield(kind);
    EXPECT_TRUE(place(at - NodePos{0, 1, 0}, at).ok);
    return at;
  }
  std::vector<Object*> displays(NodePos p) {
    std::vector<Object*> out;
    for (Object* o : api().objects.get_objects_inside_radius(p.to_vec(), 0.5))
      if (o->entity_name() == "armor_stand:armor_entity") out.push_back(o);
    return out;
  }
  int put(NodePos p, const std::string& list, const std::string& item, Object* who) {
    return def(node(p).name).allow_metadata_inventory_put(p, list, 0, ItemStack(item), who);
  }
  int take(NodePos p, Object* who) {
    const auto& d = def(node(p).name);
    return d.allow_metadata_inventory_take
               ? d.allow_metadata_inventory_take(p, "armor_head", 0,
                                                 ItemStack("armor:helmet_steel"), who)
               : -1;
  }
  void fill(NodePos p, const std::string& list, const std::string& item) {
    api().map.get_meta(p)->inventory().set_stack(list, 0, ItemStack(item));
    def(node(p).name).on_metadata_inventory_put(p, list, 0, ItemStack(item), player);
  }
};

TEST_F(StandTest, SlotsTakeOnePieceOfTheirOwnElementAndTheDisplayShowsThem) {
  const NodePos p = place_stand("armor_stand:armor_stand");
  ASSERT_EQ(displays(p).size(), 1u);
  EXPECT_EQ(api().map.get_meta(p)->get_string("infotext"), "Armor Stand");
  EXPECT_EQ(put(p, "armor_torso", "armor:helmet_steel", player), 0);
  EXPECT_EQ(put(p, "armor_head", "armor:helmet_steel", player), 1);
  EXPECT_EQ(take(p, other), -1);  // the plain stand has no take rule
  fill(p, "armor_head", "armor:helmet_steel");
  fill(p, "armor_feet", "armor:boots_gold");
  fill(p, "armor_torso", "armor:helmet_gold");  // another element's piece is not shown
  EXPECT_EQ(displays(p).at(0)->properties().textures,
            std::vector<std::string>{"armor_helmet_steel.png^armor_boots_gold.png"});
  EXPECT_FALSE(def(node(p).name).can_dig(p, player));
}

TEST_F(StandTest, TheLockedStandIsItsOwnersAndNobodyElses) {
  const NodePos p = place_stand("armor_stand:locked_armor_stand");
  EXPECT_EQ(api().map.get_meta(p)->get_string("infotext"), "Armor Stand (owned by p1)");
  EXPECT_EQ(put(p, "armor_head", "armor:helmet_steel", player), 1);
  EXPECT_EQ(put(p, "armor_head", "armor:helmet_steel", other), 0);
  EXPECT_EQ(take(p, player), 1);
  EXPECT_EQ(take(p, other), 0);
  // A stand written without placing has no owner: no player and no name passes.
  set({2, 1, 0}, "armor_stand:locked_armor_stand");
  EXPECT_EQ(api().map.get_meta({2, 1, 0})->get_string("owner"), "");
  EXPECT_EQ(put({2, 1, 0}, "armor_head", "armor:helmet_steel", nullptr), 0);
  EXPECT_EQ(take({2, 1, 0}, nullptr), 0);
  EXPECT_EQ(take({2, 1, 0}, other), 0);
  grant("p2", "protection_bypass");
  EXPECT_EQ(take(p, other), 1);
}

TEST_F(StandTest, TheDisplayTurnsWithTheNodeAndIsOneOnly) {
  const NodePos p = place_stand("armor_stand:armor_stand");
  api().map.swap_node(p, {"armor_stand:armor_stand", 0, 5});
  mods::armor_stand::update_entity(api(), p);
  EXPECT_DOUBLE_EQ(displays(p).at(0)->get_yaw(), 3 * std::numbers::pi / 2);
  // A second display finds the first in its own activation and goes.
  EXPECT_EQ(api().add_entity(p.to_vec(), "armor_stand:armor_entity"), nullptr);
  EXPECT_EQ(displays(p).size(), 1u);
  // A display pushed off its stand is replaced within a second.
  displays(p).at(0)->set_pos({0, 1, 2});
  run(1.5, 0.5);
  EXPECT_EQ(displays(p).size(), 1u);
  // The node gone, the display goes.
  ASSERT_TRUE(dig(p).ok);
  EXPECT_TRUE(displays(p).empty());
}

}  // namespace
}  // namespace kel::test
