// The furnace: its lists, what it accepts, cooking by the cooking recipes and burning fuel by
// its node timer.
#include "platform/packages/furnace/furnace.hpp"

#include "tests/mods/default/base_world.hpp"

namespace kel::test {

namespace {

class Furnace : public BaseWorld {
 protected:
  void SetUp() override {
    BaseWorld::SetUp();
    set(at, "default:furnace");
  }
  Inventory& lists() { return api().map.meta(at).inventory(); }
  std::string meta(const std::string& key) { return api().map.meta(at).get_string(key); }
  // A put as a client's: the allow hook first, then the put and the on hook.
  int put(const std::string& list, const std::string& item) {
    const ItemDef& d = def(node(at).name);
    const ItemStack stack = ItemStack::parse(item, &api().items);
    const int n = d.allow_metadata_inventory_put(at, list, 0, stack, player);
    if (n <= 0) return n;
    ItemStack part = stack;
    part.count = uint16_t(n);
    ItemStack slot = lists().get_stack(list, 0);
    slot.add_item(part, &api().items);
    lists().set_stack(list, 0, slot);
    d.on_metadata_inventory_put(at, list, 0, part, player);
    return n;
  }
  std::string list_text(const std::string& list) {
    std::vector<std::string> out;
    for (const auto& s : lists().get_list(list)) out.push_back(s.to_string());
    return join(out, ",");
  }
  const NodePos at{2, 0, 0};
};

TEST_F(Furnace, ListsAndWhatTheyTake) {
  EXPECT_EQ(lists().get_size("src"), 1u);
  EXPECT_EQ(lists().get_size("fuel"), 1u);
  EXPECT_EQ(lists().get_size("dst"), 4u);
  EXPECT_EQ(lists().get_width("dst"), 2);
  EXPECT_EQ(meta("infotext"), "Furnace is empty");
  EXPECT_EQ(
      meta("formspec"),
      packages::furnace::furnace_form(
          {{}, table().gui_bg + table().gui_bg_img + table().gui_slots, table().get_hotbar_bg}, 0,
          0));
  EXPECT_NE(meta("formspec").find("list[context;fuel;2.75,2.5;1,1;]"), std::string::npos);

  const ItemDef& d = def("default:furnace");
  EXPECT_EQ(put("fuel", "default:dirt 5"), 0);  // not a fuel
  EXPECT_EQ(put("fuel", "default:coal_lump 5"), 5);
  EXPECT_EQ(d.allow_metadata_inventory_put(at, "dst", 0, ItemStack("default:coal_lump"), player),
            0);
  EXPECT_EQ(put("src", "default:dirt 3"), 3);  // anything may wait in src
  EXPECT_FALSE(d.can_dig(at, player));
  EXPECT_EQ(d.allow_metadata_inventory_move(at, "src", 0, "fuel", 0, 2, player), 0);
  EXPECT_EQ(d.allow_metadata_inventory_take(at, "src", 0, ItemStack("default:dirt", 3), player), 3);

  // Nothing to cook: the coal is not lit.
  step(3);
  EXPECT_EQ(node(at).name, "default:furnace");
  EXPECT_EQ(list_text("fuel"), "default:coal_lump 5");
  EXPECT_EQ(meta("infotext"), "Furnace inactive\n(Item: Not cookable; Fuel: Not burning)");

  api().is_protected.set([](Vec3, const std::string& name) { return name != "owner"; });
  EXPECT_EQ(put("src", "default:iron_lump"), 0);
  EXPECT_EQ(d.allow_metadata_inventory_take(at, "fuel", 0, ItemStack("default:coal_lump"), player),
            0);
}

TEST_F(Furnace, CooksWhileFuelBurns) {
  put("src", "default:iron_lump 3");
  put("fuel", "default:junglegrass 2");  // 2 s each: four seconds of fire
  step(1.05);
  EXPECT_EQ(node(at).name, "default:furnace_active");
  EXPECT_EQ(list_text("fuel"), "default:junglegrass");
  EXPECT_EQ(meta("infotext").rfind("Furnace active\n(Item: ", 0), 0u);
  EXPECT_NE(meta("formspec").find("default_furnace_fire_bg.png^[lowpart:"), std::string::npos);
  EXPECT_EQ(list_text("dst"), ",,,");
  step(2.5);
  EXPECT_EQ(list_text("dst"), "default:steel_ingot,,,");
  step(3);
  // Four seconds burnt: one ingot and a third of the next, then the fire went out.
  EXPECT_EQ(node(at).name, "default:furnace");
  EXPECT_EQ(list_text("src"), "default:iron_lump 2");
  EXPECT_EQ(list_text("fuel"), "");
  EXPECT_FALSE(api().map.timer(at).is_started());
  EXPECT_EQ(meta("infotext"), "Furnace inactive\n(Item: 33%; Fuel: Empty)");

  put("fuel", "default:coal_lump");
  step(10);
  EXPECT_EQ(list_text("dst"), "default:steel_ingot 3,,,");
  EXPECT_EQ(list_text("src"), "");
  // The coal burns on without anything to cook, then the furnace goes out.
  EXPECT_EQ(node(at).name, "default:furnace_active");
  step(40);
  EXPECT_EQ(node(at).name, "default:furnace");
  EXPECT_EQ(meta("infotext"), "Furnace inactive\n(Item: Empty; Fuel: Empty)");
  EXPECT_FALSE(def("default:furnace").can_dig(at, player));  // the ingots are still in it
}

TEST_F(Furnace, StopsCookingWhileTheOutputIsFull) {
  for (size_t i = 0; i < 4; ++i) lists().set_stack("dst", i, ItemStack("default:stone", 99));
  put("src", "default:cobble 5");
  put("fuel", "default:coal_lump 2");
  step(5);
  // Nothing to cook into: the coal is not lit.
  EXPECT_EQ(list_text("fuel"), "default:coal_lump 2");
  EXPECT_EQ(meta("infotext"), "Furnace inactive\n(Item: 100% (output full); Fuel: Not burning)");
  lists().set_stack("dst", 3, {});
  def("default:furnace")
      .on_metadata_inventory_take(at, "dst", 3, ItemStack("default:stone", 99), player);
  step(4.05);
  EXPECT_EQ(list_text("dst"), "default:stone 99,default:stone 99,default:stone 99,default:stone");
  EXPECT_EQ(list_text("fuel"), "default:coal_lump");
}

}  // namespace

}  // namespace kel::test
