/*
 * Turns a dead player's main and craft lists into a bones node, or throws them on the ground when
 * no node can be placed. The node's metadata holds the items, the owner's name and the time of
 * death. The owner empties it by punching it or through its form, and after the sharing time a
 * node timer clears the owner, which opens the bones to everybody. The ownership test, the placing
 * test and the dropping go through the mod's table, so replacing one there changes its callers
 * here.
 */
#include "mods/bones/init.hpp"

#include <cmath>
#include <utility>

#include "mods/default/table.hpp"
#include "platform/core/text.hpp"

namespace mods::bones {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::NodePos;
using kel::Object;
using kel::Player;
using kel::Vec3;

constexpr const char* kBones = "bones:bones";
// Must match the 8 by 4 list in bones_formspec.
constexpr size_t kSlots = 32;
// In seconds; bones can therefore become shared up to about one interval late.
constexpr double kTimerInterval = 10;

std::string name_of(const Object* o) { return o ? o->get_player_name() : std::string(); }

// A number setting; a value that is not a number counts as unset.
std::optional<int64_t> whole_setting(EngineApi& api, const char* key) {
  const auto v = api.settings.get_number(key);
  // Values this large or not finite could not be converted to an integer properly. A fraction is
  // cut off: 12.7 gives 12.
  if (!v || !std::isfinite(*v) || std::abs(*v) > 1e15) return std::nullopt;
  return static_cast<int64_t>(*v);
}

// The game time in whole seconds. Steps of a tenth add up to a hair below the whole second
// they reach, which still counts as reached.
int64_t game_seconds(EngineApi& api) {
  return static_cast<int64_t>(std::floor(api.get_gametime() + 1e-6));
}

bool main_empty(EngineApi& api, NodePos pos) {
  const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos);
  // No metadata counts as empty, so such a node can be dug.
  return !meta || meta->inventory().is_empty("main");
}

void install_functions(EngineApi& api, Table& t) {
  t.is_owner = [&api](NodePos pos, const std::string& name) {
    const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos);
    const std::string owner = meta ? meta->get_string("owner") : "";
    // An empty owner means everybody's, which is how old bones become free to take. The locked
    // armour stand treats an empty owner the other way round.
    return owner.empty() || owner == name || api.check_player_privs(name, {"protection_bypass"}).ok;
  };
  // The order matters: an unknown node is refused, then air and liquids pass at once, before any
  // look at protection. Anything else must allow digging, be buildable_to and be unprotected, and
  // outside singleplayer the player needs "interact".
  t.may_replace = [&api](NodePos pos, Player& player) {
    const std::string node = api.map.get_node(pos).name;
    const kel::ItemDef* def = api.items.get_node_def(node);
    if (!def) return false;
    if (node == "air" || def->node.liquidtype != "none") return true;
    if (def->can_dig && !def->can_dig(pos, &player)) return false;
    if (!api.is_singleplayer() && !api.check_player_privs(player.name(), {"interact"}).ok)
      return false;
    return def->node.buildable_to && !api.is_protected(pos.to_vec(), player.name());
  };
  // Clears the caller's stack only once the item is in the world, so a stack that still holds
  // something afterwards was not dropped.
  t.drop = [&api](Vec3 pos, ItemStack& stack) {
    Object* obj = api.add_item(pos, stack);
    if (!obj) {
      api.log.warning("bones: could not drop " + stack.to_string() + " at " +
                      kel::pos_to_string(pos));
      return;
    }
    stack.clear();
    // From -10 / 9 to 10 / 9, about 1.1 either way, so that the stacks scatter as they fly up.
    const auto r = [&api] { return static_cast<double>(api.random.next_int(-10, 10)) / 9; };
    const double x = r(), z = r();
    obj->set_velocity({x, 5, z});
  };
}

// The owner's punch: hands the slots over in order, until the first that does not fit; when
// all went, the bones item too and the node goes.
void collect(EngineApi& api, NodePos pos, Object* puncher) {
  Player* p = puncher ? puncher->as_player() : nullptr;
  if (!p || !table(api).is_owner(pos, p->name())) return;
  const kel::NodeMetadata* seen = std::as_const(api.map).get_meta(pos);
  // on_death gives its bones an infotext; bones placed as an ordinary item have none and are not
  // collected by a punch.
  if (!seen || seen->get_string("infotext").empty()) return;
  kel::NodeMetadata* meta = api.map.get_or_create_meta(pos);  // marks the block changed
  if (!meta) return;
  kel::Inventory& inv = meta->inventory();
  kel::Inventory& pinv = p->inventory();
  const size_t n = inv.get_size("main");
  for (size_t i = 0; i < n; ++i) {
    const ItemStack s = inv.get_stack("main", i);
    if (s.empty()) continue;
    // Stacks already handed over stay with the player and the rest stay in the bones, so another
    // punch carries on from here.
    if (!pinv.room_for_item("main", s)) return;
    // The slot is emptied before the stack is given, so it never exists twice; the room was
    // checked just above.
    inv.set_stack("main", i, {});
    pinv.add_item("main", s);
  }
  ItemStack item(kBones);
  if (pinv.room_for_item("main", item))
    pinv.add_item("main", item);
  else if (!api.add_item(pos.to_vec(), item))
    return;  // no place for the bones item: the node stays
  api.map.remove_node(pos);
}

// Returns true while the bones still wait and false once they are shared or have no metadata.
bool share_timer(EngineApi& api, NodePos pos) {
  if (!std::as_const(api.map).get_meta(pos)) return false;
  kel::NodeMetadata* meta = api.map.get_or_create_meta(pos);
  if (!meta) return false;
  // With a death at 100 and a sharing time of 1200, the bones open at 1300.
  const int64_t shared_at = meta->get_int("time") + table(api).share_bones_time;
  if (game_seconds(api) < shared_at) return true;
  meta->set_string("infotext", meta->get_string("owner") + "'s old bones");
  // From here on is_owner accepts any name.
  meta->set_string("owner", "");
  return false;
}

void register_node(EngineApi& api) {
  kel::ItemDef d;
  d.description = "Bones";
  d.node.tiles = {"bones_top.png^[transform2",
                  "bones_bottom.png",
                  "bones_side.png",
                  "bones_side.png",
                  "bones_rear.png",
                  "bones_front.png"};
  d.node.paramtype2 = "facedir";
  d.groups = {{"dig_immediate", 2}};
  d.node.sounds = mods::default_::table(api).node_sound_gravel_defaults({});
  // Bones that still hold items are emptied by their owner's punch or by taking, never dug
  // with the items inside.
  d.can_dig = [&api](NodePos pos, Object*) { return main_empty(api, pos); };
  // Bones only give items back; nothing can be put in.
  d.allow_metadata_inventory_put = [](NodePos, std::string, int, ItemStack, Object*) { return 0; };
  d.allow_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack stack,
                                           Object* player) {
    return table(api).is_owner(pos, name_of(player)) ? int(stack.count) : 0;
  };
  d.allow_metadata_inventory_move = [&api](NodePos pos, std::string, int, std::string, int,
                                           int count, Object* player) {
    return table(api).is_owner(pos, name_of(player)) ? count : 0;
  };
  d.on_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack, Object*) {
    // Taking the last item removes the node, and unlike a full punch it gives no bones item.
    if (main_empty(api, pos)) api.map.remove_node(pos);
  };
  d.on_punch = [&api](NodePos pos, kel::Node, Object* puncher, std::optional<kel::PointedThing>) {
    collect(api, pos, puncher);
  };
  d.on_timer = [&api](NodePos pos, double) { return share_timer(api, pos); };
  // An explosion leaves the bones and what they hold.
  d.extra["on_blast"] = "keep";
  api.register_node(kBones, std::move(d));
}

// The death callback.
void on_death(EngineApi& api, const std::string& name) {
  Player* player = api.get_player_by_name(name);
  if (!player) return;
  std::string mode = api.settings.get("bones_mode").value_or("bones");
  // An unknown mode counts as "bones".
  if (mode != "bones" && mode != "drop" && mode != "keep") mode = "bones";
  if (mode == "keep" || api.settings.get_bool_or("creative_mode", false)) return;
  kel::Inventory& pinv = player->inventory();
  // A player who carried nothing leaves no bones.
  if (pinv.is_empty("main") && pinv.is_empty("craft")) return;

  const Vec3 at = player->get_pos();
  NodePos pos = kel::round_pos(at);
  Table& t = table(api);
  // If the place of death cannot be used, an unprotected air node within 1 of it will do; failing
  // that, the items are dropped.
  if (mode == "bones" && !t.may_replace(pos, *player)) {
    const auto air = api.map.find_node_near(pos, 1, {"air"});
    if (air && !api.is_protected(air->to_vec(), name))
      pos = *air;
    else
      mode = "drop";
  }
  const Vec3 fpos = pos.to_vec();

  if (mode == "drop") {
    for (const char* list : {"main", "craft"}) {
      for (size_t i = 0; i < pinv.get_size(list); ++i) {
        ItemStack s = pinv.get_stack(list, i);
        if (s.empty()) continue;
        t.drop(fpos, s);
        // drop has emptied s if it worked, so this either clears the slot or puts the same stack
        // back.
        pinv.set_stack(list, i, s);  // what could not be thrown out stays with the player
      }
    }
    // A bones item marks the place in this mode as well.
    ItemStack b(kBones);
    t.drop(fpos, b);
    return;
  }

  const int param2 = api.dir_to_facedir(player->get_look_dir(), false);
  // The node has to stand before its metadata can be filled, and the player's lists are not
  // touched until both exist.
  if (!api.map.set_node(pos, {kBones, 0, static_cast<uint8_t>(param2)})) {
    api.log.warning("bones: could not place bones at " + kel::pos_to_string(pos));
    return;  // the player keeps the lists
  }
  kel::NodeMetadata* meta = api.map.get_or_create_meta(pos);
  if (!meta) return;
  kel::Inventory& inv = meta->inventory();
  // The list must have its size before the stacks are set.
  inv.set_size("main", kSlots);
  inv.set_width("main", 8);
  // Every stack goes into the bones, or, when they are full, onto the ground beside them.
  const auto keep = [&](ItemStack s) {
    s = inv.add_item("main", s);
    if (!s.empty()) t.drop(fpos, s);
  };
  const auto main = pinv.get_list("main");
  // The first 32 slots keep their places. They are all set before keep runs for the first time,
  // since keep may fill any gap and a later set_stack would overwrite what it put there.
  for (size_t i = 0; i < main.size(); ++i) {
    if (i < kSlots)
      inv.set_stack("main", i, main[i]);
    else if (!main[i].empty())
      keep(main[i]);
  }
  // Comes after the main list, so the craft items only take slots left free.
  for (const ItemStack& s : pinv.get_list("craft"))
    if (!s.empty()) keep(s);
  // Emptied only now, when each stack is in the bones or has been passed to drop.
  for (const char* list : {"main", "craft"})
    for (size_t i = 0; i < pinv.get_size(list); ++i) pinv.set_stack(list, i, {});

  meta->set_string("formspec", bones_formspec(api));
  meta->set_string("owner", name);
  // With a sharing time of 0 no timer starts and the bones stay their owner's.
  if (t.share_bones_time != 0) {
    meta->set_string("infotext", name + "'s fresh bones");
    int64_t time = game_seconds(api);
    // Setting the death back in time shortens the wait in places protected against the player:
    // with 1200 and 300 the bones are shared after 900 seconds.
    if (t.share_bones_time_early != 0 && api.is_protected(fpos, name))
      time -= t.share_bones_time_early;
    meta->set_int("time", time);
    api.map.timer_set(pos, kTimerInterval);
  } else {
    meta->set_string("infotext", name + "'s bones");
  }
}

// The times are read once here, while on_death reads the mode at each death. The early time
// defaults to a quarter of the sharing time, so 1200 gives 300.
void load(EngineApi& api) {
  Table& t = api.emplace_table<Table>();
  t.share_bones_time = whole_setting(api, "share_bones_time").value_or(1200);
  t.share_bones_time_early =
      whole_setting(api, "share_bones_time_early").value_or(t.share_bones_time / 4);
  install_functions(api, t);
  register_node(api);
  api.on_dieplayer.add(api.mods.current_origin(),
                       [&api](const std::string& name) { on_death(api, name); });
}

}  // namespace

// The list named "main" of current_name is the bones' own; the player's main list is drawn in two
// parts, the first 8 slots and then the 24 from index 8.
std::string bones_formspec(EngineApi& api) {
  const auto& d = mods::default_::table(api);
  return "size[8,9]" + d.gui_bg + d.gui_bg_img + d.gui_slots +
         "list[current_name;main;0,0.3;8,4;]list[current_player;main;0,4.85;8,1;]"
         "list[current_player;main;0,6.08;8,3;8]listring[current_name;main]"
         "listring[current_player;main]" +
         d.get_hotbar_bg(0, 4.85);
}

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "bones";
  // Registering the node already asks the table of "default" for the gravel sounds.
  def.depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::bones
