// The protector nodes with their hooks and recipes, the overlap check, and the display that
// shows a protector's cube for a few seconds.
#include "mods/default/table.hpp"
#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::protector {

namespace {

using nlohmann::json;

// A missing object becomes "", which the rule treats as belonging to no account: it holds no
// bypass privilege and gets no messages.
std::string name_of(const kel::Object* o) { return o ? o->get_player_name() : std::string(); }

// Two opposite corners, measured in nodes from the node's centre, so a full node runs from -0.5 to
// 0.5.
json box(double x1, double y1, double z1, double x2, double y2, double z2) {
  return json::array({x1, y1, z1, x2, y2, z2});
}

// The hooks both protector kinds share.
void add_hooks(kel::EngineApi& api, kel::ItemDef& def) {
  Table& t = table(api);
  // The function is taken from the table here, not looked up at each placement, so
  // load_overlap_check has to run before load_nodes.
  def.on_place = t.check_overlap;
  def.after_place_node = [&api](kel::NodePos pos, kel::Object* placer, kel::ItemStack&,
                                kel::PointedThing) {
    const Table& tt = table(api);
    kel::MetaRef meta = api.map.meta(pos);
    const std::string owner = name_of(placer);
    // The owner is known only once the node stands, so it is written here. remove_listed_protector
    // reads this same key, and the member functions work on "members", which starts empty.
    meta.set_string("owner", owner);
    meta.set_string("infotext", tt.S("Protection (owned by @1)", {owner}));
    meta.set_string("members", "");
    return false;
  };
  def.on_use = [&api](kel::ItemStack&, kel::Object* user,
                      kel::PointedThing pt) -> std::optional<kel::ItemStack> {
    if (pt.type != kel::PointedThing::Type::node) return std::nullopt;
    const Table& tt = table(api);
    // The answer is dropped, as the call is made for its messages: at kReport the rule describes
    // the first protector found within the radius of the pointed node, or says the area is free.
    tt.can_dig(tt.radius, pt.under.to_vec(), name_of(user), false, kReport);
    return std::nullopt;
  };
  def.on_rightclick = [&api](kel::NodePos pos, kel::Node, kel::Object* clicker, kel::ItemStack&,
                             kel::PointedThing) -> std::optional<kel::ItemStack> {
    const Table& tt = table(api);
    const std::string name = name_of(clicker);
    // Radius 1 searches the 3x3x3 nodes around pos, which takes in this protector and those
    // touching it. With onlyowner set, a member is refused as a stranger would be; the bypass
    // privileges still open the form.
    if (tt.can_dig(1, pos.to_vec(), name, true, kRefusal))
      api.show_formspec(name, kFormPrefix + kel::pos_to_string(pos),
                        tt.generate_formspec(api.map.meta(pos)));
    return std::nullopt;
  };
  def.on_punch = [&api](kel::NodePos pos, kel::Node, kel::Object* puncher,
                        std::optional<kel::PointedThing>) {
    // This asks the full query and not just the rule, so a refused puncher gets the message and
    // the punishments that are switched on. Members pass, because the query calls the rule with
    // onlyowner false.
    if (api.is_protected(pos.to_vec(), name_of(puncher))) return;
    api.add_entity(pos.to_vec(), "protector:display");
  };
  def.can_dig = [&api](kel::NodePos pos, kel::Object* digger) {
    // The same owner-only question as for the form: a member may build inside the cube but not dig
    // the protector.
    return table(api).can_dig(1, pos.to_vec(), name_of(digger), true, kRefusal);
  };
  // Explosions leave protectors standing and take nothing from them.
  def.extra["on_blast"] = "keep";
}

// Needs the translator already set, since S calls it, and the default mod's table for the sounds,
// which is why the mod depends on "default".
kel::ItemDef protector_base(kel::EngineApi& api, const std::string& description) {
  kel::ItemDef def;
  def.description = table(api).S(description);
  def.node.drawtype = "nodebox";
  def.node.paramtype = "light";
  def.node.light_source = 4;
  def.groups = {{"dig_immediate", 2}, {"unbreakable", 1}};
  def.node.sounds = default_::table(api).node_sound_stone_defaults({});
  add_hooks(api, def);
  return def;
}

// Eight stones round one centre item; the centre alone tells the recipes of the two protectors
// apart.
void register_recipe(kel::EngineApi& api, const std::string& output, const std::string& centre) {
  kel::CraftRecipe recipe;
  recipe.output = output;
  const std::string s = "default:stone";
  recipe.recipe = std::vector<std::vector<std::string>>{{s, s, s}, {s, centre, s}, {s, s, s}};
  api.register_craft(std::move(recipe));
}

// Counts the step times and removes its own object once their sum passes 5. With steps of 2 the
// sum runs 2, 4, 6, so the third step removes it.
class DisplayEntity : public kel::ScriptedEntity {
 public:
  double timer = 0;
  void on_step(double dtime) override {
    timer += dtime;
    if (timer > 5) object().remove();
  }
};

}  // namespace

void load_overlap_check(kel::EngineApi& api, Table& t) {
  t.check_overlap = [&api](kel::ItemStack& itemstack, kel::Object* placer,
                           kel::PointedThing pt) -> std::optional<kel::ItemStack> {
    if (pt.type != kel::PointedThing::Type::node) return itemstack;
    const Table& tt = table(api);
    // The cell placing will write: the pointed node itself when it can be built into.
    kel::NodePos target = pt.above;
    // When no node comes back, or its name has no definition, the target stays the node above.
    const auto under = api.map.get_node_or_nil(pt.under);
    if (under) {
      const kel::ItemDef* udef = api.items.get(under->name);
      if (udef && udef->node.buildable_to) target = pt.under;
    }
    const std::string name = name_of(placer);
    // Two cubes of the same radius share nodes when their centres are at most twice the radius
    // apart on every axis. With radius 5, a protector at x 0 covers -5 to 5; one at 10 covers 5 to
    // 15 and shares x 5, while one at 11 starts at 6 and is clear. Only the owner's own cubes may
    // overlap: members are refused, and so are holders of the bypass privileges.
    if (!tt.can_dig(tt.radius * 2, target.to_vec(), name, true, kRefusalNoBypass)) {
      // The rule has already named the owner to the player; this line adds why the placement
      // failed.
      if (!name.empty())
        api.chat_send_player(name, tt.S("Overlaps into above players protected area"));
      return itemstack;
    }
    return api.item_place(itemstack, placer, std::move(pt), std::nullopt).stack;
  };
}

void load_nodes(kel::EngineApi& api) {
  // A further protector kind has to be added to protector_nodes() and also to the removal action,
  // which spells the node names out again.
  api.map.set_protector_nodes(protector_nodes());

  kel::ItemDef block = protector_base(api, "Protection Block");
  block.node.is_ground_content = false;
  const std::string stones = "moreblocks_circle_stone_bricks.png";
  const std::string side = stones + "^protector_logo.png";
  block.node.tiles = {stones, stones, side, side, side, side};
  block.extra["node_box"] = {{"type", "fixed"}, {"fixed", box(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5)}};
  api.register_node("protector:protect", std::move(block));
  register_recipe(api, "protector:protect", "default:steel_ingot");

  kel::ItemDef logo = protector_base(api, "Protection Logo");
  logo.node.tiles = {"protector_logo.png"};
  logo.inventory_image = "protector_logo.png";
  logo.wield_image = "protector_logo.png";
  logo.node.paramtype2 = "wallmounted";
  logo.node.sunlight_propagates = true;
  logo.node.walkable = true;
  logo.extra["legacy_wallmounted"] = true;
  // A slab one sixteenth of a node thick (0.5 - 0.4375 = 0.0625), three quarters wide and one node
  // long, lying against whichever face it is mounted on.
  logo.extra["node_box"] = {{"type", "wallmounted"},
                            {"wall_top", box(-0.375, 0.4375, -0.5, 0.375, 0.5, 0.5)},
                            {"wall_bottom", box(-0.375, -0.5, -0.5, 0.375, -0.4375, 0.5)},
                            {"wall_side", box(-0.5, -0.5, -0.375, -0.4375, 0.5, 0.375)}};
  logo.extra["selection_box"] = {{"type", "wallmounted"}};
  api.register_node("protector:protect2", std::move(logo));
  register_recipe(api, "protector:protect2", "default:copper_ingot");
}

void load_display(kel::EngineApi& api) {
  kel::ObjectProperties props;
  props.physical = false;
  props.collisionbox = {0, 0, 0, 0, 0, 0};
  props.visual = "wielditem";
  props.visual_size = {1 / 1.5, 1 / 1.5};
  // For this visual the texture is an item name: the display node registered at the end of this
  // function.
  props.textures = {"protector:display_node"};
  api.register_entity("protector:display", std::move(props),
                      [] { return std::make_unique<DisplayEntity>(); });

  // The picture of the cube: six thin walls on its faces and a box round the protector.
  const double x = table(api).radius;
  // The walls are 0.1 thick and centred on the outer faces of the cube's last nodes. With radius 5
  // the last node spans 4.5 to 5.5, and the wall runs from b = 5.45 to a = 5.55. The radius is
  // read here once, so load_settings must have run before.
  const double a = x + 0.55, b = x + 0.45;
  kel::ItemDef def;
  def.node.tiles = {"protector_display.png"};
  def.extra["use_texture_alpha"] = true;
  def.node.walkable = false;
  def.node.paramtype = "light";
  def.node.drawtype = "nodebox";
  def.extra["selection_box"] = {{"type", "regular"}};
  def.groups = {{"dig_immediate", 3}, {"not_in_creative_inventory", 1}};
  def.node.drop = std::string();
  def.extra["node_box"] = {{"type", "fixed"},
                           {"fixed", json::array({box(-a, -a, -a, -b, a, a),  // west
                                                  box(b, -a, -a, a, a, a),    // east
                                                  box(-a, -a, -a, a, -b, a),  // bottom
                                                  box(-a, b, -a, a, a, a),    // top
                                                  box(-a, -a, -a, a, a, -b),  // south
                                                  box(-a, -a, b, a, a, a),    // north
                                                  box(-0.55, -0.55, -0.55, 0.55, 0.55, 0.55)})}};
  api.register_node("protector:display_node", std::move(def));
}

}  // namespace mods::protector
