// Chests, the locked chest, the bookshelf and the signs: their metadata, forms, permission
// and change hooks, log lines and blast hooks, called as the engine calls them.
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

// Checks the container and sign nodes through their registered definitions: the tests put nodes
// into the fixture's world, look up an ItemDef with def() and call its hooks directly. Such a call
// moves no items, so a test that needs a filled container writes the stacks into the node's
// inventory itself. Results are read back from hook return values, node metadata, the action log
// and the forms sent out. Player p1 does most of the acting, and p2 stands for someone with
// different rights. Expected forms are spelled out here, not taken from the mod's table, so a
// changed fragment shows up as a failure.
const std::string kFragments =
    "bgcolor[#080808BB;true]background[5,5;1,1;gui_formbg.png;true]"
    "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";

// The row is passed as text because it must appear exactly as written: "4.85" gives
// "image[0,4.85;1,1;gui_hb_bg.png]" up to x = 7, while std::to_string on a double would print
// 4.850000.
std::string hotbar(const std::string& y) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += "image[" + std::to_string(i) + "," + y + ";1,1;gui_hb_bg.png]";
  return out;
}

class ContainersTest : public BaseWorld {
 protected:
  // The base set-up must run first, since joining p2 needs its world. If the join fails, the fatal
  // assertion ends the set-up and the test body is skipped, so no test runs with other still null.
  void SetUp() override {
    BaseWorld::SetUp();
    ASSERT_TRUE(w.join("p2").ok);
    other = api().get_player_by_name("p2");
    other->set_pos({1, 1, -3});
  }
  // Reads the current privileges and adds to them, because set_privileges replaces the whole set:
  // passing privs alone would take away what the player already had.
  void grant(const std::string& name, const PrivSet& privs) {
    PrivSet all = api().get_player_privs(name);
    all.insert(privs.begin(), privs.end());
    api().get_auth_handler()->set_privileges(name, all);
  }
  MetaRef meta(NodePos p) { return api().map.meta(p); }
  // The MetaRef is a temporary, but the inventory belongs to the map: a stack written through this
  // reference is what a later hook call on the same position sees.
  Inventory& node_inv(NodePos p) { return meta(p).inventory(); }
  bool logged(const std::string& text) { return w.logged(LogLevel::action, text); }
  // A locked chest placed by p1 at (0, 1, 0).
  NodePos place_locked_chest() {
    set({0, 0, 0}, "default:stone");
    // The chest goes through a real placement by p1, not through set(), because the owner is
    // written only when a player places it. A chest put down with set() keeps an empty owner.
    wield("default:chest_locked");
    // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
    return {0, 1, 0};
  }
  // Takes the hook from whatever node stands at p, so p must hold a node that has one; the plain
  // chest does not. Returns how many items of s may go in, 0 for a refusal.
  int allow_put(NodePos p, const ItemStack& s, Object* who) {
    return def(node(p).name).allow_metadata_inventory_put(p, "main", 0, s, who);
  }

  // Player p2, fetched in SetUp once the join has succeeded.
  Player* other = nullptr;
};

TEST_F(ContainersTest, TheNodesAsTheCatalogueGivesThem) {
  const ItemDef& chest = def("default:chest");
  EXPECT_EQ(chest.description, "Chest");
  EXPECT_EQ(chest.groups, (Groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}}));
  // Six images, with the front last. The locked chest check below relies on that order when it
  // looks only at tiles.back() for the lock.
  EXPECT_EQ(chest.node.tiles,
            (std::vector<std::string>{"default_chest_top.png", "default_chest_top.png",
                                      "default_chest_side.png", "default_chest_side.png",
                                      "default_chest_side.png", "default_chest_front.png"}));
  EXPECT_EQ(chest.node.paramtype2, "facedir");
  EXPECT_FALSE(chest.node.is_ground_content);
  EXPECT_EQ(chest.extra.at("legacy_facedir_simple"), true);
  EXPECT_EQ(def("default:chest_locked").node.tiles.back(), "default_chest_lock.png");
  EXPECT_EQ(def("default:bookshelf").groups,
            (Groups{{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}}));
  const struct {
    std::string material, description;
    Groups groups;
    std::string dug_sound;
  } signs[] = {
      {"wood",
       "Wooden Sign",
       {{"choppy", 2}, {"attached_node", 1}, {"flammable", 2}, {"oddly_breakable_by_hand", 3}},
       "default_dug_node"},
      {"steel", "Steel Sign", {{"cracky", 2}, {"attached_node", 1}}, "default_dug_metal"},
  };
  for (const auto& s : signs) {
    // Names are derived from the material: "steel" leads to the node default:sign_wall_steel, the
    // tile default_sign_wall_steel.png and the inventory image default_sign_steel.png, without
    // "wall".
    const ItemDef& d = def("default:sign_wall_" + s.material);
    EXPECT_EQ(d.description, s.description);
    EXPECT_EQ(d.groups, s.groups);
    EXPECT_EQ(d.node.tiles, (std::vector<std::string>{"default_sign_wall_" + s.material + ".png"}));
    EXPECT_EQ(d.inventory_image, "default_sign_" + s.material + ".png");
    EXPECT_EQ(d.node.paramtype2, "wallmounted");
    EXPECT_FALSE(d.node.walkable);
    EXPECT_TRUE(d.node.sunlight_propagates);
    // Two opposite corners in node units: a plate 1/16 thick against the -x side, 0.625 high and
    // 0.875 wide. The values are sixteenths, which doubles hold exactly, so comparing for equality
    // works.
    EXPECT_EQ(d.extra.at("node_box").at("wall_side"),
              nlohmann::json::array({-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375}));
  }
}

TEST_F(ContainersTest, NewContainersStoreTheirFormsAndLists) {
  set({0, 0, 0}, "default:chest");
  EXPECT_EQ(meta({0, 0, 0}).get_string("formspec"),
            "size[8,9]" + kFragments +
                "list[current_name;main;0,0.3;8,4;]list[current_player;main;0,4.85;8,1;]"
                "list[current_player;main;0,6.08;8,3;8]listring[current_name;main]"
                "listring[current_player;main]" +
                hotbar("4.85"));
  // The 32 slots match the 8 by 4 list in the form above. If one changes without the other, slots
  // become unreachable or the form shows places that do not exist.
  EXPECT_EQ(node_inv({0, 0, 0}).get_size("main"), 32u);
  set({1, 0, 0}, "default:bookshelf");
  EXPECT_EQ(meta({1, 0, 0}).get_string("formspec"),
            "size[8,7;]" + kFragments +
                "list[context;books;0,0.3;8,2;]list[current_player;main;0,2.85;8,1;]"
                "list[current_player;main;0,4.08;8,3;8]listring[context;books]"
                "listring[current_player;main]" +
                hotbar("2.85"));
  // 8 by 2 slots, as the bookshelf's form draws them.
  EXPECT_EQ(node_inv({1, 0, 0}).get_size("books"), 16u);
  set({2, 0, 0}, "default:chest_locked");
  // A locked chest keeps no form in its metadata. It is shown by the right-click hook, which
  // checks access first; a stored form would get round that check.
  EXPECT_EQ(meta({2, 0, 0}).get_string("formspec"), "");
  EXPECT_EQ(meta({2, 0, 0}).get_string("owner"), "");
  EXPECT_EQ(node_inv({2, 0, 0}).get_size("main"), 32u);
  set({3, 0, 0}, "default:sign_wall_wood");
  // The placeholder is stored literally; the sign's text is kept under its own metadata key,
  // "text".
  EXPECT_EQ(meta({3, 0, 0}).get_string("formspec"), "field[text;;${text}]");
  // The form was built while the mod loaded: fragments changed later reach no new chest.
  table().gui_bg = "bgcolor[#000000;true]";
  set({4, 0, 0}, "default:chest");
  EXPECT_EQ(meta({4, 0, 0}).get_string("formspec"), meta({0, 0, 0}).get_string("formspec"));
}

TEST_F(ContainersTest, TheChestAndBookshelfLogWhatMoves) {
  set({0, 0, 0}, "default:chest");
  set({1, 0, 0}, "default:bookshelf");
  const ItemDef& chest = def("default:chest");
  const ItemDef& shelf = def("default:bookshelf");
  // The count of 5 is there to show that it stays out of the log: the chest's lines name the item
  // only, and the bookshelf's say just "stuff".
  const ItemStack cobble("default:cobble", 5);
  // Neither asks anything: no permission hooks but the bookshelf's put.
  EXPECT_FALSE(chest.allow_metadata_inventory_put || chest.allow_metadata_inventory_take ||
               chest.allow_metadata_inventory_move || shelf.allow_metadata_inventory_take ||
               shelf.allow_metadata_inventory_move);
  chest.on_metadata_inventory_put({0, 0, 0}, "main", 0, cobble, player);
  chest.on_metadata_inventory_take({0, 0, 0}, "main", 0, cobble, player);
  chest.on_metadata_inventory_move({0, 0, 0}, "main", 0, "main", 1, 5, player);
  shelf.on_metadata_inventory_put({1, 0, 0}, "books", 0, ItemStack("default:book"), player);
  shelf.on_metadata_inventory_take({1, 0, 0}, "books", 0, ItemStack("default:book"), player);
  shelf.on_metadata_inventory_move({1, 0, 0}, "books", 0, "books", 1, 1, player);
  // Looks each line up in the collected log, so the order of the lines is not checked.
  for (const char* line :
       {"p1 moves default:cobble to chest at (0,0,0)",
        "p1 takes default:cobble from chest at (0,0,0)", "p1 moves stuff in chest at (0,0,0)",
        "p1 moves stuff to bookshelf at (1,0,0)", "p1 takes stuff from bookshelf at (1,0,0)",
        "p1 moves stuff in bookshelf at (1,0,0)"})
    EXPECT_TRUE(logged(line)) << line;
}

TEST_F(ContainersTest, TheBookshelfTakesOnlyBooks) {
  set({1, 0, 0}, "default:bookshelf");
  const auto& put = def("default:bookshelf").allow_metadata_inventory_put;
  // The hook answers with the number of items it lets in: the whole stack of 7 for books, 0 for
  // the same 7 of paper. The item decides, not the count.
  EXPECT_EQ(put({1, 0, 0}, "books", 0, ItemStack("default:book", 7), player), 7);
  EXPECT_EQ(put({1, 0, 0}, "books", 0, ItemStack("default:paper", 7), player), 0);
  EXPECT_EQ(put({1, 0, 0}, "books", 0, ItemStack("default:cobble", 1), player), 0);
}

TEST_F(ContainersTest, ContainersThatHoldItemsCannotBeDug) {
  // The two nodes name their list differently, so the name travels with the node.
  for (const auto& [name, list] : std::vector<std::pair<std::string, std::string>>{
           {"default:chest", "main"}, {"default:bookshelf", "books"}}) {
    set({0, 1, 0}, name);
    const ItemDef& d = def(name);
    // Also shows that the second node starts out empty, although it replaces a chest that held a
    // book at the same position.
    EXPECT_TRUE(d.can_dig({0, 1, 0}, player)) << name;
    node_inv({0, 1, 0}).set_stack(list, 3, ItemStack("default:book"));
    // The book lies in slot 3, so a can_dig that looked only at the first slot would fail here.
    EXPECT_FALSE(d.can_dig({0, 1, 0}, player)) << name;
  }
}

TEST_F(ContainersTest, TheLockedChestIsItsOwnersAndTheBypassHolders) {
  const NodePos p = place_locked_chest();
  EXPECT_EQ(meta(p).get_string("owner"), "p1");
  EXPECT_EQ(meta(p).get_string("infotext"), "Locked Chest (owned by p1)");
  const ItemDef& d = def("default:chest_locked");
  const ItemStack cobble("default:cobble", 5);

  // One visitor and the access expected for them; player may be null, for a call made by nobody.
  struct Who {
    std::string what;
    Object* player;
    bool access;
  };
  // Runs all the access hooks for one visitor. The chest must be empty, since can_dig is expected
  // to equal access and refuses any chest with contents. The hooks only answer, so the chest stays
  // empty from one check to the next.
  const auto check = [&](const Who& who) {
    const int full = who.access ? 5 : 0;
    EXPECT_EQ(allow_put(p, cobble, who.player), full) << who.what;
    EXPECT_EQ(d.allow_metadata_inventory_take(p, "main", 0, cobble, who.player), full) << who.what;
    EXPECT_EQ(d.allow_metadata_inventory_move(p, "main", 0, "main", 1, 5, who.player), full)
        << who.what;
    EXPECT_EQ(d.can_dig(p, who.player), who.access) << who.what;
    // A right-click opens the form for those with access, and never places the held stack.
    ItemStack held("default:torch", 3);
    // Cleared so that the count below covers this click alone. The form stays in the list
    // afterwards, which lets the test read the owner's form once check returns.
    w.out().forms.clear();
    PointedThing pt = PointedThing::node(p, p + NodePos{0, 1, 0});
    // The hook returns what is left in the hand: three torches in, three out means that none was
    // placed.
    EXPECT_EQ(d.on_rightclick(p, node(p), who.player, held, pt), ItemStack("default:torch", 3))
        << who.what;
    EXPECT_EQ(w.out().forms.size(), who.access ? 1u : 0u) << who.what;
  };
  check({"owner", player, true});
  EXPECT_EQ(w.out().forms.size(), 1u);
  EXPECT_EQ(w.out().forms[0].formname, "default:chest_locked");
  // The lists are addressed by position, nodemeta:0,1,0, where the plain chest's stored form says
  // current_name: this form is sent to a player and is not read from the node.
  EXPECT_EQ(w.out().forms[0].text,
            "size[8,9]" + kFragments +
                "list[nodemeta:0,1,0;main;0,0.3;8,4;]list[current_player;main;0,4.85;8,1;]"
                "list[current_player;main;0,6.08;8,3;8]listring[nodemeta:0,1,0;main]"
                "listring[current_player;main]" +
                hotbar("4.85"));
  check({"another player", other, false});
  check({"nobody", nullptr, false});
  // Must come after the refusal above, because the privilege stays with p2 from here on, and only
  // it turns the same player's answer from 0 to 5.
  grant("p2", {"protection_bypass"});
  check({"a bypass holder", other, true});
  // Still full: nobody digs it.
  node_inv(p).set_stack("main", 0, cobble);
  // Holds for the owner too, who could dig the chest while it was empty.
  EXPECT_FALSE(d.can_dig(p, player));

  d.on_metadata_inventory_put(p, "main", 0, cobble, player);
  d.on_metadata_inventory_take(p, "main", 0, cobble, other);
  EXPECT_TRUE(logged("p1 moves default:cobble to locked chest at (0,1,0)"));
  EXPECT_TRUE(logged("p2 takes default:cobble from locked chest at (0,1,0)"));
  EXPECT_FALSE(d.on_metadata_inventory_move);  // a move inside it logs nothing
}

TEST_F(ContainersTest, AChestWithoutOwnerOpensOnlyForBypassHolders) {
  set({0, 1, 0}, "default:chest_locked");
  // An empty owner matches no player, so even p1, who owns the chest in the test above, gets 0.
  // The bypass then lets both items in.
  EXPECT_EQ(allow_put({0, 1, 0}, ItemStack("default:cobble", 2), player), 0);
  grant("p1", {"protection_bypass"});
  EXPECT_EQ(allow_put({0, 1, 0}, ItemStack("default:cobble", 2), player), 2);
}

TEST_F(ContainersTest, BlastsTakeChestsAndBookshelvesButLeaveTheLockedChest) {
  set({0, 1, 0}, "default:chest");
  node_inv({0, 1, 0}).set_stack("main", 4, ItemStack("default:cobble", 3));
  node_inv({0, 1, 0}).set_stack("main", 1, ItemStack("default:dirt", 2));
  // Slot 4 was filled before slot 1, yet the dirt of slot 1 comes first: the drops follow slot
  // order, and the node's own item comes last.
  EXPECT_EQ(def("default:chest").on_blast({0, 1, 0}, 1),
            (std::vector<ItemStack>{ItemStack("default:dirt", 2), ItemStack("default:cobble", 3),
                                    ItemStack("default:chest")}));
  // Nothing but the hook ran, so the hook itself removes the node.
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  set({1, 1, 0}, "default:bookshelf");
  node_inv({1, 1, 0}).set_stack("books", 0, ItemStack("default:book", 2));
  EXPECT_EQ(def("default:bookshelf").on_blast({1, 1, 0}, 1),
            (std::vector<ItemStack>{ItemStack("default:book", 2), ItemStack("default:bookshelf")}));
  EXPECT_EQ(node({1, 1, 0}).name, "air");
  set({2, 1, 0}, "default:chest_locked");
  node_inv({2, 1, 0}).set_stack("main", 0, ItemStack("default:cobble", 3));
  // No drops, and below the node and its contents are still there: the blast must neither destroy
  // the chest nor hand out copies of what it holds.
  EXPECT_TRUE(def("default:chest_locked").on_blast({2, 1, 0}, 1).empty());
  EXPECT_EQ(node({2, 1, 0}).name, "default:chest_locked");
  EXPECT_EQ(node_inv({2, 1, 0}).get_stack("main", 0), ItemStack("default:cobble", 3));
}

TEST_F(ContainersTest, SignsTakeTheirTextFromTheForm) {
  set({0, 1, 0}, "default:sign_wall_wood");
  const auto& receive = def("default:sign_wall_wood").on_receive_fields;
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"Hello", "p1 wrote \"Hello\" to sign at (0,1,0)"},
      {"", "p1 wrote \"\" to sign at (0,1,0)"},
      // Line breaks and other control characters cannot start log lines of their own.
      {"two\nlines\r\x01", "p1 wrote \"two\\nlines\\r\\001\" to sign at (0,1,0)"},
  };
  for (const auto& c : cases) {
    receive({0, 1, 0}, "", {{"text", c.text}}, player);
    EXPECT_EQ(meta({0, 1, 0}).get_string("text"), c.text);
    // The infotext keeps the text raw, line breaks included. Only the log line is escaped, where
    // byte 1 becomes \001.
    EXPECT_EQ(meta({0, 1, 0}).get_string("infotext"), "\"" + c.text + "\"");
    EXPECT_TRUE(logged(c.logged)) << c.logged;
  }
  // No text field: nothing changes.
  const size_t lines = w.logs().size();
  // A missing text field differs from an empty one: "" was stored and logged above, while here the
  // last case's text stays and the log does not grow.
  receive({0, 1, 0}, "", {{"other", "x"}}, player);
  EXPECT_EQ(meta({0, 1, 0}).get_string("text"), "two\nlines\r\x01");
  EXPECT_EQ(w.logs().size(), lines);
}

TEST_F(ContainersTest, ASignInAProtectedPlaceReportsTheSender) {
  set({0, 1, 0}, "default:sign_wall_steel");
  // Every position counts as protected for everyone but p2.
  api().is_protected.set([](Vec3, const std::string& name) { return name != "p2"; });
  std::vector<std::string> violations;
  // The list is captured by reference, so no violation may be raised after this test's body has
  // ended.
  api().on_protection_violation.add("t", [&](Vec3 pos, const std::string& name) {
    violations.push_back(name + " " + pos_to_string(round_pos(pos)));
  });
  const auto& receive = def("default:sign_wall_steel").on_receive_fields;
  receive({0, 1, 0}, "", {{"text", "mine"}}, player);
  receive({0, 1, 0}, "", {}, player);  // reported before the missing text is noticed
  EXPECT_EQ(violations, (std::vector<std::string>{"p1 (0,1,0)", "p1 (0,1,0)"}));
  // The refused text was not stored, so the protection check comes before the write.
  EXPECT_EQ(meta({0, 1, 0}).get_string("text"), "");
  receive({0, 1, 0}, "", {{"text", "ours"}}, other);
  EXPECT_EQ(meta({0, 1, 0}).get_string("text"), "ours");
}

}  // namespace
}  // namespace kel::test
