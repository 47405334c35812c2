/*
 * Registers a small set of nodes, items and a tool that exercise engine features such as falling
 * and attached nodes, light, click hooks, metadata forms and inventories. Definitions are built
 * and handed over at load, while their hooks run later through the captured api reference, which
 * must outlive them. A join hook also gives players an inventory of their own. The mod is not
 * among those loaded by default.
 */
#include "mods/testnodes/init.hpp"

#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"

namespace mods::testnodes {

namespace {

using kel::ItemDef;

ItemDef node_with(kel::Groups groups) {
  ItemDef def;
  def.groups = std::move(groups);
  return def;
}

void register_nodes(kel::EngineApi& api) {
  ItemDef stone = node_with({{"cracky", 3}});
  stone.description = "Test Stone";
  // The drop is given by name, as cobble is registered only after stone.
  stone.node.drop = std::string("testnodes:cobble");
  api.register_node("testnodes:stone", stone);

  ItemDef cobble = node_with({{"cracky", 3}});
  cobble.description = "Test Cobble";
  api.register_node("testnodes:cobble", cobble);

  ItemDef sand = node_with({{"crumbly", 3}, {"falling_node", 1}});
  sand.description = "Test Sand";
  api.register_node("testnodes:sand", sand);

  // The attached_node group works with the wallmounted param2, which tells the side the torch
  // hangs on.
  ItemDef torch = node_with({{"dig_immediate", 3}, {"attached_node", 1}});
  torch.description = "Test Torch";
  torch.node.drawtype = "torchlike";
  torch.node.paramtype = "light";
  torch.node.paramtype2 = "wallmounted";
  torch.node.walkable = false;
  torch.node.sunlight_propagates = true;
  torch.node.light_source = 13;
  api.register_node("testnodes:torch", torch);

  ItemDef chest = node_with({{"oddly_breakable_by_hand", 2}});
  chest.description = "Test Facedir Block";
  chest.node.paramtype2 = "facedir";
  api.register_node("testnodes:facedir", chest);

  ItemDef snow = node_with({{"crumbly", 3}});
  snow.description = "Test Snow Layer";
  snow.node.drawtype = "nodebox";
  snow.node.paramtype = "light";
  snow.node.paramtype2 = "leveled";
  snow.node.leveled = 1;
  // A node placed against the snow takes the snow's own cell, the case in which the protector's
  // overlap check moves its target to the pointed node.
  snow.node.buildable_to = true;
  snow.node.walkable = false;
  api.register_node("testnodes:snow", snow);

  ItemDef button = node_with({{"oddly_breakable_by_hand", 3}});
  button.description = "Test Button";
  // A right-click switches it on and off (param2 1 and 0) and tells the clicker.
  button.on_rightclick = [&api](kel::NodePos pos, kel::Node node, kel::Object* clicker,
                                kel::ItemStack&,
                                kel::PointedThing) -> std::optional<kel::ItemStack> {
    // Any value other than 0 counts as on and goes to 0. The node is a copy, so the map changes
    // only through the swap below.
    node.param2 = node.param2 == 0 ? 1 : 0;
    api.map.swap_node(pos, node);
    if (clicker && clicker->is_player())
      api.chat_send_player(clicker->get_player_name(),
                           node.param2 ? "Test button on" : "Test button off");
    return std::nullopt;
  };
  api.register_node("testnodes:button", button);

  // A box with a form in its metadata: four slots that take only nodes, and a text field.
  ItemDef box = node_with({{"oddly_breakable_by_hand", 2}});
  box.description = "Test Form Box";
  // The form lives in the node's metadata, and ${text} in it shows the value that
  // on_receive_fields stores under "text". The inventory size has to match the four slots the form
  // lists.
  box.on_construct = [&api](kel::NodePos pos) {
    kel::MetaRef meta = api.map.meta(pos);
    meta.set_string("formspec",
                    "size[8,5]list[context;main;0,0;4,1;]field[0.3,1.5;4,1;text;Text;${text}]"
                    "list[current_player;main;0,3;8,1;]");
    meta.inventory().set_size("main", 4);
  };
  box.on_receive_fields = [&api](kel::NodePos pos, std::string, kel::FormFields fields,
                                 kel::Object* sender) {
    const auto text = fields.find("text");
    // A submission without the field leaves the stored text alone.
    if (text == fields.end()) return;
    kel::MetaRef meta = api.map.meta(pos);
    meta.set_string("text", text->second);
    meta.set_string("infotext", "\"" + text->second + "\"");
    if (sender) api.chat_send_player(sender->get_player_name(), "Box text: " + text->second);
  };
  box.allow_metadata_inventory_put = [&api](kel::NodePos, std::string, int, kel::ItemStack stack,
                                            kel::Object*) {
    const ItemDef* def = api.items.get(stack.name);
    // The result is how many items may go in: a stack of 20 nodes gives 20, while a tool or an
    // unknown name gives 0.
    return def && def->is_node() ? int(stack.count) : 0;
  };
  // Builds one logging hook for each verb. The hook keeps only the pointer to the verb, so it has
  // to be a string literal or live as long as the node definition.
  const auto report = [&api](const char* verb) {
    return [&api, verb](kel::NodePos pos, std::string list, int index, kel::ItemStack stack,
                        kel::Object* player) {
      // Slots are logged counting from 1, so index 0 appears as 1.
      api.log.action((player ? player->get_player_name() : std::string("?")) + " " + verb + " " +
                     stack.to_string() + " at " + kel::pos_to_string(pos) + " " + list + " " +
                     std::to_string(index + 1));
    };
  };
  box.on_metadata_inventory_put = report("puts");
  box.on_metadata_inventory_take = report("takes");
  api.register_node("testnodes:box", box);
}

// Each player gets a bag of two slots that no other player can reach.
void register_bags(kel::EngineApi& api) {
  api.on_joinplayer.add(api.mods.current_origin(), [&api](const std::string& name) {
    // The player's name is part of the inventory's name, which keeps the bags of different players
    // apart.
    api.create_detached_inventory(name + "_testbag", {}, name).set_size("main", 2);
  });
}

void register_items(kel::EngineApi& api) {
  ItemDef apple;
  apple.description = "Test Apple";
  // Eating restores 2 health and leaves the core in place of the apple.
  apple.on_use = api.item_eat(2, "testnodes:apple_core");
  api.register_craftitem("testnodes:apple", apple);

  ItemDef core;
  core.description = "Test Apple Core";
  api.register_craftitem("testnodes:apple_core", core);

  ItemDef pick;
  pick.description = "Test Pickaxe";
  kel::ToolCapabilities caps;
  caps.full_punch_interval = 1.0;
  caps.max_drop_level = 1;
  // Digging times by cracky rating: the test stone and cobble have rating 3 and take 0.5 seconds,
  // where rating 1 would take 2.
  caps.groupcaps["cracky"] = {{{1, 2.0}, {2, 1.0}, {3, 0.5}}, 10, 1};
  caps.damage_groups["fleshy"] = 2;
  pick.tool_capabilities = caps;
  api.register_tool("testnodes:pick", pick);
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "testnodes";
  def.load = [](kel::EngineApi& api) {
    register_nodes(api);
    register_items(api);
    register_bags(api);
  };
  def.load_by_default = false;
  return def;
}

}  // namespace mods::testnodes
