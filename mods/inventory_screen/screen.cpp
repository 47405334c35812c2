// Per-player state at join, the refill slot, and the handling of the inventory form.
#include "mods/inventory_screen/screen.hpp"

#include <algorithm>
#include <cmath>

namespace mods::inventory_screen {

namespace {

void play(kel::EngineApi& api, const std::string& sound, const std::string& to, double gain) {
  kel::SoundParams p;
  p.gain = gain;
  p.to_player = to;
  api.sound_play(sound, p);
}

// The state is reset before the form is set, so nothing typed, filtered or chosen on an earlier
// visit reaches the first page shown. The index counts items from 1, not from 0.
void on_join(kel::EngineApi& api, const std::string& name) {
  kel::Player* player = api.get_player_by_name(name);
  if (!player) return;
  InventoryScreen& t = screen(api);
  t.toolkit_players[name] = kel::Value::object();
  auto& st = t.state(name);
  st.current_index = 1;
  st.filtered_items_list = t.all_items();
  st.activefilter.clear();
  st.active_search_direction = "nochange";
  t.apply_filter(player, "", "nochange");
  st.current_searchbox.clear();
  st.alternate = 1;
  st.current_item.reset();
  st.current_craft_direction = "recipe";
  t.set_inventory_formspec(player, t.default_page());

  // The refill slot: only creative players put into it; bound to its player, so nobody else
  // reaches it.
  kel::DetachedCallbacks refill;
  // The result is the number of items the slot accepts: the whole stack or none. The privilege is
  // asked at each put, so a change during the visit counts at once.
  refill.allow_put = [&api](kel::Inventory&, std::string, int, kel::ItemStack stack,
                            kel::Object* who) {
    return who && screen(api).is_creative(who->get_player_name()) ? int{stack.count} : 0;
  };
  // The slot's content is overwritten with the refilled stack, so the player takes back a full
  // one.
  refill.on_put = [&api](kel::Inventory& inv, std::string list, int index, kel::ItemStack stack,
                         kel::Object* who) {
    inv.set_stack(list, static_cast<size_t>(index), refill_put(api, std::move(stack)));
    if (who) play(api, "electricity", who->get_player_name(), 1.0);
  };
  api.create_detached_inventory(name + "refill", std::move(refill), name).set_size("main", 1);
}

// The refill name must be built exactly as in on_join, or the player's slot would outlast the
// visit.
void on_leave(kel::EngineApi& api, const std::string& name) {
  api.remove_detached_inventory(InventoryScreen::bags_inventory(name));
  api.remove_detached_inventory(InventoryScreen::craftrecipe_inventory(name));
  api.remove_detached_inventory(name + "refill");
}

// Builds the current page anew so that changed state becomes visible; a player without a page yet
// gets the empty page name.
void rerender(InventoryScreen& t, kel::Player& player) {
  t.set_inventory_formspec(&player, t.state(player.name()).current_page.value_or(""));
}

// The paging fields: true when they moved to another page.
void handle_paging(kel::EngineApi& api, InventoryScreen& t, kel::Player& player,
                   const Fields& fields) {
  auto& st = t.state(player.name());
  // The lower bound of 1 keeps a layout with no items per page from dividing by zero below.
  const int64_t ipp = std::max(1, t.get_per_player_formspec(player.name()).first.items_per_page);
  const auto n = static_cast<int64_t>(st.filtered_items_list.size());
  const int64_t p = st.current_index / ipp + 1;
  // Rounds up: 65 items at 32 per page give 64 / 32 + 1 = 3 pages, and 64 items give 2. An empty
  // list still counts as one page, which keeps the range for the clamp valid.
  const int64_t pages = std::max<int64_t>(1, n > 0 ? (n - 1) / ipp + 1 : 1);
  int64_t target = p;
  if (fields.count("start_list")) target = 1;
  // The steps add up when several fields arrive together, while "end_list" overrides whatever came
  // before it.
  if (fields.count("rewind1")) target -= 1;
  if (fields.count("forward1")) target += 1;
  if (fields.count("rewind3")) target -= 3;
  if (fields.count("forward3")) target += 3;
  if (fields.count("end_list")) target = pages;
  // Steps past either end stop at the first or last page. If the list has become shorter than the
  // current index, this also brings the player back to its last page, even without a paging field.
  target = std::clamp<int64_t>(target, 1, pages);
  if (target == p) return;
  play(api, "paperflip1", player.name(), 1.0);
  // Index of the page's first item: page 3 at 32 per page starts at 2 * 32 + 1 = 65.
  st.current_index = (target - 1) * ipp + 1;
  rerender(t, player);
}

struct ItemClick {
  std::string direction;
  std::string item;
};

// "item_button_<direction>_<encoded name>"; nothing when the field does not read as one.
std::optional<ItemClick> item_click(const Fields& fields) {
  static constexpr std::string_view kPrefix = "item_button_";
  // The map is sorted, so if any key has the prefix, the first such key is the one found here.
  // Further item buttons in the same submission are ignored.
  const auto it = fields.lower_bound(std::string(kPrefix));
  if (it == fields.end() || it->first.rfind(kPrefix, 0) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(it->first).substr(kPrefix.size());
  // Only the first underscore separates, because the encoded name may hold more of them:
  // "recipe_a_58_b" gives the direction "recipe" and the encoded name "a_58_b". Neither part may
  // be empty.
  const size_t sep = rest.find('_');
  if (sep == std::string_view::npos || sep == 0 || sep + 1 >= rest.size()) return std::nullopt;
  const std::string_view dir = rest.substr(0, sep);
  if (!std::all_of(dir.begin(), dir.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return std::nullopt;
  const auto item = demangle_for_formspec(rest.substr(sep + 1));
  if (!item) return std::nullopt;
  return ItemClick{std::string(dir), *item};
}

// Steps 4: an item of the list or the guide clicked. False ends the handling.
bool handle_item_click(kel::EngineApi& api, InventoryScreen& t, kel::Player& player,
                       const ItemClick& click) {
  const std::string& name = player.name();
  auto& st = t.state(name);
  // A group is not an item that can be given or looked up, so the click becomes a search for it.
  // The searchbox takes the group's name to match the list, and the false result skips the search
  // buttons and alternates of this submission.
  if (click.item.rfind("group:", 0) == 0) {
    play(api, "click", name, 0.1);
    t.apply_filter(&player, click.item, click.direction);
    st.current_searchbox = click.item;
    rerender(t, player);
    return false;
  }
  // Any other direction keeps the earlier choice between recipes and usages.
  if (click.direction == "recipe" || click.direction == "usage")
    st.current_craft_direction = click.direction;
  play(api, "click", name, 0.1);
  const bool creative = t.is_creative(name);
  // Creative players stay on their page and are given the item there, unless that page is the
  // guide; all others are led to the guide and are never given anything here.
  const std::string target = creative ? st.current_page.value_or("") : "craftguide";
  if (target == "craftguide") {
    st.current_item = click.item;
    // Back to the first recipe, since the old number may lie beyond the new item's recipes.
    st.alternate = 1;
    t.set_inventory_formspec(&player, "craftguide");
    return true;
  }
  // Only items the list could show are given: the name comes from the client.
  if (!admitted_item(api, click.item)) return true;
  kel::ItemStack stack(click.item);
  stack.count = stack.get_stack_max(&api.items);
  kel::Inventory& inv = player.inventory();
  // All or nothing: without room for the full stack the player gets no items.
  if (inv.room_for_item("main", stack)) inv.add_item("main", stack);
  return true;
}

void handle_alternates(kel::EngineApi& api, InventoryScreen& t, kel::Player& player,
                       const Fields& fields) {
  // "alternate" wins if both fields are present.
  const bool next = fields.count("alternate") > 0;
  if (!next && !fields.count("alternate_prev")) return;
  play(api, "click", player.name(), 0.1);
  auto& st = t.state(player.name());
  if (!st.current_item) return;
  // A missing list and a single recipe are treated alike: there is nothing to turn to, so the form
  // stays as it is.
  const auto* recipes = t.recipes(st.current_craft_direction, *st.current_item);
  if (!recipes || recipes->size() <= 1) return;
  const auto k = static_cast<int64_t>(recipes->size());
  // The number runs from 1 to k and wraps at both ends. With 3 recipes, going on from 3 gives 4
  // and so 1, and going back from 1 gives 0 and so 3.
  int64_t a = st.alternate + (next ? 1 : -1);
  if (a > k) a = 1;
  if (a < 1) a = k;
  st.alternate = a;
  rerender(t, player);
}

}  // namespace

kel::ItemStack default_refill(const kel::EngineApi& api, kel::ItemStack stack) {
  stack.count = stack.get_stack_max(&api.items);
  const kel::ItemDef* def = api.items.get(stack.name);
  if (def && stack.wear != 0) {
    // Wear is cleared if the definition has no "wear_represents", if it is not a string, or if it
    // says "mechanical_wear". With any other text the wear bar stands for something else and is
    // kept. An unregistered item also keeps its wear.
    const auto it = def->extra.find("wear_represents");
    const bool mechanical = it == def->extra.end() || !it->second.is_string() ||
                            it->second.get<std::string>() == "mechanical_wear";
    if (mechanical) stack.wear = 0;
  }
  return stack;
}

kel::ItemStack refill_put(kel::EngineApi& api, kel::ItemStack stack) {
  const kel::ItemDef* def = api.items.get(stack.name);
  // An item's own handler replaces the default entirely: neither the count nor the wear is touched
  // beforehand.
  if (def && def->on_refill) return def->on_refill(std::move(stack));
  return default_refill(api, std::move(stack));
}

void handle_inventory_fields(kel::EngineApi& api, kel::Player& player, const std::string& formname,
                             const Fields& fields) {
  if (!formname.empty()) return;
  InventoryScreen& t = screen(api);
  const std::string& name = player.name();
  auto& st = t.state(name);

  const auto box = fields.find("searchbox");
  // The typed text is kept whichever button was pressed, so a later redraw does not lose it. It
  // does not filter the list until "searchbutton" arrives.
  if (box != fields.end() && box->second != st.current_searchbox) {
    st.current_searchbox = box->second;
    rerender(t, player);
  }

  for (const auto& b : t.buttons()) {
    if (!fields.count(b.name)) continue;
    // A copy: the action may register buttons.
    const auto action = b.action;
    if (action) action(player);
    play(api, "click", name, 0.1);
    // The first page button found ends the handling. Leaving at once also means the loop never
    // goes on over a list the action may have changed.
    return;
  }

  handle_paging(api, t, player, fields);

  if (const auto click = item_click(fields)) {
    if (!handle_item_click(api, t, player, *click)) return;
  }

  if (fields.count("searchbutton")) {
    // The searchbox was stored above from this same submission, so the filter uses the newest
    // text.
    t.apply_filter(&player, st.current_searchbox, "nochange");
    rerender(t, player);
    play(api, "paperflip2", name, 1.0);
  } else if (fields.count("searchresetbutton")) {
    t.apply_filter(&player, "", "nochange");
    st.current_searchbox.clear();
    rerender(t, player);
    play(api, "click", name, 0.1);
  }

  // Reached after a paging or search field too, but not after a page button or a group click.
  handle_alternates(api, t, player, fields);
}

void load_screen(kel::EngineApi& api) {
  const std::string mod = api.mods.current_origin();
  api.on_joinplayer.add(mod, [&api](const std::string& name) { on_join(api, name); });
  api.on_leaveplayer.add(mod, [&api](const std::string& name, bool) { on_leave(api, name); });
  api.register_on_player_receive_fields(
      [&api](const std::string& name, const std::string& formname, const kel::FormFields& fields) {
        // The lookup may find no player, and the submission is then dropped.
        if (kel::Player* p = api.get_player_by_name(name))
          handle_inventory_fields(api, *p, formname, fields);
        return false;
      });
}

}  // namespace mods::inventory_screen
