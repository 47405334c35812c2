// The engine's form sessions: which submissions reach which callback, node forms, and the
// inventory moves with their checks and hooks.
#include "platform/api/form_actions.hpp"
#include "platform/forms/form.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

// Both boxes are in reach of the player's start at (0,1,2), about 2.2 and 3.7 nodes away, so a
// refusal there is about the open form and not the distance.
constexpr NodePos kBox{0, 0, 0};
constexpr NodePos kOther{3, 0, 0};

// A recording of the hooks a test node or detached inventory ran.
struct Calls {
  // One list for all hooks, in the order they ran, so a single comparison proves the order and
  // also that nothing else was called.
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
};

// Gives p1 two t:box nodes whose hooks write into calls, plus a receive-fields callback that does
// the same. Tests drive it through submit, open_box and move, then compare calls.lines and the
// slots.
class FormTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    player->set_pos({0, 1, 2});
    ItemDef box;
    // The fields arrive by value, so reading fields["text"] on a submission without it adds an
    // empty entry to the local copy only.
    box.on_receive_fields = [this](NodePos pos, std::string formname, FormFields fields,
                                   Object* sender) {
      calls.add("fields " + pos_to_string(pos) + " " + formname + " text=" + fields["text"] +
                " by " + sender->get_player_name());
    };
    box.allow_metadata_inventory_put = [this](NodePos, std::string list, int index, ItemStack stack,
                                              Object*) {
      calls.add("allow_put " + list + " " + std::to_string(index) + " " + stack.to_string());
      // The stack offered is the part asked for, not the whole source slot. With put_allowance
      // unset all of it may go in; a test sets the member to allow less.
      return put_allowance.value_or(stack.count);
    };
    box.allow_metadata_inventory_take = [this](NodePos, std::string list, int index,
                                               ItemStack stack, Object*) {
      calls.add("allow_take " + list + " " + std::to_string(index) + " " + stack.to_string());
      return int(stack.count);
    };
    box.allow_metadata_inventory_move = [this](NodePos, std::string from, int fi, std::string to,
                                               int ti, int count, Object*) {
      calls.add("allow_move " + from + " " + std::to_string(fi) + " " + to + " " +
                std::to_string(ti) + " " + std::to_string(count));
      return count;
    };
    box.on_metadata_inventory_put = [this](NodePos, std::string list, int index, ItemStack stack,
                                           Object*) {
      calls.add("on_put " + list + " " + std::to_string(index) + " " + stack.to_string());
    };
    box.on_metadata_inventory_take = [this](NodePos, std::string list, int index, ItemStack stack,
                                            Object*) {
      calls.add("on_take " + list + " " + std::to_string(index) + " " + stack.to_string());
    };
    box.on_metadata_inventory_move = [this](NodePos, std::string from, int fi, std::string to,
                                            int ti, int count, Object*) {
      calls.add("on_move " + from + " " + std::to_string(fi) + " " + to + " " + std::to_string(ti) +
                " " + std::to_string(count));
    };
    // The hooks must be registered before a test acts on the boxes; the loop below then gives each
    // box its own form text and four slots.
    api().register_node("t:box", box);
    for (const NodePos p : {kBox, kOther}) {
      set(p, "t:box");
      MetaRef meta = api().map.meta(p);
      // The list names its node as context, and ${text} is filled from the node's metadata when
      // the form is shown.
      meta.set_string("formspec", "size[8,9]list[context;main;0,0;4,1;]field[text;;${text}]");
      meta.inventory().set_size("main", 4);
    }
    // Registered first and returning false, so it records a submission and still lets callbacks
    // added by a test run after it.
    api().register_on_player_receive_fields(
        [this](const std::string& name, const std::string& formname, const FormFields& fields) {
          std::string line = "cb " + name + " " + formname;
          for (const auto& [k, v] : fields) line += " " + k + "=" + v;
          calls.add(line);
          return false;
        });
  }

  // Acts as the client of the given player sending fields back; the result says whether the engine
  // accepted them.
  ActionResult submit(const std::string& formname, FormFields fields,
                      const std::string& who = "p1") {
    return client_receive_fields(api(), who, formname, fields);
  }
  void open_box(NodePos p = kBox) {
    // A fatal assertion in a helper leaves only the helper, so the test goes on and its later
    // checks fail too. The pointed node is worked out from where the player stands, so set the
    // position first.
    ASSERT_TRUE(client_rightclick(api(), "p1", pointed_node_from(*player, p)).ok);
  }
  // The location text must be one that parse accepts, since its result is dereferenced at once.
  // Indexes count from 0, while the slot numbers in refusal texts count from 1.
  static InventorySlot slot(const std::string& loc, const std::string& list, int index) {
    return {*InventoryLocation::parse(loc), list, index};
  }
  // Without a count the whole source stack is asked for.
  InventoryActionResult move(const InventorySlot& from, const InventorySlot& to,
                             std::optional<uint32_t> count = {}, const std::string& who = "p1") {
    return client_inventory_move(api(), who, from, to, count);
  }
  std::string box_slot(int i, NodePos p = kBox) {
    return api().map.meta(p).inventory().get_stack("main", size_t(i)).to_string();
  }
  std::string main_slot(int i) { return inv().get_stack("main", size_t(i)).to_string(); }

  Calls calls;
  // Empty means the put hook allows everything it is offered; 0 makes it refuse.
  std::optional<int> put_allowance;
};

TEST_F(FormTest, SubmissionsReachOnlyTheFormThatIsOpen) {
  // Nothing open: a named form is dropped with an info line; the inventory form always goes.
  EXPECT_FALSE(submit("m:f", {{"a", "1"}}).ok);
  EXPECT_TRUE(w.logged(LogLevel::info, "p1 sent fields for form m:f, which is not open: dropped"));
  EXPECT_TRUE(submit("", {{"b", "2"}}).ok);

  // Showing a form opens the session that later submissions are matched against by name.
  api().show_formspec("p1", "m:f", "button[0,0;1,1;go;Go]");
  ASSERT_NE(api().open_form("p1"), nullptr);
  EXPECT_EQ(api().open_form("p1")->name, "m:f");
  EXPECT_FALSE(submit("m:other", {}).ok);
  EXPECT_TRUE(submit("m:f", {{"go", "Go"}}).ok);
  // The quit is still delivered to the callbacks; the form closes afterwards, so the next
  // submission for m:f is dropped.
  EXPECT_TRUE(submit("m:f", {{"quit", "true"}}).ok);
  EXPECT_EQ(api().open_form("p1"), nullptr);
  EXPECT_FALSE(submit("m:f", {{"go", "Go"}}).ok);

  // close_formspec by name, or any form with the empty name; a player not connected gets none.
  api().show_formspec("p1", "m:f", "");
  // A name that is not the open form's leaves that form alone.
  api().close_formspec("p1", "m:g");
  EXPECT_NE(api().open_form("p1"), nullptr);
  api().close_formspec("p1", "");
  EXPECT_EQ(api().open_form("p1"), nullptr);
  api().show_formspec("ghost", "m:f", "");
  EXPECT_EQ(api().open_form("ghost"), nullptr);
  EXPECT_FALSE(submit("", {}, "ghost").ok);

  // The three accepted submissions of p1 and none of the dropped ones. The double space in the
  // first line is the empty name of the inventory form.
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"cb p1  b=2", "cb p1 m:f go=Go", "cb p1 m:f quit=true"}));
}

TEST_F(FormTest, HandledSubmissionStopsLaterCallbacksAndQuitClosesOnlyTheFormItAnswered) {
  // Runs after the fixture's callback. Returning true marks the submission as handled, so the
  // third callback below must never add its line.
  api().register_on_player_receive_fields(
      [this](const std::string& name, const std::string& formname, const FormFields&) {
        calls.add("second " + formname);
        // A new form shown in answer stays open after the quit.
        api().show_formspec(name, "m:next", "");
        return true;
      });
  api().register_on_player_receive_fields(
      [this](const std::string&, const std::string&, const FormFields&) {
        calls.add("third");
        return false;
      });
  api().show_formspec("p1", "m:f", "");
  EXPECT_TRUE(submit("m:f", {{"quit", "true"}}).ok);
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"cb p1 m:f quit=true", "second m:f"}));
  // The quit answered m:f, but by then m:next had taken its place. Closing whatever is open after
  // the callbacks would lose the new form.
  ASSERT_NE(api().open_form("p1"), nullptr);
  EXPECT_EQ(api().open_form("p1")->name, "m:next");
}

TEST_F(FormTest, SubmissionOverSixtyFourKibibytesIsRefused) {
  api().show_formspec("p1", "m:f", "");
  // Form name, field names and values count: 3 + 4 + value.
  const size_t value_room = kMaxSubmissionBytes - 3 - 4;
  // Exactly at the limit, and without quit, so m:f stays open and the next refusal can only come
  // from the one extra byte.
  EXPECT_TRUE(submit("m:f", {{"text", std::string(value_room, 'x')}}).ok);
  EXPECT_FALSE(submit("m:f", {{"text", std::string(value_room + 1, 'x')}}).ok);
  // The inventory form needs no session but has the same limit: the name adds 0 and the field name
  // 4, so this is 4 bytes over.
  EXPECT_FALSE(submit("", {{"text", std::string(kMaxSubmissionBytes, 'x')}}).ok);
  // Only the submission at the limit reached the callback.
  EXPECT_EQ(calls.lines.size(), 1u);
}

TEST_F(FormTest, RightClickShowsTheNodeFormWithEscapedMetadata) {
  // Holds the characters that form text gives a meaning to. Put in unescaped, the ] would end the
  // field early and the rest would be read as form text.
  api().map.meta(kBox).set_string("text", "a]b;c,d[e\\");
  // A node that can be placed is in hand, so the unchanged stack below proves that the click
  // showed the form instead of placing.
  wield("t:stone 3");
  open_box();
  ASSERT_EQ(w.out().forms.size(), 1u);
  EXPECT_EQ(w.out().forms[0].formname, "nodemeta:0,0,0");
  EXPECT_EQ(w.out().forms[0].text,
            "size[8,9]list[context;main;0,0;4,1;]field[text;;a\\]b\\;c\\,d\\[e\\\\]");
  // The form holds one field whose value is the stored text as it was written.
  const forms::Form form = forms::parse_form(w.out().forms[0].text);
  // Parsing has to undo the escaping, so the round trip gives back the backslash and the brackets
  // once each.
  const auto* field = form.find<forms::Field>("text");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->value, "a]b;c,d[e\\");
  EXPECT_EQ(wielded(), "t:stone 3");  // nothing placed
  EXPECT_EQ(node({0, 1, 0}).name, "air");

  // Sneaking places instead; a node with a right-click hook keeps its own behaviour.
  PlayerControls c;
  c.sneak = true;
  player->set_player_control(c);
  open_box();
  EXPECT_EQ(w.out().forms.size(), 1u);
  // One stone was placed, 3 - 1 = 2, and no second form was sent.
  EXPECT_EQ(wielded(), "t:stone 2");
  // Sneaking ends here; otherwise the next click would take the placing path and not test the
  // hook.
  player->set_player_control({});
  // A copy of the registered definition with one hook added. Registering it under the same name
  // replaces the old one, and the box already in the map follows it.
  ItemDef hooked = *api().items.get("t:box");
  hooked.on_rightclick = [this](NodePos, Node, Object*, ItemStack&, PointedThing) {
    calls.add("rightclick");
    return std::optional<ItemStack>{};
  };
  api().register_node("t:box", hooked);
  open_box();
  EXPECT_EQ(w.out().forms.size(), 1u);
  EXPECT_EQ(calls.lines, std::vector<std::string>{"rightclick"});
}

TEST_F(FormTest, NodeFormSubmissionNeedsThatFormOpenAndTheNodeInReach) {
  EXPECT_FALSE(submit("nodemeta:0,0,0", {{"text", "x"}}).ok);  // never opened
  open_box();
  EXPECT_FALSE(submit("nodemeta:3,0,0", {{"text", "x"}}).ok);  // another node
  EXPECT_TRUE(submit("nodemeta:0,0,0", {{"text", "hello"}}).ok);
  // The form is still open, but reach is checked at each submission, not just when the form is
  // opened.
  player->set_pos({0, 1, 20});
  EXPECT_FALSE(submit("nodemeta:0,0,0", {{"text", "far"}}).ok);
  EXPECT_TRUE(w.logged(LogLevel::info, "p1 sent fields for nodemeta:0,0,0 out of reach: dropped"));
  player->set_pos({0, 1, 2});
  // Back in reach the same session works again, so the refusal did not close it. This quit
  // delivers its fields to the node's hook and then closes the form.
  EXPECT_TRUE(submit("nodemeta:0,0,0", {{"quit", "true"}, {"text", "bye"}}).ok);
  EXPECT_FALSE(submit("nodemeta:0,0,0", {{"text", "late"}}).ok);
  // Node forms go to the node's hook only, never to the receive-fields callbacks.
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"fields (0,0,0) nodemeta:0,0,0 text=hello by p1",
                                      "fields (0,0,0) nodemeta:0,0,0 text=bye by p1"}));
}

TEST_F(FormTest, NodeListsNeedTheNodesFormOpenAndReach) {
  inv().set_stack("main", 0, ItemStack("t:dirt", 5));
  const auto to_box = slot("nodemeta:0,0,0", "main", 0);
  // The player stands in reach here, so the missing form alone refuses the move.
  EXPECT_EQ(move(slot("current_player", "main", 0), to_box).refusal,
            "p1 does not have the form of the node at (0,0,0) open");
  open_box(kOther);  // another node's form does not open this one
  EXPECT_FALSE(move(slot("current_player", "main", 0), to_box).ok);
  open_box();
  // With the form now open, distance is the only thing left to refuse the move.
  player->set_pos({0, 1, 12});
  EXPECT_EQ(move(slot("current_player", "main", 0), to_box).refusal,
            "the node at (0,0,0) is out of reach");
  // Both checks come before the permission hooks, so a refused move leaves no trace in calls.
  EXPECT_TRUE(calls.lines.empty());
  EXPECT_EQ(main_slot(0), "t:dirt 5");
  player->set_pos({0, 1, 2});
  // The context location resolves to the node whose form is open. Two of the five are asked for,
  // so the hooks see a stack of 2 and 3 stay behind.
  const auto r = move(slot("current_player", "main", 0), slot("context", "main", 1), 2);
  ASSERT_TRUE(r.ok) << r.refusal;
  EXPECT_EQ(r.moved.to_string(), "t:dirt 2");
  EXPECT_EQ(main_slot(0), "t:dirt 3");
  EXPECT_EQ(box_slot(1), "t:dirt 2");
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"allow_put main 1 t:dirt 2", "on_put main 1 t:dirt 2"}));

  // A form shown by name that holds the node's list opens it as well.
  api().show_formspec("p1", "m:locked", "list[nodemeta:3,0,0;main;0,0;4,1;]");
  // The remaining 3 go to the other box, though p1 never right-clicked it since the last form: the
  // list element in the shown text is what grants access.
  EXPECT_TRUE(move(slot("current_player", "main", 0), slot("nodemeta:3,0,0", "main", 0)).ok);
  EXPECT_EQ(box_slot(0, kOther), "t:dirt 3");
  // Showing m:locked replaced the form of the first box, so that box is shut to p1 again.
  EXPECT_FALSE(move(slot("nodemeta:0,0,0", "main", 1), slot("current_player", "main", 0)).ok);
}

TEST_F(FormTest, HooksDecideTheCountAndRunInOrder) {
  open_box();
  inv().set_stack("main", 0, ItemStack("t:dirt", 10));
  put_allowance = 4;
  // Ten are offered and the hook allows 4, so 4 move and 6 stay. A partial allowance shortens the
  // move instead of refusing it.
  EXPECT_EQ(move(slot("current_player", "main", 0), slot("context", "main", 0)).moved.to_string(),
            "t:dirt 4");
  put_allowance = 0;
  // An allowance of 0 refuses, and the text names the 6 that were offered.
  EXPECT_EQ(move(slot("current_player", "main", 0), slot("context", "main", 0)).refusal,
            "moving t:dirt 6 is not allowed");
  EXPECT_EQ(main_slot(0), "t:dirt 6");
  EXPECT_EQ(box_slot(0), "t:dirt 4");
  // Drops the put lines so that the comparison below covers the move and take hooks alone.
  calls.lines.clear();
  // Within the node: the move hooks, with slots from 0.
  EXPECT_TRUE(move(slot("context", "main", 0), slot("context", "main", 3), 1).ok);
  // Out of it: take hooks.
  EXPECT_TRUE(move(slot("context", "main", 3), slot("current_player", "main", 5)).ok);
  // Permission comes before the notice each time. A stack of one is written without its count,
  // hence t:dirt with no number.
  EXPECT_EQ(calls.lines,
            (std::vector<std::string>{"allow_move main 0 main 3 1", "on_move main 0 main 3 1",
                                      "allow_take main 3 t:dirt", "on_take main 3 t:dirt"}));
  EXPECT_EQ(main_slot(5), "t:dirt");
}

TEST_F(FormTest, MovesThatCannotBeDoneAreRefusedAndChangeNothing) {
  open_box();
  inv().set_stack("main", 0, ItemStack("t:dirt", 5));
  inv().set_stack("main", 1, ItemStack("t:cobble", 2));
  // A full stack, which gives the case where the same item has no room left.
  inv().set_stack("main", 2, ItemStack("t:dirt", 99));
  // p2 has to be connected, so that the refusal for player:p2 is about whose inventory it is.
  ASSERT_TRUE(w.join("p2").ok);
  api().create_detached_inventory("p2refill", {}, "p2").set_size("main", 1);
  inv().set_size("armor", 6);
  // The armor slot holds an item, so its refusal comes from the rule for that list and not from an
  // empty source.
  inv().set_stack("armor", 0, ItemStack("t:cobble"));
  const auto me = [](int i) { return slot("current_player", "main", i); };
  // One refused move and the exact text expected for it; an empty count asks for the whole stack.
  struct Case {
    InventorySlot from, to;
    std::optional<uint32_t> count;
    std::string refusal;
  };
  // Refused moves change nothing, so all cases share one starting state and their order does not
  // matter. Index 1 reads as slot 2 in the texts, and index 32 as slot 33 of 32. The first case
  // asks for 2 of 5 dirt onto cobble, which would leave two kinds of item for one slot.
  const std::vector<Case> cases = {
      {me(0), me(1), 2,
       "current_player list main slot 2 holds t:cobble 2: only a whole stack swaps with it"},
      {me(0), me(0), {}, "source and target are the same slot"},
      {me(3), me(4), {}, "current_player list main slot 4 is empty"},
      {me(0), me(2), {}, "current_player list main slot 3 is full"},
      {me(0), slot("current_player", "nolist", 0), {}, "no list nolist in current_player"},
      {me(0), me(32), {}, "no slot 33 in current_player list main (32 slots)"},
      {me(0), slot("player:p2", "main", 0), {}, "the inventory of p2 is not p1's"},
      {me(0), slot("detached:nowhere", "main", 0), {}, "no detached inventory nowhere"},
      {me(0),
       slot("detached:p2refill", "main", 0),
       {},
       "the detached inventory p2refill belongs to p2"},
      {me(0),
       slot("current_player", "craftpreview", 0),
       {},
       "the list craftpreview is filled by crafting"},
      {slot("current_player", "armor", 0),
       me(4),
       {},
       "the list armor is changed through the detached armour inventory"},
      {slot("nodemeta:0,5,0", "main", 0),
       me(4),
       {},
       "p1 does not have the form of the node at (0,5,0) open"},
  };
  for (const Case& c : cases) {
    const auto r = move(c.from, c.to, c.count);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refusal, c.refusal);
  }
  EXPECT_EQ(main_slot(0), "t:dirt 5");
  EXPECT_EQ(main_slot(1), "t:cobble 2");
  EXPECT_EQ(main_slot(2), "t:dirt 99");
  // No box hook ran, since none of these moves got as far as asking a node.
  EXPECT_TRUE(calls.lines.empty());

  // The whole stack swaps; a count larger than the stack moves the stack.
  EXPECT_TRUE(move(me(0), me(1)).swapped);
  EXPECT_EQ(main_slot(0), "t:cobble 2");
  EXPECT_EQ(main_slot(1), "t:dirt 5");
  // 50 is cut down to the 5 that are there.
  EXPECT_EQ(move(me(1), me(7), 50).moved.to_string(), "t:dirt 5");
  // Onto the same item only what fits moves.
  inv().set_stack("main", 3, ItemStack("t:dirt", 97));
  // 97 leaves room for 2 up to the limit of 99, so 2 of the 5 move and 3 stay in the source slot.
  EXPECT_EQ(move(me(7), me(3)).moved.to_string(), "t:dirt 2");
  EXPECT_EQ(main_slot(7), "t:dirt 3");
}

TEST_F(FormTest, DetachedInventoriesWithHooksAndOwners) {
  ASSERT_TRUE(w.join("p2").ok);
  DetachedCallbacks cb;
  cb.allow_take = [this](Inventory&, std::string, int, ItemStack, Object* p) {
    calls.add("allow_take by " + p->get_player_name());
    // A negative allowance lets the take through without removing anything from the source.
    return -1;  // an endless source
  };
  cb.on_put = [this](Inventory& inv, std::string list, int index, ItemStack stack, Object*) {
    calls.add("on_put " + stack.to_string());
    // The notice runs after the items have landed, so clearing the slot here destroys them.
    inv.set_stack(list, size_t(index), {});  // a trash slot empties itself
  };
  Inventory& supply = api().create_detached_inventory("supply", cb);
  supply.set_size("main", 1);
  supply.set_stack("main", 0, ItemStack("t:cobble", 10));
  EXPECT_TRUE(move(slot("detached:supply", "main", 0), slot("current_player", "main", 0), 3).ok);
  EXPECT_EQ(main_slot(0), "t:cobble 3");
  // p1 got 3 and the supply still shows 10, because the take hook answered -1.
  EXPECT_EQ(supply.get_stack("main", 0).to_string(), "t:cobble 10");
  // Emptied so that the put below lands in a free slot and on_put is the one thing that can clear
  // it.
  api().get_detached_inventory("supply")->set_stack("main", 0, {});
  EXPECT_TRUE(move(slot("current_player", "main", 0), slot("detached:supply", "main", 0)).ok);
  EXPECT_TRUE(supply.get_stack("main", 0).empty());
  EXPECT_TRUE(inv().get_stack("main", 0).empty());

  // Made for p2: only p2 acts on it. Made again: new hooks and owner, the items kept.
  api().create_detached_inventory("p2_bags", {}, "p2").set_size("main", 2);
  api().get_detached_inventory("p2_bags")->set_stack("main", 0, ItemStack("t:dirt", 2));
  EXPECT_FALSE(move(slot("detached:p2_bags", "main", 0), slot("current_player", "main", 0)).ok);
  // The owner p2 may act, and moves the dirt to index 1, where the next steps look for it.
  EXPECT_TRUE(
      move(slot("detached:p2_bags", "main", 0), slot("detached:p2_bags", "main", 1), {}, "p2").ok);
  // Now owned by p1. The list is not sized again, so its two slots must survive along with the
  // items.
  api().create_detached_inventory("p2_bags", {}, "p1");
  EXPECT_EQ(api().get_detached_inventory("p2_bags")->get_stack("main", 1).to_string(), "t:dirt 2");
  EXPECT_TRUE(move(slot("detached:p2_bags", "main", 1), slot("current_player", "main", 0)).ok);
  // A permission hook that raises allows nothing.
  DetachedCallbacks broken;
  // The exception must not escape the move. It counts as an allowance of 0, which gives the same
  // refusal text as a hook that says no.
  broken.allow_put = [](Inventory&, std::string, int, ItemStack, Object*) -> int {
    throw std::runtime_error("broken hook");
  };
  api().create_detached_inventory("broken", broken).set_size("main", 1);
  EXPECT_EQ(move(slot("current_player", "main", 0), slot("detached:broken", "main", 0)).refusal,
            "moving t:dirt 2 is not allowed");
  // The 2 dirt taken from p2_bags are still with p1: the failing hook cost no items.
  EXPECT_EQ(main_slot(0), "t:dirt 2");
  EXPECT_TRUE(api().remove_detached_inventory("p2_bags"));
  EXPECT_EQ(api().get_detached_inventory("p2_bags"), nullptr);
  // The moves on p2_bags and broken add nothing, as their callbacks do not record. on_put saw the
  // 3 cobble that p1 had taken earlier.
  EXPECT_EQ(calls.lines, (std::vector<std::string>{"allow_take by p1", "on_put t:cobble 3"}));
}

TEST(FormSessionText, NodemetaNamesAndSubstitution) {
  // Negative coordinates have to survive the trip into the form name and back through
  // parse_nodemeta.
  EXPECT_EQ(nodemeta_name({-1, 2, 30}), "nodemeta:-1,2,30");
  EXPECT_EQ(parse_nodemeta("nodemeta:-1,2,30"), (NodePos{-1, 2, 30}));
  // No numbers, too few, a letter, a fraction, another prefix and too many: each gives an empty
  // result instead of a position made from the part that could be read.
  for (const char* bad : {"nodemeta:", "nodemeta:1,2", "nodemeta:1,2,x", "nodemeta:1.5,2,3",
                          "detached:1,2,3", "nodemeta:1,2,3,4"})
    EXPECT_EQ(parse_nodemeta(bad), std::nullopt) << bad;
  NodeMetadata meta;
  meta.set_string("a", "x;y");
  // A key without a value becomes empty text, and a repeated key is filled each time. A ${ that is
  // never closed stays as written. The stored x;y goes in escaped, so it cannot split the element
  // around it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"label[0,0;${a}]", "label[0,0;x\\;y]"},
      {"${missing}|${a}${a}", "|x\\;yx\\;y"},
      {"${a", "${a"},
      {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(substitute_meta_fields(in, meta), out) << in;
}

}  // namespace
}  // namespace kel::test
