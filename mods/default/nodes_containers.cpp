// The node catalogue: chest, locked chest, bookshelf and the wall signs. Their contents live
// in node metadata; every change of what they hold goes to the action log.
#include "mods/default/node_rows.hpp"
#include "mods/default/nodes.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

using namespace fields;
using kel::EngineApi;
using kel::ItemStack;
using kel::NodePos;
using kel::Object;

// Builds one row per container or sign: a list of field setters, the last of which hang callbacks
// on the item definition. The construct callbacks prepare a new node's metadata, and later
// callbacks find it again by position, so the rows themselves keep no state per node. Chest and
// bookshelf store their form as text in the metadata, where the engine opens it; the locked chest
// stores its owner instead and builds its form on a right-click, after the access check. The
// callbacks hold a reference to the EngineApi, which must therefore outlive the registered
// definitions.
constexpr int kChestSlots = 8 * 4;
// 16 slots, which the 8 by 2 grid in bookshelf_form has to match; otherwise some slots would have
// no place on the form.
constexpr int kBookshelfSlots = 8 * 2;

// A null object gives the empty name, so the callbacks can pass on the player pointer they got
// without testing it first.
std::string player_name(const Object* o) { return o ? o->get_player_name() : std::string(); }

// The container's fragments, in the order every container form puts them after its size.
std::string fragments(const Table& t) { return t.gui_bg + t.gui_bg_img + t.gui_slots; }

// The 8 by 4 grid shows the 32 slots of kChestSlots. The player's inventory is drawn in two parts:
// the first 8 slots as the hotbar row at 4.85, then three rows that start at slot index 8.
// "current_name" stands for the node whose metadata holds the form, so one text serves every
// chest. The listring pair lets a shift-click send a stack from one list to the other.
std::string chest_form(const Table& t) {
  return "size[8,9]" + fragments(t) +
         "list[current_name;main;0,0.3;8,4;]"
         "list[current_player;main;0,4.85;8,1;]"
         "list[current_player;main;0,6.08;8,3;8]"
         "listring[current_name;main]"
         "listring[current_player;main]" +
         t.get_hotbar_bg(0, 4.85);
}

std::string locked_chest_form(const Table& t, NodePos p) {
  // This form is sent with show_formspec and not read from the node's metadata, so there is no
  // current node to refer to and the position must be spelled out. For a chest at 10, -3, 7 the
  // text becomes "nodemeta:10,-3,7".
  const std::string at =
      "nodemeta:" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
  // The position goes in twice, for the visible list and for the listring; both must name the same
  // inventory or shift-clicks would miss the chest.
  return "size[8,9]" + fragments(t) + "list[" + at +
         ";main;0,0.3;8,4;]"
         "list[current_player;main;0,4.85;8,1;]"
         "list[current_player;main;0,6.08;8,3;8]"
         "listring[" +
         at +
         ";main]"
         "listring[current_player;main]" +
         t.get_hotbar_bg(0, 4.85);
}

// Two rows of books need less height than the chest's four, so the player's rows start at 2.85 and
// the hotbar background moves with them. "context" is the node that holds the form.
std::string bookshelf_form(const Table& t) {
  return "size[8,7;]" + fragments(t) +
         "list[context;books;0,0.3;8,2;]"
         "list[current_player;main;0,2.85;8,1;]"
         "list[current_player;main;0,4.08;8,3;8]"
         "listring[context;books]"
         "listring[current_player;main]" +
         t.get_hotbar_bg(0, 2.85);
}

// The owner, and holders of protection_bypass; nobody else (a chest without an owner opens
// only for the latter).
bool has_locked_chest_privilege(EngineApi& api, NodePos pos, const Object* player) {
  // The privilege is tested before the owner is read, so a holder gets in whatever the owner field
  // says.
  if (player && api.check_player_privs(player_name(player), {"protection_bypass"}).ok) return true;
  return player_name(player) == api.map.meta(pos).get_string("owner");
}

bool list_empty(EngineApi& api, NodePos pos, const std::string& list) {
  // std::as_const picks the const overload, which may return null. A node without metadata counts
  // as empty, so it can still be dug.
  const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos);
  return !meta || meta->inventory().is_empty(list);
}

// The chest's and bookshelf's blast: their contents and themselves join the blast's drops.
Field drops_contents_when_blasted(EngineApi& api, std::string list, std::string item) {
  // The names are moved into the setter and copied into the callback, because on_blast runs long
  // after this function has returned.
  return with([&api, list = std::move(list), item = std::move(item)](kel::ItemDef& d) {
    // The blast's strength is ignored: whatever its value, the node goes and its drops are handed
    // back.
    d.on_blast = [&api, list, item](NodePos pos, double) {
      std::vector<ItemStack> drops;
      // The contents are collected before remove_node, since the inventory belongs to the node's
      // metadata and could not be read once the node is gone.
      table(api).get_inventory_drops(pos, list, drops);
      drops.push_back(ItemStack::parse(item, &api.items));
      api.map.remove_node(pos);
      return drops;
    };
  });
}

// The action log lines of items put into and taken from a chest ("chest", "locked chest").
void log_puts_and_takes(EngineApi& api, kel::ItemDef& d, const std::string& what) {
  // Only the item's name is logged, not how many were moved. Moves within one inventory do not
  // come through here; the chest sets its own hook for those.
  d.on_metadata_inventory_put = [&api, what](NodePos pos, std::string, int, ItemStack stack,
                                             Object* player) {
    api.log.action(player_name(player) + " moves " + stack.name + " to " + what + " at " +
                   kel::pos_to_string(pos));
  };
  d.on_metadata_inventory_take = [&api, what](NodePos pos, std::string, int, ItemStack stack,
                                              Object* player) {
    api.log.action(player_name(player) + " takes " + stack.name + " from " + what + " at " +
                   kel::pos_to_string(pos));
  };
}

std::vector<Field> chest_fields(const std::string& front) {
  // The six tiles are top, bottom, right, left, back and front, so the caller's image lands on the
  // front, and facedir turns that face with the node.
  return {tiles({"default_chest_top.png", "default_chest_top.png", "default_chest_side.png",
                 "default_chest_side.png", "default_chest_side.png", front}),
          paramtype2("facedir"), extra("legacy_facedir_simple", true), not_ground_content()};
}

const kel::Groups kChestGroups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}};

NodeRow chest(EngineApi& api) {
  std::vector<Field> f = chest_fields("default_chest_front.png");
  // The form is built once, while the row is made, and copied into the callback. Later changes to
  // the table's gui fragments do not reach it.
  f.push_back(with([&api, form = chest_form(table(api))](kel::ItemDef& d) {
    d.on_construct = [&api, form](NodePos pos) {
      kel::MetaRef meta = api.map.meta(pos);
      meta.set_string("formspec", form);
      // A list has no slots until it gets a size, so this must happen before anything can be put
      // in. The name "main" is repeated in the form, in can_dig and in the blast hook.
      meta.inventory().set_size("main", kChestSlots);
      api.map.mark_modified(pos);
    };
    // Digging is refused while the list holds anything, so the contents cannot vanish with the
    // node. Who digs makes no difference here.
    d.can_dig = [&api](NodePos pos, Object*) { return list_empty(api, pos, "main"); };
    d.on_metadata_inventory_move = [&api](NodePos pos, std::string, int, std::string, int, int,
                                          Object* player) {
      api.log.action(player_name(player) + " moves stuff in chest at " + kel::pos_to_string(pos));
    };
    log_puts_and_takes(api, d, "chest");
  }));
  // The list name must be the one sized in on_construct; the item string is what the blast adds
  // for the chest itself.
  f.push_back(drops_contents_when_blasted(api, "main", "default:chest"));
  return {"chest", "Chest", kChestGroups, wood_sounds(), {}, std::move(f)};
}

NodeRow locked_chest(EngineApi& api) {
  std::vector<Field> f = chest_fields("default_chest_lock.png");
  f.push_back(with([&api](kel::ItemDef& d) {
    // No formspec is stored here. That leaves right-clicks to on_rightclick below, where access is
    // checked; a form in the metadata would open for everyone.
    d.on_construct = [&api](NodePos pos) {
      kel::MetaRef meta = api.map.meta(pos);
      meta.set_string("owner", "");
      meta.inventory().set_size("main", kChestSlots);
      api.map.mark_modified(pos);
    };
    // Runs after on_construct, once the placer is known, and replaces the empty owner set there. A
    // chest placed by player1 shows "Locked Chest (owned by player1)".
    d.after_place_node = [&api](NodePos pos, Object* placer, ItemStack&, kel::PointedThing) {
      kel::MetaRef meta = api.map.meta(pos);
      const std::string owner = player_name(placer);
      meta.set_string("owner", owner);
      meta.set_string("infotext", "Locked Chest (owned by " + owner + ")");
      // False lets the placement take the item from the placer's stack as usual.
      return false;
    };
    // Both conditions must hold, so even the owner has to empty the chest before digging it.
    d.can_dig = [&api](NodePos pos, Object* player) {
      return list_empty(api, pos, "main") && has_locked_chest_privilege(api, pos, player);
    };
    // The result is how many items may move: the full count or none. Access is checked again for
    // each action and not just when the form opens, so a player who loses it with the form still
    // open can move nothing more.
    d.allow_metadata_inventory_move = [&api](NodePos pos, std::string, int, std::string, int,
                                             int count, Object* player) {
      return has_locked_chest_privilege(api, pos, player) ? count : 0;
    };
    d.allow_metadata_inventory_put = [&api](NodePos pos, std::string, int, ItemStack stack,
                                            Object* player) {
      return has_locked_chest_privilege(api, pos, player) ? int(stack.count) : 0;
    };
    d.allow_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack stack,
                                             Object* player) {
      return has_locked_chest_privilege(api, pos, player) ? int(stack.count) : 0;
    };
    log_puts_and_takes(api, d, "locked chest");
    // Opens for those with access; the held item is never placed (unless sneaking, which
    // places before this hook is asked).
    d.on_rightclick = [&api](NodePos pos, kel::Node, Object* clicker, ItemStack& itemstack,
                             kel::PointedThing) -> std::optional<ItemStack> {
      // Without access no form is sent and no message given. Either way the held stack is returned
      // unchanged.
      if (has_locked_chest_privilege(api, pos, clicker))
        api.show_formspec(player_name(clicker), "default:chest_locked",
                          locked_chest_form(table(api), pos));
      return itemstack;
    };
    // An explosion leaves it whole, contents and all.
    d.on_blast = [](NodePos, double) { return std::vector<ItemStack>{}; };
  }));
  return {"chest_locked", "Locked Chest", kChestGroups, wood_sounds(), {}, std::move(f)};
}

NodeRow bookshelf(EngineApi& api) {
  // The last two tiles, back and front, show the books; the other four sides are plain wood.
  std::vector<Field> f = {
      tiles({"default_wood.png", "default_wood.png", "default_wood.png", "default_wood.png",
             "default_bookshelf.png", "default_bookshelf.png"}),
      paramtype2("facedir"), not_ground_content()};
  f.push_back(with([&api, form = bookshelf_form(table(api))](kel::ItemDef& d) {
    d.on_construct = [&api, form](NodePos pos) {
      kel::MetaRef meta = api.map.meta(pos);
      meta.set_string("formspec", form);
      meta.inventory().set_size("books", kBookshelfSlots);
      api.map.mark_modified(pos);
    };
    d.can_dig = [&api](NodePos pos, Object*) { return list_empty(api, pos, "books"); };
    // Only items in the group "book" may go in, as a whole stack or not at all: 5 books give 5, 5
    // dirt give 0. Takes and moves need no such test, as they bring in nothing new.
    d.allow_metadata_inventory_put = [&api](NodePos, std::string, int, ItemStack stack, Object*) {
      return api.items.get_item_group(stack.name, "book") != 0 ? int(stack.count) : 0;
    };
    d.on_metadata_inventory_move = [&api](NodePos pos, std::string, int, std::string, int, int,
                                          Object* player) {
      api.log.action(player_name(player) + " moves stuff in bookshelf at " +
                     kel::pos_to_string(pos));
    };
    // Unlike the chest's lines, the bookshelf's do not name the item.
    d.on_metadata_inventory_put = [&api](NodePos pos, std::string, int, ItemStack, Object* player) {
      api.log.action(player_name(player) + " moves stuff to bookshelf at " +
                     kel::pos_to_string(pos));
    };
    d.on_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack,
                                          Object* player) {
      api.log.action(player_name(player) + " takes stuff from bookshelf at " +
                     kel::pos_to_string(pos));
    };
  }));
  f.push_back(drops_contents_when_blasted(api, "books", "default:bookshelf"));
  return {
      "bookshelf",   "Bookshelf", {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}},
      wood_sounds(), {},          std::move(f)};
}

// Writes the submitted text to the sign, unless the place is protected against the sender.
void sign_receive_fields(EngineApi& api, NodePos pos,
                         const std::map<std::string, std::string>& fields, const Object* sender) {
  const std::string name = player_name(sender);
  // Protection is tested before the fields are looked at, so a violation is recorded even when the
  // submission carries no text.
  if (api.is_protected(pos.to_vec(), name)) {
    api.record_protection_violation(pos.to_vec(), name);
    return;
  }
  const auto text = fields.find("text");
  // A form can be closed without sending its text; the sign then keeps what it had and nothing is
  // logged.
  if (text == fields.end()) return;
  // The text comes from the client: its line breaks must not start lines of their own here.
  api.log.action(name + " wrote \"" + kel::escape_control(text->second) + "\" to sign at " +
                 kel::pos_to_string(pos));
  kel::MetaRef meta = api.map.meta(pos);
  // The text is stored as it was sent; the escaping above is for the log line only.
  meta.set_string("text", text->second);
  meta.set_string("infotext", "\"" + text->second + "\"");
}

// What differs between the sign materials apart from names and images. register_sign takes it by
// value and moves both parts into the row.
struct SignDef {
  kel::Groups groups;
  Sounds sounds;
};

NodeRow register_sign(EngineApi& api, const std::string& material, const std::string& word,
                      SignDef def) {
  // Two opposite corners, lowest first, measured in nodes from the node's centre. The side box
  // runs from -0.5 to -0.4375 in x, so the board is 1/16 thick, and is 10/16 high and 14/16 wide.
  const auto box = [](double x1, double y1, double z1, double x2, double y2, double z2) {
    return nlohmann::json::array({x1, y1, z1, x2, y2, z2});
  };
  return {"sign_wall_" + material,
          word + " Sign",
          std::move(def.groups),
          std::move(def.sounds),
          {},
          {drawtype("nodebox"), tile("default_sign_wall_" + material + ".png"),
           images("default_sign_" + material + ".png"), paramtype_light(),
           paramtype2("wallmounted"), sunlight_propagates(), not_ground_content(), walk_through(),
           extra("legacy_wallmounted", true),
           extra("node_box", {{"type", "wallmounted"},
                              {"wall_top", box(-0.4375, 0.4375, -0.3125, 0.4375, 0.5, 0.3125)},
                              {"wall_bottom", box(-0.4375, -0.5, -0.3125, 0.4375, -0.4375, 0.3125)},
                              {"wall_side", box(-0.5, -0.3125, -0.4375, -0.4375, 0.3125, 0.4375)}}),
           with([&api](kel::ItemDef& d) {
             d.on_construct = [&api](NodePos pos) {
               // The engine fills in ${text} from the metadata field "text", so one constant form
               // serves all signs and opens with the current wording.
               api.map.meta(pos).set_string("formspec", "field[text;;${text}]");
             };
             d.on_receive_fields =
                 [&api](NodePos pos, std::string, std::map<std::string, std::string> fields,
                        Object* sender) { sign_receive_fields(api, pos, fields, sender); };
           })}};
}

}  // namespace

void register_containers_and_signs(EngineApi& api) {
  // Chest and bookshelf read the gui fragments and the hotbar background from table(api) while
  // this list is built, so those must be set before this function is called.
  register_rows(
      api,
      {chest(api), locked_chest(api), bookshelf(api),
       register_sign(
           api, "wood", "Wooden",
           {{{"choppy", 2}, {"attached_node", 1}, {"flammable", 2}, {"oddly_breakable_by_hand", 3}},
            wood_sounds()}),
       register_sign(api, "steel", "Steel",
                     {{{"cracky", 2}, {"attached_node", 1}}, metal_sounds()})});
}

}  // namespace mods::default_
