/*
 * Tests drive the screen the way a client does, by submitting form fields, and then read the
 * outcome from the player's state, the form text, the messages and the recorded sounds. The
 * fixture starts the runtime and joins the player before a test body runs, so the form and the
 * filtered list already exist. Changes made later, such as a grant or a new item, do not appear in
 * them until the filter is run or the page is built again. Messages and sounds pile up between
 * submissions, so a test drains them before checking exact lists.
 */
#pragma once
// A started runtime with the inventory screen loaded, a few items and recipes of its own, and
// one connected player "p1" (privileges "interact" and what a test adds).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/catalogue.hpp"
#include "mods/inventory_screen/screen.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/form.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {

class ScreenWorld : public ::testing::Test {
 protected:
  using Rows = std::vector<std::vector<std::string>>;
  using Fields = mods::inventory_screen::Fields;

  void SetUp() override { start(); }

  // The order matters: mods are loaded into a started world, and the items and recipes are
  // registered before the join, since joining builds the first filtered list from them. A failed
  // join is fatal and keeps the test body from running with a null player.
  void start(const std::vector<std::string>& mods = {"inventory_screen"}) {
    w.init();
    mods::register_catalogue(api().mods);
    api().mods.load_all(api(), mods);
    register_items();
    ASSERT_TRUE(w.join("p1").ok);
    player = api().get_player_by_name("p1");
  }

  void item(const std::string& name, const std::string& description, Groups groups = {},
            ItemType type = ItemType::node) {
    ItemDef def;
    def.type = type;
    def.description = description;
    def.groups = std::move(groups);
    // Tools stack to one; other types keep the default of ItemDef.
    if (type == ItemType::tool) def.stack_max = 1;
    api().register_item(name, def);
  }
  // Each inner vector is a row from top to bottom, and an empty string is an empty cell. The
  // output may carry a count, as in "test:stick 4".
  void shaped(const std::string& output, Rows rows) {
    api().register_craft(CraftRecipe{.type = CraftType::shaped, .output = output, .recipe = rows});
  }
  void shapeless(const std::string& output, std::vector<std::string> items) {
    api().register_craft(
        CraftRecipe{.type = CraftType::shapeless, .output = output, .recipe = items});
  }

  // Test items: the ones with recipes are the tree's planks, sticks, the pick and stone.
  void register_items() {
    item("test:tree", "Tree Trunk", {{"tree", 1}, {"choppy", 2}});
    item("test:wood", "Wooden Planks", {{"wood", 1}, {"choppy", 3}});
    item("test:pinewood", "Pine Wood Planks", {{"wood", 1}});
    item("test:stick", "Stick", {{"stick", 1}}, ItemType::craft);
    item("test:pick", "Wooden Pickaxe", {}, ItemType::tool);
    item("test:stone", "Stone", {{"cracky", 3}, {"level", 1}});
    item("test:cobble", "Cobblestone", {{"cracky", 3}});
    // This item and the next exist to be left out of the list, one by its group and the other by
    // its empty description.
    item("test:hidden", "Hidden Thing", {{"not_in_creative_inventory", 1}});
    item("test:nodesc", "");
    shapeless("test:wood 4", {"test:tree"});
    shaped("test:stick 4", Rows{{"group:wood"}, {"group:wood"}});
    shaped("test:pick", Rows{{"group:wood", "group:wood", "group:wood"},
                             {"", "test:stick", ""},
                             {"", "test:stick", ""}});
    // A cooking recipe takes one item string instead of rows; it makes stone an item with a recipe
    // and gives cobble its one usage.
    api().register_craft(CraftRecipe{
        .type = CraftType::cooking, .output = "test:stone", .recipe = std::string("test:cobble")});
  }

  EngineApi& api() { return w.api(); }
  mods::inventory_screen::InventoryScreen& screen() {
    return mods::inventory_screen::screen(api());
  }
  // Returns a reference to the live state, so tests can also write to it, for example to move the
  // index.
  packages::inventory_toolkit::PlayerState& state(const std::string& name = "p1") {
    return screen().state(name);
  }
  void grant(const std::string& name, PrivSet privs) {
    // The given set replaces the old one, so interact is added each time and anything else to be
    // kept must be named again.
    privs.insert("interact");
    api().get_auth_handler()->set_privileges(name, privs);
  }
  // A submission of p1's inventory form, and of the craft guide's callback.
  void submit(Fields fields, const std::string& formname = "") {
    // Both callbacks see the same fields, the inventory handler first. It can change the page or
    // the chosen item before the craft guide handler acts on them.
    mods::inventory_screen::handle_inventory_fields(api(), *player, formname, fields);
    mods::inventory_screen::handle_craftguide_fields(api(), *player, fields);
  }
  const std::string& form() const { return player->get_inventory_formspec(); }
  bool has(const std::string& part) const { return form().find(part) != std::string::npos; }
  std::vector<std::string> sounds() {
    std::vector<std::string> names;
    for (const auto& s : w.out().sounds) names.push_back(s.name + "@" + fmt_num(s.gain));
    // Emptying the record makes each call return just the sounds since the last one, as name@gain
    // in playing order.
    w.out().sounds.clear();
    return names;
  }
  ItemStack slot(const std::string& list, size_t i) {
    return player->inventory().get_stack(list, i);
  }
  void put(const std::string& list, size_t i, const std::string& itemstring) {
    player->inventory().set_stack(list, i, ItemStack::parse(itemstring, &api().items));
  }
  // Sets 32 empty stacks rather than an empty list, so the slots remain usable.
  void clear_main() { player->inventory().set_list("main", std::vector<ItemStack>(32)); }
  // p1's filtered list after the filter.
  std::vector<std::string> filter(const std::string& text) {
    // "nochange" leaves the craft direction as it is. The call also rebuilds the form, so has()
    // can be used right after it.
    screen().apply_filter(player, text, "nochange");
    return state().filtered_items_list;
  }

  TestWorld w;
  // Looked up by start after the join and not owned by the fixture.
  Player* player = nullptr;
};

}  // namespace kel::test
