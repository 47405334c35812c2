#include "platform/api/crafting.hpp"

#include <utility>

namespace kel {

namespace {

CraftGrid grid_of(const Player& player) {
  const Inventory& inv = player.inventory();
  const int width = inv.get_width("craft");
  return {CraftMethod::normal, width > 0 ? width : 3, inv.get_list("craft")};
}

// The stack as the callbacks of the list leave it, each seeing what the one before gave.
ItemStack run_craft_callbacks(EngineApi& api, const CallbackList<EngineApi::CraftCallback>& list,
                              ItemStack stack, const std::string& name,
                              const std::vector<ItemStack>& old_grid) {
  for (const auto& cb : list.snapshot())
    api.run_callback(cb.mod, [&] {
      if (auto s = cb.fn(stack, name, old_grid)) stack = std::move(*s);
    });
  return stack;
}

// Whether all the stacks fit into the list together.
bool room_for_all(const EngineApi& api, const Inventory& inv, const std::string& list,
                  const std::vector<ItemStack>& stacks) {
  Inventory trial(&api.items);
  trial.set_list(list, inv.get_list(list));
  for (const auto& s : stacks)
    if (!trial.add_item(list, s).empty()) return false;
  return true;
}

// Into "main"; what does not fit lies at the player's feet.
void give(EngineApi& api, Player& player, ItemStack stack) {
  ItemStack rest = player.inventory().add_item("main", std::move(stack));
  if (!rest.empty() && !api.add_item(player.get_pos(), rest))
    api.log.warning("Lost item " + rest.to_string() + " of " + player.name());
}

}  // namespace

CraftActionResult client_craft(EngineApi& api, const std::string& name, uint32_t times) {
  CraftActionResult out;
  for (uint32_t i = 0; i < times; ++i) {
    Player* player = nullptr;
    const ActionResult actor = check_actor(api, name, player);
    const auto stop = [&](std::string why) {
      if (out.crafted.empty()) {
        out.ok = false;
        out.refusal = std::move(why);
      }
    };
    if (!actor.ok) {
      stop(actor.refusal);
      break;
    }
    const CraftGrid grid = grid_of(*player);
    const CraftResult result = api.get_craft_result(grid);
    if (result.item.empty()) {
      stop("nothing to craft: the craft grid matches no recipe");
      break;
    }
    std::vector<ItemStack> gains = result.replacements;
    gains.push_back(result.item);
    if (!room_for_all(api, player->inventory(), "main", gains)) {
      stop("no room in main for " + result.item.to_string());
      break;
    }
    gains.pop_back();
    // The grid is taken before the callbacks run, so a callback sees the craft as made.
    player->inventory().set_list("craft", result.decremented_input);
    api.stats.add("craft", name);
    const Vec3 where = player->get_pos();
    ItemStack made = run_craft_callbacks(api, api.on_craft, result.item, name, grid.items);
    api.objects.flush_removed();
    gains.push_back(made);
    // A callback may have disconnected the player: what they made then lies where they stood.
    player = api.get_player_by_name(name);
    for (auto& stack : gains) {
      if (stack.empty()) continue;
      if (player)
        give(api, *player, std::move(stack));
      else if (!api.add_item(where, stack))
        api.log.warning("Lost item " + stack.to_string() + " of " + name);
    }
    out.crafted.push_back(std::move(made));
    if (!player) break;
  }
  update_craft_preview(api, name);
  return out;
}

void update_craft_preview(EngineApi& api, const std::string& name) {
  Player* player = api.get_player_by_name(name);
  if (!player) return;
  const CraftGrid grid = grid_of(*player);
  ItemStack preview = api.get_craft_result(grid).item;
  if (!preview.empty())
    preview = run_craft_callbacks(api, api.craft_predict, preview, name, grid.items);
  if ((player = api.get_player_by_name(name)))
    player->inventory().set_stack("craftpreview", 0, preview);
}

}  // namespace kel
