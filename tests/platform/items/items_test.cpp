/*
 * Pins down the behaviour of item stacks, the item registry, inventories, digging and metadata
 * tables. One fixture registers two nodes, a pick with digging capabilities, a plain stick and an
 * alias, and the tests work on that registry. Stacks are tested first on their own, as text and as
 * JSON tables, then with the registry, which supplies aliases and stack limits. The inventory test
 * is one sequence in which each step relies on the slots the earlier ones left.
 */
#include <gtest/gtest.h>

#include "platform/items/inventory.hpp"
#include "platform/items/registry.hpp"
#include "platform/items/tool.hpp"

namespace kel {
namespace {

struct ItemsTest : ::testing::Test {
  ItemRegistry reg;
  void SetUp() override {
    ItemDef stone;
    stone.name = "default:stone";
    stone.groups = {{"cracky", 3}, {"stone", 1}};
    reg.register_node(stone);
    ItemDef dirt;
    dirt.name = "default:dirt";
    dirt.groups = {{"crumbly", 3}};
    reg.register_node(dirt);
    ItemDef pick;
    pick.name = "default:pick_wood";
    pick.stack_max = 1;
    ToolCapabilities caps;
    caps.full_punch_interval = 1.2;
    // Rating 3 takes 1.6 to dig, with 10 uses and a maxlevel of 1; the expected times and wear of
    // the digging test derive from these numbers.
    caps.groupcaps["cracky"] = ToolGroupCap{{{3, 1.6}}, 10, 1};
    caps.damage_groups["fleshy"] = 2;
    pick.tool_capabilities = caps;
    reg.register_tool(pick);
    ItemDef stick;
    stick.name = "default:stick";
    reg.register_craftitem(stick);
    reg.register_alias("stone", "default:stone");
  }
};

TEST_F(ItemsTest, StackStringRoundTrips) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Writing drops trailing fields at their defaults, but keeps a count of 1 or a wear of 0 when a
  // later field follows. A count that is zero, negative or not a number makes the whole stack
  // empty, while count and wear above 65535 are cut to 65535.
  const Case cases[] = {
      {"default:wood", "default:wood"},
      {"default:wood 1", "default:wood"},
      {"default:wood 8", "default:wood 8"},
      {"  default:wood   8  ", "default:wood 8"},
      {"default:pick_wood 1 100", "default:pick_wood 1 100"},
      {"default:wood 5 0", "default:wood 5"},
      {"default:wood 0", ""},
      {"default:wood -3", ""},
      {"default:wood abc", ""},
      {"", ""},
      {"   ", ""},
      {"default:wood 70000", "default:wood 65535"},
      {"default:wood 2 99999", "default:wood 2 65535"},
      {"default:wood 2 0 \"a \\\"b\\\"\\nc\"", "default:wood 2 0 \"a \\\"b\\\"\\nc\""},
  };
  for (const auto& c : cases) {
    // No registry is passed, so names that are not registered parse just as well.
    EXPECT_EQ(ItemStack::parse(c.in).to_string(), c.out) << c.in;
  }
  const ItemStack m = ItemStack::parse("default:wood 2 0 \"a \\\"b\\\"\\nc\"");
  EXPECT_EQ(m.metadata, "a \"b\"\nc");
  EXPECT_EQ(ItemStack::parse(m.to_string()), m);
}

TEST_F(ItemsTest, StackParseWithRegistryResolvesAliasAndToolCount) {
  EXPECT_EQ(ItemStack::parse("stone 5", &reg).to_string(), "default:stone 5");
  // The pick's stack_max of 1 limits the parsed count; without a registry the 5 would have nothing
  // to limit it.
  EXPECT_EQ(ItemStack::parse("default:pick_wood 5", &reg).count, 1);
  // An unknown name is kept with its count, so such a stack is not lost on parsing.
  EXPECT_EQ(ItemStack::parse("unknown:thing 5", &reg).to_string(), "unknown:thing 5");
  EXPECT_FALSE(ItemStack::parse("unknown:thing", &reg).is_known(reg));
}

TEST_F(ItemsTest, StackTables) {
  const ItemStack s("default:stone", 3, 7, "m");
  EXPECT_EQ(ItemStack::from_table(s.to_table()), s);
  EXPECT_TRUE(ItemStack::from_table(nlohmann::json::object()).empty());
  // A table without a count means one item, unlike the explicit count of 0 below, which means
  // none.
  EXPECT_EQ(ItemStack::from_table({{"name", "stone"}}, &reg).to_string(), "default:stone");
  EXPECT_TRUE(ItemStack::from_table({{"name", "x"}, {"count", 0}}).empty());
  EXPECT_EQ(ItemStack().to_table(), nlohmann::json::object());
}

TEST_F(ItemsTest, TakeAndAddWithLeftover) {
  ItemStack s("default:stone", 10);
  const ItemStack t = s.take_item(3);
  EXPECT_EQ(t.to_string(), "default:stone 3");
  EXPECT_EQ(s.count, 7);
  // Taking more than there is gives what is left and no error.
  EXPECT_EQ(s.take_item(50).count, 7);
  EXPECT_TRUE(s.empty());

  ItemStack a("default:stone", 90);
  // The stone limit is 99, so 9 of the 20 fit on top of 90 and 11 come back.
  ItemStack left = a.add_item(ItemStack("default:stone", 20), &reg);
  EXPECT_EQ(a.count, 99);
  EXPECT_EQ(left.count, 11);
  // A different item is handed back whole.
  EXPECT_EQ(a.add_item(ItemStack("default:dirt", 1), &reg).to_string(), "default:dirt");
  ItemStack e;
  // An empty stack takes on the incoming item, up to its limit: 150 - 99 = 51.
  EXPECT_EQ(e.add_item(ItemStack("default:stone", 150), &reg).count, 51);  // capped at max
  EXPECT_EQ(e.count, 99);
  ItemStack pick("default:pick_wood");
  EXPECT_FALSE(pick.item_fits(ItemStack("default:pick_wood"), &reg));
  EXPECT_EQ(pick.get_stack_max(&reg), 1);
  // Items the registry does not know get the default limit.
  EXPECT_EQ(ItemStack("nothing:known").get_stack_max(&reg), 99);
  // Different metadata does not stack.
  ItemStack m1("default:stick", 1, 0, "x");
  EXPECT_EQ(m1.add_item(ItemStack("default:stick", 1), &reg).count, 1);
}

TEST_F(ItemsTest, WearBreaksAt65536) {
  ItemStack s("default:pick_wood");
  // The result tells whether the tool survived; 65535 is the highest wear it can carry.
  EXPECT_TRUE(s.add_wear(65535));
  EXPECT_EQ(s.wear, 65535);
  EXPECT_FALSE(s.add_wear(1));
  EXPECT_TRUE(s.empty());
  ItemStack t("default:pick_wood", 1, 100);
  // Negative wear repairs, and 100 - 500 stops at 0 instead of wrapping round.
  EXPECT_TRUE(t.add_wear(-500));
  EXPECT_EQ(t.wear, 0);
  ItemStack u("default:pick_wood", 1, 30000);
  // 30000 + 40000 passes 65536, which breaks the tool just as reaching it exactly does.
  EXPECT_FALSE(u.add_wear(40000));
}

TEST_F(ItemsTest, RegistryBasics) {
  // The fixture does not register air; it is there from the start.
  ASSERT_NE(reg.get("air"), nullptr);
  EXPECT_TRUE(reg.get("air")->node.buildable_to);
  EXPECT_FALSE(reg.get("air")->node.walkable);
  EXPECT_FALSE(reg.get("air")->node.pointable);
  EXPECT_FALSE(reg.get("air")->node.diggable);
  EXPECT_TRUE(reg.get("air")->node.sunlight_propagates);
  EXPECT_TRUE(std::holds_alternative<DropTable>(reg.get("air")->node.drop));
  // This name has a content id, as checked below, but no definition, so callers must expect a null
  // pointer for it.
  EXPECT_EQ(reg.get("ignore"), nullptr);
  EXPECT_EQ(reg.get_content_id("air"), CONTENT_AIR);
  EXPECT_EQ(reg.get_content_id("ignore"), CONTENT_IGNORE);
  ASSERT_NE(reg.get(""), nullptr);
  EXPECT_EQ(reg.get("")->type, ItemType::none);
  EXPECT_EQ(reg.get("stone"), reg.get("default:stone"));
  EXPECT_EQ(reg.get_item_group("stone", "cracky"), 3);
  EXPECT_EQ(reg.get_item_group("default:stone", "nope"), 0);
  EXPECT_EQ(reg.get_item_group("unknown", "cracky"), 0);
  EXPECT_EQ(reg.get("nothing"), nullptr);
  // An alias of a registered name is ignored; registering a name removes its alias.
  reg.register_alias("default:dirt", "default:stone");
  EXPECT_EQ(reg.get("default:dirt")->name, "default:dirt");
  reg.register_alias("old:thing", "default:stick");
  EXPECT_EQ(reg.resolve_alias("old:thing"), "default:stick");
  ItemDef thing;
  thing.name = "old:thing";
  reg.register_craftitem(thing);
  EXPECT_EQ(reg.resolve_alias("old:thing"), "old:thing");
  // Re-registration replaces in place.
  const ItemDef* before = reg.get("default:stone");
  ItemDef stone2;
  stone2.name = "default:stone";
  stone2.description = "Stone 2";
  reg.register_node(stone2);
  EXPECT_EQ(reg.get("default:stone"), before);
  EXPECT_EQ(before->description, "Stone 2");
  // Group selection for content ids.
  const auto ids = reg.content_ids_for({"group:crumbly"});
  // An assertion that stops the test, because the next line reads the first element.
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(reg.content_name(ids[0]), "default:dirt");
}

TEST_F(ItemsTest, InventoryRoomAddRemove) {
  Inventory inv(&reg);
  inv.set_size("main", 3);
  EXPECT_TRUE(inv.is_empty("main"));
  // Three slots of 99 hold 297, so one more has no room.
  EXPECT_TRUE(inv.room_for_item("main", ItemStack("default:stone", 297)));
  EXPECT_FALSE(inv.room_for_item("main", ItemStack("default:stone", 298)));
  inv.set_stack("main", 1, ItemStack("default:stone", 50));
  // Existing stacks are filled first, then empty slots in order.
  EXPECT_TRUE(inv.add_item("main", ItemStack("default:stone", 60)).empty());
  // The 60 stones put 49 on top of the 50 here, and the other 11 go to slot 0.
  EXPECT_EQ(inv.get_stack("main", 1).count, 99);
  EXPECT_EQ(inv.get_stack("main", 0).count, 11);
  // Slot 2 is the last empty one: it takes 99 of the 120 and 21 come back.
  EXPECT_EQ(inv.add_item("main", ItemStack("default:dirt", 120)).count, 21);
  EXPECT_EQ(inv.get_stack("main", 2).to_string(), "default:dirt 99");
  EXPECT_EQ(inv.add_item("main", ItemStack("default:stick")).to_string(), "default:stick");
  // The count runs over the whole list, 99 + 11 = 110.
  EXPECT_TRUE(inv.contains_item("main", ItemStack("default:stone", 110)));
  EXPECT_FALSE(inv.contains_item("main", ItemStack("default:stone", 111)));
  // Removal takes from the last slot first.
  const ItemStack removed = inv.remove_item("main", ItemStack("default:stone", 100));
  EXPECT_EQ(removed.to_string(), "default:stone 100");
  EXPECT_TRUE(inv.get_stack("main", 1).empty());
  // Slot 1 gave its 99 and slot 0 the one still missing, 11 - 1 = 10.
  EXPECT_EQ(inv.get_stack("main", 0).count, 10);
  // A list that does not exist takes nothing, so the stack comes back.
  EXPECT_EQ(inv.add_item("nolist", ItemStack("default:stone")).count, 1);
  // Slots count from 0, so 3 is just past the end: writing there is refused and reading past the
  // end gives an empty stack.
  EXPECT_FALSE(inv.set_stack("main", 3, ItemStack("default:stone")));
  EXPECT_TRUE(inv.get_stack("main", 99).empty());
  // Round trip through JSON.
  EXPECT_EQ(Inventory::from_json(inv.to_json(), &reg), inv);
  inv.set_size("main", 0);
  EXPECT_FALSE(inv.has_list("main"));
}

TEST_F(ItemsTest, DigParams) {
  // A copy, so the variants below can change limits without touching the registered pick.
  const ToolCapabilities caps = *reg.get("default:pick_wood")->tool_capabilities;
  DigParams p = get_dig_params({{"cracky", 3}}, caps);
  EXPECT_TRUE(p.diggable);
  EXPECT_DOUBLE_EQ(p.time, 1.6);
  // Each level below maxlevel makes the tool last three times as long: 65535 / 10 / 3 is cut to
  // 2184.
  EXPECT_EQ(p.wear, uint16_t(65535.0 / 10 / 3));  // leveldiff 1 (maxlevel 1, level 0)
  p = get_dig_params({{"cracky", 3}, {"level", 1}}, caps);
  EXPECT_TRUE(p.diggable);
  EXPECT_EQ(p.wear, 65535 / 10);  // leveldiff 0: uses digs until the tool breaks
  // Level above maxlevel: not diggable. Level below: faster and less wear.
  EXPECT_FALSE(get_dig_params({{"cracky", 3}, {"level", 2}}, caps).diggable);
  ToolCapabilities strong = caps;
  strong.groupcaps["cracky"].maxlevel = 3;
  p = get_dig_params({{"cracky", 3}, {"level", 1}}, strong);
  // The level difference is now 3 - 1 = 2, which divides the time, 1.6 / 2, and makes the uses
  // nine times as many.
  EXPECT_DOUBLE_EQ(p.time, 0.8);
  EXPECT_EQ(p.wear, uint16_t(65535.0 / 10 / 9));
  EXPECT_FALSE(get_dig_params({{"crumbly", 3}}, caps).diggable);
  // This group needs no matching entry in the tool's capabilities, and costs neither time nor
  // wear.
  EXPECT_EQ(get_dig_params({{"dig_immediate", 3}}, caps), (DigParams{true, 0, 0, "dig_immediate"}));
  ToolCapabilities never = caps;
  // Zero uses stands for a tool that does not wear out, so it must not end up as a divisor.
  never.groupcaps["cracky"].uses = 0;
  EXPECT_EQ(get_dig_params({{"cracky", 3}}, never).wear, 0);
  // The hand's capabilities are the fallback.
  EXPECT_TRUE(get_tool_capabilities(ItemStack("default:stick"), reg).groupcaps.empty());
  reg.override_item("", [&](ItemDef& d) { d.tool_capabilities = strong; });
  EXPECT_EQ(get_tool_capabilities(ItemStack("default:stick"), reg), strong);
  // The pick has capabilities of its own, so the changed fallback does not reach it.
  EXPECT_EQ(get_tool_capabilities(ItemStack("default:pick_wood"), reg), caps);
  // At a rating of 100 the tool's fleshy damage of 2 counts in full.
  EXPECT_EQ(get_hit_params({{"fleshy", 100}}, caps).hp, 2);
}

TEST_F(ItemsTest, MetaTableJson) {
  MetaTable t;
  t.fields["owner"] = "sam";
  // The empty second slot must survive the round trip, or the list would come back shorter.
  t.inventory["main"] = {ItemStack("default:stone", 3), ItemStack()};
  EXPECT_EQ(MetaTable::from_json(t.to_json()), t);
}

}  // namespace
}  // namespace kel
