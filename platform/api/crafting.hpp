#pragma once
// A player's crafting: the "craft" grid (3 wide) and its "craftpreview".
//
// A craft takes one item from every used cell of the grid, gives the output to "main" and
// the replacements into the cells their inputs emptied (to "main" where a cell still holds
// items), counts the statistic "craft" and runs the on_craft callbacks, which may change the
// output. A craft whose output and replacements do not all fit into "main" is not made.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/api/client_actions.hpp"

namespace kel {

struct CraftActionResult {
  bool ok = true;
  std::string refusal;  // why nothing was crafted, when not ok
  // What each craft gave, in order (the on_craft callbacks' stacks).
  std::vector<ItemStack> crafted;
};

// Crafts up to `times` times from the player's grid; ends early when the grid no longer
// matches a recipe or the output no longer fits. Refused (changing nothing) like any action,
// and when the first craft cannot be made.
CraftActionResult client_craft(EngineApi& api, const std::string& name, uint32_t times = 1);

// Writes into the player's "craftpreview" what the grid would make now, as the craft_predict
// callbacks change it (empty when nothing matches). Whatever changes the "craft" list calls it.
void update_craft_preview(EngineApi& api, const std::string& name);

}  // namespace kel
