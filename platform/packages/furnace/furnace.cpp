/*
 * Registers a furnace as two nodes, unlit and lit, that share one set of hooks. The inventory
 * hooks decide what may go in or out and start the node timer after a change. The timer hook does
 * the work: furnace_timer replays the elapsed seconds against fuel and cooking clocks, moves items
 * between "src", "fuel" and "dst", then rewrites the form, the infotext and the node's name. The
 * clocks live in the node's metadata, so each run picks up where the last one stopped.
 */
#include "platform/packages/furnace/furnace.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/text.hpp"

namespace kel::packages::furnace {

namespace {

constexpr const char* kInactive = "default:furnace";
constexpr const char* kActive = "default:furnace_active";
// Float sums of many short steps land a hair off whole times.
constexpr double kEps = 1e-9;
// More rounds than any elapsed time needs; a recipe that gives its own input back cannot
// keep a timer run busy for ever.
constexpr int kMaxRounds = 10000;

// Lays the lowest percent of fg over bg; at 0 or below the background stands alone, without an
// overlay.
std::string percent_image(const std::string& bg, const std::string& fg, int percent) {
  if (percent <= 0) return bg;
  return bg + "^[lowpart:" + std::to_string(percent) + ":" + fg;
}

std::string player_name(Object* player) { return player ? player->get_player_name() : ""; }

double fuel_time_of(const EngineApi& api, const ItemStack& stack) {
  return api.get_craft_result({CraftMethod::fuel, 1, {stack}}).time;
}

// Has a side effect: each refused attempt is also recorded as a violation. A null player is
// checked under the empty name.
bool protected_for(EngineApi& api, NodePos pos, Object* player) {
  const std::string name = player_name(player);
  if (!api.is_protected(pos.to_vec(), name)) return false;
  api.record_protection_violation(pos.to_vec(), name);
  return true;
}

// Returns how many items may enter the list, for puts and moves alike. Fuel must have a burn time,
// and "dst" takes nothing from players.
int allow_put(EngineApi& api, NodePos pos, const std::string& list, const ItemStack& stack,
              Object* player) {
  if (protected_for(api, pos, player)) return 0;
  if (list == "fuel") return fuel_time_of(api, stack) > 0 ? stack.count : 0;
  if (list == "src") return stack.count;
  return 0;
}

// Whether all the stacks fit into the list together.
bool room_for_all(const EngineApi& api, const Inventory& inv, const std::string& list,
                  const std::vector<ItemStack>& stacks) {
  // A copy, so a failed attempt leaves the real list untouched, and each stack sees the space used
  // up by those before it.
  Inventory trial(&api.items);
  trial.set_list(list, inv.get_list(list));
  for (const auto& s : stacks)
    if (!trial.add_item(list, s).empty()) return false;
  return true;
}

// Into "dst"; what does not fit is dropped above the furnace.
void put_out(EngineApi& api, NodePos pos, ItemStack stack) {
  ItemStack rest = api.map.meta(pos).inventory().add_item("dst", std::move(stack));
  if (!rest.empty() && !api.add_item((pos + NodePos{0, 1, 0}).to_vec(), rest))
    api.log.warning("Lost item " + rest.to_string() + " of the furnace at " + pos_to_string(pos));
}

void start_timer(EngineApi& api, NodePos pos) {
  NodeTimerRef timer = api.map.timer(pos);
  // A running timer is left alone; restarting it on each inventory change would keep putting off
  // the next run.
  if (!timer.is_started()) timer.start(kTimerSeconds);
}

// Builds either node. The hooks hold style by shared pointer because they outlive the registering
// call, while api is held by reference and must outlive them.
ItemDef furnace_def(EngineApi& api, const std::shared_ptr<const Style>& style, bool active) {
  ItemDef def;
  def.description = "Furnace";
  def.groups = {{"cracky", 2}};
  if (active) def.groups["not_in_creative_inventory"] = 1;
  const std::string front =
      active ? "default_furnace_front_active.png" : "default_furnace_front.png";
  def.node.tiles = {"default_furnace_top.png",  "default_furnace_bottom.png",
                    "default_furnace_side.png", "default_furnace_side.png",
                    "default_furnace_side.png", front};
  def.node.paramtype2 = "facedir";
  def.node.is_ground_content = false;
  def.node.sounds = style->sounds;
  if (active) {
    def.node.light_source = 8;
    // A lit furnace drops the unlit one, so the active node does not end up as an item.
    def.node.drop = std::string(kInactive);
  }
  def.on_construct = [&api, style](NodePos pos) {
    MetaRef meta = api.map.meta(pos);
    meta.set_string("formspec", furnace_form(*style, 0, 0));
    meta.set_string("infotext", "Furnace is empty");
    Inventory& inv = meta.inventory();
    inv.set_size("src", 1);
    inv.set_size("fuel", 1);
    // Four slots of width 2, matching the 2 by 2 output grid in furnace_form.
    inv.set_size("dst", 4);
    inv.set_width("dst", 2);
  };
  def.can_dig = [&api](NodePos pos, Object*) {
    const Inventory& inv = api.map.meta(pos).inventory();
    return inv.is_empty("src") && inv.is_empty("fuel") && inv.is_empty("dst");
  };
  def.allow_metadata_inventory_put = [&api](NodePos pos, std::string list, int, ItemStack stack,
                                            Object* player) {
    return allow_put(api, pos, list, stack, player);
  };
  def.allow_metadata_inventory_move = [&api](NodePos pos, std::string from_list, int from_index,
                                             std::string to_list, int, int count, Object* player) {
    ItemStack stack = api.map.meta(pos).inventory().get_stack(from_list, size_t(from_index));
    // Judges just the part being moved. The clamp to the stack's own count also keeps the cast
    // from wrapping: a count of -1 becomes 0.
    stack.count = uint16_t(std::clamp(count, 0, int(stack.count)));
    return allow_put(api, pos, to_list, stack, player);
  };
  def.allow_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack stack,
                                             Object* player) {
    return protected_for(api, pos, player) ? 0 : int(stack.count);
  };
  // Any change may give the furnace something to do (taking from "dst" makes room).
  def.on_metadata_inventory_move = [&api](NodePos pos, std::string, int, std::string, int, int,
                                          Object*) { start_timer(api, pos); };
  def.on_metadata_inventory_put = [&api](NodePos pos, std::string, int, ItemStack, Object*) {
    start_timer(api, pos);
  };
  def.on_metadata_inventory_take = [&api](NodePos pos, std::string, int, ItemStack, Object*) {
    start_timer(api, pos);
  };
  def.on_timer = [&api, style](NodePos pos, double elapsed) {
    return furnace_timer(api, *style, pos, elapsed);
  };
  return def;
}

}  // namespace

// Fuel percent is what is left and item percent is what is done. The ring puts the player's main
// list after each furnace list, and the hotbar background is added only if the style supplies one.
std::string furnace_form(const Style& style, int fuel_percent, int item_percent) {
  std::string f =
      "size[8,8.5]" + style.form_head +
      "list[context;src;2.75,0.5;1,1;]"
      "list[context;fuel;2.75,2.5;1,1;]"
      "image[2.75,1.5;1,1;" +
      percent_image("default_furnace_fire_bg.png", "default_furnace_fire_fg.png", fuel_percent) +
      "]"
      "image[3.75,1.5;1,1;" +
      percent_image("gui_furnace_arrow_bg.png", "gui_furnace_arrow_fg.png", item_percent) +
      "^[transformR270]"
      "list[context;dst;4.75,0.96;2,2;]"
      "list[current_player;main;0,4.25;8,1;]"
      "list[current_player;main;0,5.5;8,3;8]"
      "listring[context;dst]"
      "listring[current_player;main]"
      "listring[context;src]"
      "listring[current_player;main]"
      "listring[context;fuel]"
      "listring[current_player;main]";
  if (style.hotbar_bg) f += style.hotbar_bg(0, 4.25);
  return f;
}

// Advances the furnace by elapsed seconds and returns whether fuel is still burning. A position
// that is not loaded or holds another node gives false and is left unchanged.
bool furnace_timer(EngineApi& api, const Style& style, NodePos pos, double elapsed) {
  const auto node = api.map.get_node_or_nil(pos);
  if (!node || (node->name != kInactive && node->name != kActive)) return false;
  MetaRef meta = api.map.meta(pos);
  double fuel_time = meta.get_float("fuel_time");
  double fuel_totaltime = meta.get_float("fuel_totaltime");
  double src_time = meta.get_float("src_time");

  // Declared outside the loop because the percentages and texts below describe the last round.
  CraftResult cooked;
  bool cookable = false, fits = false;
  // Each round runs up to the next event: the fuel runs out, an item is done, or the time is used
  // up. With 2 s of fuel left, a 3 s item and 5 s elapsed, the first round burns 2 s, the second
  // lights new fuel, and the third cooks the last 1 s, leaving 2 s for the next item.
  for (int round = 0; round < kMaxRounds; ++round) {
    Inventory& inv = meta.inventory();
    // Looked up afresh in each round, since a finished item or a fuel replacement changes what can
    // be cooked and what fits.
    cooked = api.get_craft_result({CraftMethod::cooking, 1, inv.get_list("src")});
    cookable = !cooked.item.empty();
    std::vector<ItemStack> out = cooked.replacements;
    out.push_back(cooked.item);
    fits = cookable && room_for_all(api, inv, "dst", out);
    if (!cookable) src_time = 0;
    // Also true for an idle furnace, where both values are 0.
    if (fuel_time >= fuel_totaltime - kEps) {
      // Nothing burns: light the next fuel item, but only for something to cook.
      if (!fits) break;
      const CraftResult fuel = api.get_craft_result({CraftMethod::fuel, 1, inv.get_list("fuel")});
      if (fuel.time <= 0) break;
      inv.set_list("fuel", fuel.decremented_input);
      for (const auto& r : fuel.replacements) put_out(api, pos, r);
      fuel_totaltime = fuel.time;
      fuel_time = 0;
      // Lighting takes no time, but the replacements may have filled "dst", so the fit is tested
      // again before any cooking.
      continue;
    }
    // Tested after the lighting step, so when fuel and time run out together the next item is
    // already lit and the fire does not go out between runs.
    if (elapsed <= kEps) break;
    double el = std::min(elapsed, fuel_totaltime - fuel_time);
    // The inner max keeps the step from going negative when src_time is already past the cooking
    // time; the item then finishes at once.
    if (fits) el = std::min(el, std::max(0.0, cooked.time - src_time));
    fuel_time += el;
    elapsed -= el;
    // With nothing to cook or a full output the lit fuel burns away all the same, while the
    // cooking clock stands still.
    if (!fits) continue;
    src_time += el;
    if (src_time < cooked.time - kEps) continue;
    inv.set_list("src", cooked.decremented_input);
    // room_for_all passed for these same stacks in this round, with nothing added to "dst" since.
    for (const auto& r : out) put_out(api, pos, r);
    src_time = 0;
  }

  const bool burning = fuel_time < fuel_totaltime - kEps;
  // Clearing both marks the furnace as idle for the next run; time left over without fuel is
  // dropped.
  if (!burning) fuel_time = fuel_totaltime = 0;
  // Shown percentages, with the float noise of summed steps taken off (4.4 s of 40 is 11%).
  const auto percent = [](double part, double whole) {
    return int(std::floor(part / whole * 100 + 1e-6));
  };
  // A recipe with a cooking time of 0 would divide by zero here.
  const int item_percent = fits && cooked.time > 0 ? percent(src_time, cooked.time) : 0;
  // Counts down: 4.4 s burnt of 40 shows 100 - 11 = 89%. The total is above 0 whenever burning is
  // true.
  const int fuel_percent = burning ? 100 - percent(fuel_time, fuel_totaltime) : 0;

  const Inventory& inv = meta.inventory();
  const std::string item_state = fits                  ? std::to_string(item_percent) + "%"
                                 : cookable            ? "100% (output full)"
                                 : inv.is_empty("src") ? "Empty"
                                                       : "Not cookable";
  const std::string fuel_state = burning                ? std::to_string(fuel_percent) + "%"
                                 : inv.is_empty("fuel") ? "Empty"
                                                        : "Not burning";
  const bool empty = inv.is_empty("src") && inv.is_empty("fuel") && inv.is_empty("dst");
  // Burning is checked as well because the last fuel item leaves its list when lit, so all three
  // lists can be empty while the fire is on.
  const std::string infotext = !burning && empty
                                   ? "Furnace is empty"
                                   : std::string(burning ? "Furnace active" : "Furnace inactive") +
                                         "\n(Item: " + item_state + "; Fuel: " + fuel_state + ")";

  meta.set_float("fuel_time", fuel_time);
  meta.set_float("fuel_totaltime", fuel_totaltime);
  meta.set_float("src_time", src_time);
  meta.set_string("formspec", furnace_form(style, fuel_percent, item_percent));
  meta.set_string("infotext", infotext);
  const std::string want = burning ? kActive : kInactive;
  // Swaps only on a change of state, and hands on param2 so that the furnace keeps facing the same
  // way.
  if (node->name != want) api.map.swap_node(pos, {want, node->param1, node->param2});
  return burning;
}

void register_furnace(EngineApi& api, Style style) {
  // One const copy serves the hooks of both nodes, so the two cannot differ in looks or sounds.
  const auto shared = std::make_shared<const Style>(std::move(style));
  api.register_node(kInactive, furnace_def(api, shared, false));
  api.register_node(kActive, furnace_def(api, shared, true));
}

}  // namespace kel::packages::furnace
