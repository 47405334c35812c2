#include "mods/testnodes/init.hpp"

#include "platform/api/engine_api.hpp"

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
  stone.node.drop = std::string("testnodes:cobble");
  api.register_node("testnodes:stone", stone);

  ItemDef cobble = node_with({{"cracky", 3}});
  cobble.description = "Test Cobble";
  api.register_node("testnodes:cobble", cobble);

  ItemDef sand = node_with({{"crumbly", 3}, {"falling_node", 1}});
  sand.description = "Test Sand";
  api.register_node("testnodes:sand", sand);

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
  snow.node.buildable_to = true;
  snow.node.walkable = false;
  api.register_node("testnodes:snow", snow);

  ItemDef button = node_with({{"oddly_breakable_by_hand", 3}});
  button.description = "Test Button";
  // A right-click switches it on and off (param2 1 and 0) and tells the clicker.
  button.on_rightclick = [&api](kel::NodePos pos, kel::Node node, kel::Object* clicker,
                                kel::ItemStack&,
                                kel::PointedThing) -> std::optional<kel::ItemStack> {
    node.param2 = node.param2 == 0 ? 1 : 0;
    api.map.swap_node(pos, node);
    if (clicker && clicker->is_player())
      api.chat_send_player(clicker->get_player_name(),
                           node.param2 ? "Test button on" : "Test button off");
    return std::nullopt;
  };
  api.register_node("testnodes:button", button);
}

void register_items(kel::EngineApi& api) {
  ItemDef apple;
  apple.description = "Test Apple";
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
  };
  def.load_by_default = false;
  return def;
}

}  // namespace mods::testnodes
