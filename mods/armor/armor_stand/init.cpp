/*
 * Registers an open and a locked stand node, their recipes and the entity that shows the pieces.
 * The node's metadata lists hold the pieces, and the display is only a picture drawn from them, so
 * it can be thrown away and made again. Putting, taking and destroying all end in update_entity,
 * which finds, makes, redraws or removes the display. The display calls the same function when it
 * is activated and when it finds that it has been moved.
 */
#include "mods/armor/armor_stand/init.hpp"

#include <numbers>
#include <utility>

#include "mods/default/table.hpp"

namespace mods::armor_stand {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::NodePos;
using kel::Object;

// Used for registering, for spawning and for telling a display from other objects nearby.
constexpr const char* kEntity = "armor_stand:armor_entity";
// "armor_" plus an element is both the name of a metadata list and the item group a piece needs to
// go into it. The order is also the order in which the textures are laid over each other.
const char* const kElements[] = {"head", "torso", "legs", "feet"};

// The display keeps no record of the pieces, only the node it belongs to.
class Display : public kel::ScriptedEntity {
 public:
  explicit Display(EngineApi& api) : api_(api) {}
  // Remembers the node it wakes in and draws itself from that node's metadata, so no saved data is
  // needed.
  void on_activate(const std::string&, double) override {
    const kel::Vec3 p = object().get_pos();
    stand_ = kel::round_pos(p);
    update_entity(api_, *stand_);
  }
  void on_step(double dtime) override {
    // There is no home node to compare with before activation.
    if (!stand_) return;
    timer_ += dtime;
    // Looks at its place only after more than a second has built up, not at each step.
    if (timer_ <= 1) return;
    timer_ = 0;
    if (kel::round_pos(object().get_pos()) == *stand_) return;
    // The display has left its node: the old place is brought up to date first, which gives a
    // stand there a new display, and then this one goes.
    update_entity(api_, *stand_);
    object().remove();
  }

 private:
  EngineApi& api_;
  std::optional<NodePos> stand_;
  double timer_ = 0;
};

std::string name_of(const Object* o) { return o ? o->get_player_name() : std::string(); }

// protection_bypass passes; otherwise the player must be the owner. No player never passes,
// so a stand whose owner was never set is nobody's to open.
bool has_locked_armor_stand_privilege(EngineApi& api, const kel::NodeMetadata* meta,
                                      const Object* player) {
  if (!player || !player->is_player()) return false;
  const std::string name = name_of(player);
  // Comes before the metadata is looked at, so the privilege passes even where there is none.
  if (api.check_player_privs(name, {"protection_bypass"}).ok) return true;
  return meta && name == meta->get_string("owner");
}

// The list names must match the ones made in on_construct. Each image has the coordinates of its
// slot, so it marks which element belongs there.
std::string stand_form(EngineApi& api) {
  const auto& d = mods::default_::table(api);
  return "size[8,7]" + d.gui_bg + d.gui_bg_img + d.gui_slots + d.get_hotbar_bg(0, 3) +
         "list[current_name;armor_head;3,0.5;1,1;]list[current_name;armor_torso;4,0.5;1,1;]"
         "list[current_name;armor_legs;3,1.5;1,1;]list[current_name;armor_feet;4,1.5;1,1;]"
         "image[3,0.5;1,1;armor_stand_head.png]image[4,0.5;1,1;armor_stand_torso.png]"
         "image[3,1.5;1,1;armor_stand_legs.png]image[4,1.5;1,1;armor_stand_feet.png]"
         "list[current_player;main;0,3;8,1;]list[current_player;main;0,4.25;8,3;8]";
}

bool stand_empty(EngineApi& api, NodePos pos) {
  // as_const picks the read-only lookup. A node without metadata counts as empty and can be dug.
  const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos);
  if (!meta) return true;
  for (const char* e : kElements)
    if (!meta->inventory().is_empty(std::string("armor_") + e)) return false;
  return true;
}

// Both kinds of stand share this definition; "locked" is copied into the callbacks that need it.
void register_stand(EngineApi& api, const std::string& name, const std::string& description,
                    bool locked) {
  kel::ItemDef d;
  d.description = description;
  d.node.drawtype = "mesh";
  d.extra["mesh"] = "armor_stand.obj";
  d.node.tiles = {"default_wood.png", "default_steel_block.png"};
  d.node.paramtype = "light";
  d.node.paramtype2 = "facedir";
  d.node.walkable = false;
  // Reaches from -0.5 to 1.4, 1.9 nodes high, so that the display above the node can be pointed at
  // too.
  d.extra["selection_box"] = {{"type", "fixed"}, {"fixed", {-0.5, -0.5, -0.5, 0.5, 1.4, 0.5}}};
  d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}};
  d.node.sounds = mods::default_::table(api).node_sound_wood_defaults({});
  d.on_construct = [&api, locked](NodePos pos) {
    kel::NodeMetadata* meta = api.map.get_or_create_meta(pos);
    if (!meta) return;
    meta->set_string("formspec", stand_form(api));
    meta->set_string("infotext", "Armor Stand");
    // The owner is not known yet here. A stand that never gets one opens only for
    // protection_bypass.
    if (locked) meta->set_string("owner", "");
    // One slot for each element; update_entity reads just index 0.
    for (const char* e : kElements) meta->inventory().set_size(std::string("armor_") + e, 1);
  };
  d.can_dig = [&api](NodePos pos, Object*) { return stand_empty(api, pos); };
  d.after_place_node = [&api, locked](NodePos pos, Object* placer, ItemStack&, kel::PointedThing) {
    // The new entity draws itself through its activate hook, so no update call is needed here.
    api.add_entity(pos.to_vec(), kEntity);
    if (locked) {
      kel::NodeMetadata* meta = api.map.get_or_create_meta(pos);
      if (!meta) return false;
      const std::string owner = name_of(placer);
      meta->set_string("owner", owner);
      meta->set_string("infotext", "Armor Stand (owned by " + owner + ")");
    }
    return false;
  };
  d.allow_metadata_inventory_put = [&api, locked](NodePos pos, std::string listname, int,
                                                  ItemStack stack, Object* player) {
    if (locked &&
        !has_locked_armor_stand_privilege(api, std::as_const(api.map).get_meta(pos), player))
      return 0;
    // The list name doubles as the group name: "armor_head" takes only items with the group
    // "armor_head". An unknown item gives 0, and a fitting one gives 1 however large the stack is.
    const kel::ItemDef* def = api.items.get(stack.name);
    return def && def->groups.count(listname) ? 1 : 0;
  };
  // The open stand leaves this callback unset and so puts no limit of its own on taking.
  if (locked)
    d.allow_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack stack,
                                             Object* player) {
      return has_locked_armor_stand_privilege(api, std::as_const(api.map).get_meta(pos), player)
                 ? int(stack.count)
                 : 0;
    };
  // Moving between slots would get past the group check made on putting, so a helmet could land in
  // the boots slot; it is refused altogether.
  d.allow_metadata_inventory_move = [](NodePos, std::string, int, std::string, int, int, Object*) {
    return 0;
  };
  d.on_metadata_inventory_put = [&api](NodePos pos, std::string, int, ItemStack, Object*) {
    update_entity(api, pos);
  };
  d.on_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack, Object*) {
    update_entity(api, pos);
  };
  // The node is already gone by now, so update_entity finds another name at pos and removes the
  // display.
  d.after_destruct = [&api](NodePos pos, kel::Node) { update_entity(api, pos); };
  api.register_node(name, std::move(d));
}

void register_recipes(EngineApi& api) {
  const auto shaped = [&api](const std::string& out, std::vector<std::vector<std::string>> rows) {
    kel::CraftRecipe r;
    r.output = out;
    r.recipe = std::move(rows);
    api.register_craft(std::move(r));
  };
  shaped("armor_stand:armor_stand",
         {{"", "default:fence_wood", ""},
          {"", "default:fence_wood", ""},
          {"default:steel_ingot", "default:steel_ingot", "default:steel_ingot"}});
  // The locked stand is made from an open one and a single ingot.
  shaped("armor_stand:locked_armor_stand", {{"armor_stand:armor_stand", "default:steel_ingot"}});
}

void load(EngineApi& api) {
  register_stand(api, "armor_stand:armor_stand", "Armor stand", false);
  register_stand(api, "armor_stand:locked_armor_stand", "Locked Armor stand", true);
  kel::ObjectProperties props;
  props.physical = true;
  props.visual = "mesh";
  props.mesh = "armor_entity.obj";
  props.visual_size.x = 1;
  props.visual_size.y = 1;
  props.collisionbox = {-0.1, -0.4, -0.1, 0.1, 1.3, 0.1};
  // Stays invisible until update_entity gives it the textures of the pieces.
  props.textures = {"armor_trans.png"};
  api.register_entity(kEntity, props, [&api] { return std::make_unique<Display>(api); });
  register_recipes(api);
}

}  // namespace

Object* get_stand_object(EngineApi& api, kel::Vec3 pos) {
  Object* kept = nullptr;
  for (Object* o : api.objects.get_objects_inside_radius(pos, 0.5)) {
    // Other kinds of object in range are left alone.
    if (o->entity_name() != kEntity) continue;
    if (!kept)
      kept = o;
    else
      o->remove();
  }
  return kept;
}

// Safe to repeat: it reads everything from the node and its metadata, so a second call gives the
// same picture.
void update_entity(EngineApi& api, NodePos pos) {
  const kel::Node node = api.map.get_node(pos);
  Object* display = get_stand_object(api, pos.to_vec());
  // Tests for the mod's prefix, which both kinds of stand share.
  if (display && node.name.find("armor_stand:") == std::string::npos) {
    display->remove();
    return;
  }
  // A display spawned here finds itself through its own activate hook and, where no stand
  // stands, removes itself there.
  if (!display) display = api.add_entity(pos.to_vec(), kEntity);
  // Where no stand stands, the spawned display may have removed itself during add_entity, so it
  // must not be touched after that.
  if (!display || display->is_removed()) return;
  std::vector<std::string> textures;
  if (const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos)) {
    for (const char* e : kElements) {
      const ItemStack s = meta->inventory().get_stack(std::string("armor_") + e, 0);
      if (s.count != 1) continue;
      const kel::ItemDef* def = api.items.get(s.name);
      // A piece whose definition or group is no longer there is left out of the picture but stays
      // in its list.
      if (!def || !def->groups.count(std::string("armor_") + e)) continue;
      std::string base = s.name;
      // The same naming as for worn armour: "metal_armor:helmet_tin" without a "texture" gives
      // "metal_armor_helmet_tin.png".
      if (const auto t = def->extra.find("texture"); t != def->extra.end() && t->second.is_string())
        base = t->second.get<std::string>();
      else
        for (char& c : base)
          if (c == ':') c = '_';
      textures.push_back(base + ".png");
    }
  }
  // A bare stand keeps the transparent texture; otherwise the pieces are joined with "^", each
  // over the ones before it.
  std::string texture = "armor_trans.png";
  if (!textures.empty()) {
    texture = textures[0];
    for (size_t i = 1; i < textures.size(); ++i) texture += "^" + textures[i];
  }
  constexpr double pi = std::numbers::pi;
  // Indexed by the facing in the lowest two bits of param2: 1 turns the display by 3π/2 and 3 by
  // π/2. The remainder keeps larger values within the four entries.
  const double yaws[] = {0, 3 * pi / 2, pi, pi / 2};
  display->set_yaw(yaws[node.param2 % 4]);
  display->properties().textures = {texture};
}

void on_blast(EngineApi& api, NodePos pos) {
  if (Object* display = get_stand_object(api, pos.to_vec())) display->remove();
  // By then the blast has settled: a stand that is still there gets a new display, and elsewhere
  // the spawned one removes itself. The position is copied because the call outlives this
  // function.
  api.after(1, [&api, pos] { update_entity(api, pos); });
}

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "armor_stand";
  // "default" must be loaded first, because registering the nodes already asks its table for the
  // wood sounds.
  def.depends = {"default", "armor"};
  def.load = load;
  return def;
}

}  // namespace mods::armor_stand
