// The page "craftguide": one recipe of the current item at a time, the grid filler and the
// give-me buttons.
#include <algorithm>
#include <cmath>

#include "mods/inventory_screen/screen.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace mods::inventory_screen {

namespace {

using kel::fmt_num;
using kel::forms::escape;
using kel::packages::inventory_toolkit::GuideRecipe;
using kel::packages::inventory_toolkit::PageDef;

std::string pos(double x, double y) { return fmt_num(x) + "," + fmt_num(y); }
std::string f6(double v) { return kel::format("%f", v); }

// The wording for one way of reading the guide: how an item is made, or what it is used in. The
// field other names the opposite direction and becomes part of button field names, so it must stay
// an untranslated "recipe" or "usage".
struct DirectionTexts {
  const char* role;
  const char* no_recipe;
  const char* counter;
  const char* next;
  const char* prev;
  const char* other;
};
const DirectionTexts kRecipeTexts = {"Result",           "No recipes",           "Recipe %d of %d",
                                     "Show next recipe", "Show previous recipe", "usage"};
const DirectionTexts kUsageTexts = {"Ingredient",      "No usages",           "Usage %d of %d",
                                    "Show next usage", "Show previous usage", "recipe"};

// A direction other than "usage" falls back to the recipe texts.
const DirectionTexts& texts(const std::string& direction) {
  return direction == "usage" ? kUsageTexts : kRecipeTexts;
}

// Asked when the page is drawn and again in give_me, because the privilege can change while the
// form is open.
bool can_give(kel::EngineApi& api, const std::string& name) {
  return api.get_player_privs(name).count("give") > 0;
}

// An item button for a stack ("name count") or a "group:" text.
std::string stack_button(kel::EngineApi& api, double x, double y, double w, double h,
                         const std::string& prefix, const std::string& item, int count) {
  std::string shown, selected, label;
  std::optional<std::string> tip;
  if (item.rfind("group:", 0) == 0) {
    const auto rep = screen(api).group_representative(item.substr(6));
    shown = rep.item.value_or("unknown");
    // A group with one member is shown as that item, without the G mark or a tooltip, and a press
    // selects the item itself. This relies on sole being set only together with an item.
    if (rep.sole) {
      selected = *rep.item;
    } else {
      // The field keeps the whole group text, so a press passes on the group and not the item
      // pictured for it.
      selected = item;
      label = "G";
      const auto [names, n] = InventoryScreen::group_list_text(item);
      if (n == 1)
        tip = escape(fill(InventoryScreen::tr("Any item belonging to the %s group"), {names}));
      else if (n > 1)
        tip = escape(fill(InventoryScreen::tr("Any item belonging to the groups %s"), {names}));
    }
  } else {
    shown = item + " " + std::to_string(count);
    selected = item;
  }
  // The field name carries the mangled item without its count: "default:wood" becomes
  // "default_58_wood". The tooltip must use the same string, since the form ties it to the button
  // by name.
  const std::string field = escape(prefix + mangle_for_formspec(selected));
  std::string fs = "item_image_button[" + f6(x) + "," + f6(y) + ";" + f6(w) + "," + f6(h) + ";" +
                   escape(shown) + ";" + field + ";" + label + "]";
  if (tip) fs += "tooltip[" + field + ";" + *tip + "]";
  return fs;
}

std::string button(double x, double y, double w, double h, const char* name, const char* label) {
  return "button[" + pos(x, y) + ";" + pos(w, h) + ";" + name + ";" +
         InventoryScreen::tr_form(label) + "]";
}

// The amount travels in the field name: handle_craftguide_fields cuts off the prefix and give_me
// parses the rest.
std::string giveme_row(double Y) {
  return "label[" + pos(0, Y + 2.1) + ";" + InventoryScreen::tr_form("Give me:") + "]" +
         button(0, Y + 2.7, 0.6, 0.5, "craftguide_giveme_1", "1") +
         button(0.6, Y + 2.7, 0.7, 0.5, "craftguide_giveme_10", "10") +
         button(1.3, Y + 2.7, 0.8, 0.5, "craftguide_giveme_99", "99");
}

std::string recipe_grid(kel::EngineApi& api, const GuideRecipe& recipe, int w, int h, int cw,
                        double Y) {
  // Distance between cells: 1 up to 3 by 3, and 0.6 for 5 by 5, so larger grids shrink into the
  // same space. Columns are placed back from x0; three of them start at 2.5, 3.5 and 4.5.
  const double P = 3.0 / std::max({3, w, h});
  double x0 = 5.5;
  double D = 0;
  if (w >= 6) {
    D = std::max(1, w - 2);
    x0 = 5.4;
  }
  // From six columns on, cells grow relative to their spacing. With w = 6 and h no larger, P is
  // 0.5 and D is 4, so S = 0.5 * 1.25 = 0.625, giving a height of 0.6875 and a width of about
  // 0.734.
  const double S = std::min(1.0, P * (1.05 + 0.05 * D));
  const double cell_h = 1.1 * S;
  const double cell_w = w >= 6 ? 1.175 * S : cell_h;
  // Cells of 0.35 or less are replaced by a message. A square recipe of 16 columns still gets
  // about 0.361, one of 17 about 0.349 and is refused. A width of zero or less ends here too.
  if (!(cell_h > 0.35) || w <= 0) {
    return "label[" + pos(2, Y) + ";" + InventoryScreen::tr_form("This recipe is too") + "\n" +
           InventoryScreen::tr_form("large to be displayed.") + "]";
  }
  std::string fs;
  for (int y = 1; y <= h; ++y) {
    for (int x = 1; x <= w; ++x) {
      const double cx = x0 - (w - x + 1) * P;
      const double cy = Y + (y - 1) * P;
      std::optional<std::string> ingredient;
      // Items are numbered from 1 along rows of cw, not of w: with cw = 2 the first cell of row 2
      // is 1 * 2 + 1 = 3. Without this test a column beyond cw would repeat an item of the next
      // row.
      if (x <= cw) {
        const auto it = recipe.items.find((y - 1) * cw + x);
        if (it != recipe.items.end()) ingredient = it->second;
      }
      if (ingredient)
        fs += stack_button(api, cx, cy, cell_w, cell_h, "item_button_recipe_", *ingredient, 1);
      else
        fs += "image_button[" + pos(cx, cy) + ";" + pos(cell_w, cell_h) + ";ui_blank_image.png;;]";
    }
  }
  return fs;
}

PageResult craftguide_page(kel::EngineApi& api, kel::Player& player, const Layout& layout) {
  const double Y = layout.formspec_y;
  const double H = layout.form_header_y;
  InventoryScreen& t = screen(api);
  const std::string& name = player.name();
  const auto& st = t.state(name);
  std::string fs = "background[" + pos(0, Y + 3.5) + ";8,4;ui_main_inventory.png]" + "label[" +
                   pos(0, H) + ";" + InventoryScreen::tr_form("Crafting Guide") + "]" +
                   "listcolors[#00000000;#00000000]";
  // Before an item is chosen only the background and heading come out; get_formspec still adds the
  // inventory and the item list.
  if (!st.current_item) return {fs, std::nullopt, std::nullopt};
  const std::string item = *st.current_item;
  const std::string d = st.current_craft_direction;
  const DirectionTexts& tx = texts(d);
  const std::string r = tx.other;
  const auto* recipes = t.recipes(d, item);
  const int64_t k = recipes ? static_cast<int64_t>(recipes->size()) : 0;
  // alternate counts from 1. A number outside 1 to k, or an item without recipes, leaves shown
  // null and leads to the "no recipe" form.
  const GuideRecipe* shown = recipes && st.alternate >= 1 && st.alternate <= k
                                 ? &(*recipes)[static_cast<size_t>(st.alternate - 1)]
                                 : nullptr;

  fs += "background[" + pos(0.5, Y + 0.2) + ";8,3;ui_craftguide_form.png]";
  fs += "textarea[" + pos(layout.craft_result_x, layout.craft_result_y) + ";10,1;;" +
        InventoryScreen::tr_form(tx.role) + ": " + escape(item) + ";]";
  // The field name carries the opposite direction, so pressing the item switches between its
  // recipes and its usages.
  fs += stack_button(api, 0, Y, 1.1, 1.1, "item_button_" + r + "_", item, 1);
  const bool give = can_give(api, name);

  if (!shown) {
    fs += "label[" + pos(5.5, Y + 2.35) + ";" + InventoryScreen::tr_form(tx.no_recipe) + "]";
    const bool recipe_dir = d != "usage";
    // The "no" image stands on the side that is missing: left at 4.5 when nothing makes the item,
    // right at 6.5 when nothing uses it. The item takes the other side.
    fs += "image[" + pos(recipe_dir ? 4.5 : 6.5, Y) + ";1.1,1.1;ui_no.png]";
    fs += stack_button(api, recipe_dir ? 6.5 : 4.5, Y, 1.1, 1.1, "item_button_" + r + "_", item, 1);
    if (give) fs += giveme_row(Y);
    return {fs, std::nullopt, std::nullopt};
  }

  const auto type = t.craft_type(shown->type);
  if (type.icon)
    fs += " image[" + f6(5.7) + "," + f6(Y + 0.05) + ";" + f6(0.5) + "," + f6(0.5) + ";" +
          escape(*type.icon) + "]";
  fs += "label[" + pos(5.5, Y + 1) + ";" + InventoryScreen::tr_form(type.description) + "]";
  const kel::ItemStack out = kel::ItemStack::parse(shown->output);
  fs += stack_button(api, 6.5, Y, 1.1, 1.1, "item_button_usage_", out.name, out.count);

  int w = type.width, h = type.height;
  // A type may compute the display size from the recipe instead of using its fixed one. cw is kept
  // apart from w because a recipe can be shown wider than its items are numbered.
  if (type.dynamic_display_size) std::tie(w, h) = type.dynamic_display_size(*shown);
  const int cw = type.get_shaped_craft_width ? type.get_shaped_craft_width(*shown) : w;
  fs += recipe_grid(api, *shown, w, h, cw, Y);

  // The player's grid has three columns, so wider recipes get no fill buttons, and fill_grid
  // checks the recipe's own width again.
  if (type.uses_crafting_grid && w <= 3) {
    fs += "label[" + pos(0, Y + 0.9) + ";" + InventoryScreen::tr_form("To craft grid:") + "]" +
          button(0, Y + 1.5, 0.6, 0.5, "craftguide_craft_1", "1") +
          button(0.6, Y + 1.5, 0.7, 0.5, "craftguide_craft_10", "10") +
          button(1.3, Y + 1.5, 0.8, 0.5, "craftguide_craft_max", "All");
  }
  if (give) fs += giveme_row(Y);
  if (k > 1) {
    fs += "label[" + pos(5.5, Y + 1.6) + ";" +
          escape(fill(InventoryScreen::tr(tx.counter),
                      {std::to_string(st.alternate), std::to_string(k)})) +
          "]";
    fs += "image_button[" + pos(5.5, Y + 2) + ";1,1;ui_left_icon.png;alternate_prev;]";
    fs += "image_button[" + pos(6.5, Y + 2) + ";1,1;ui_right_icon.png;alternate;]";
    fs += "tooltip[alternate_prev;" + InventoryScreen::tr_form(tx.prev) + "]";
    fs += "tooltip[alternate;" + InventoryScreen::tr_form(tx.next) + "]";
  }
  return {fs, std::nullopt, std::nullopt};
}

// One item of the ingredient from the first matching slot of "main" into the cell.
void move_one(kel::EngineApi& api, kel::Inventory& inv, std::string ingredient,
              kel::ItemStack& cell) {
  const kel::ItemRegistry& reg = api.items;
  std::optional<std::string> group;
  if (ingredient.rfind("group:", 0) == 0) group = ingredient.substr(6);
  // A filled cell accepts only more of what it holds. For a group the search narrows to that item:
  // a cell with one default:wood for "group:wood" takes just default:wood in later passes, since
  // one stack cannot hold two kinds.
  if (!cell.empty()) {
    if (cell.count >= cell.get_stack_max(&reg)) return;
    if (group) {
      if (reg.get_item_group(cell.name, *group) == 0) return;
      ingredient = cell.name;
      group.reset();
    } else if (cell.name != ingredient) {
      return;
    }
  }
  const size_t size = inv.get_size("main");
  for (size_t i = 0; i < size; ++i) {
    kel::ItemStack slot = inv.get_stack("main", i);
    if (slot.empty()) continue;
    const bool match = group ? reg.get_item_group(slot.name, *group) > 0 : slot.name == ingredient;
    if (!match) continue;
    // An item the cell cannot take (other metadata) stays where it is.
    if (!cell.item_fits(slot.peek_item(1), &reg)) return;
    // slot is a copy, so the reduced stack must be written back, or the item would exist both in
    // "main" and in the cell.
    const kel::ItemStack one = slot.take_item(1);
    inv.set_stack("main", i, slot);
    cell.add_item(one, &reg);
    return;
  }
}

// Uses the same direction and alternate as craftguide_page, so it fills in the recipe the player
// sees. Missing ingredients leave cells short; they do not cancel the fill.
void fill_grid(kel::EngineApi& api, kel::Player& player, std::string_view count_text) {
  InventoryScreen& t = screen(api);
  const auto& st = t.state(player.name());
  if (!st.current_item || st.current_item->empty()) return;
  const auto* recipes = t.recipes(st.current_craft_direction, *st.current_item);
  if (!recipes || st.alternate < 1 || st.alternate > static_cast<int64_t>(recipes->size())) return;
  const GuideRecipe recipe = (*recipes)[static_cast<size_t>(st.alternate - 1)];
  if (recipe.width > 3) return;
  // A recipe of width 0 has its items numbered across all three columns.
  const int columns = recipe.width == 0 ? 3 : recipe.width;
  const auto n = kel::parse_number(count_text);
  // A pass adds at most one item to each cell. "10" gives 10 passes; "max" is not a number and
  // gives 99, which is also the upper limit. Zero or less runs no pass.
  const int passes = n ? static_cast<int>(std::clamp(std::floor(*n), -1.0, 99.0)) : 99;

  kel::Inventory& inv = player.inventory();
  std::vector<kel::ItemStack> craft = inv.get_list("craft");
  for (int pass = 0; pass < passes; ++pass) {
    int counter = 0;
    for (int row = 1; row <= 3; ++row) {
      for (int col = 1; col <= columns; ++col) {
        ++counter;
        const auto it = recipe.items.find(counter);
        // counter follows the recipe's width, cell the three-column grid. With two columns, row 3
        // column 1 is item 5 but grid index 6.
        const size_t cell = static_cast<size_t>((row - 1) * 3 + col - 1);
        if (it == recipe.items.end() || cell >= craft.size()) continue;
        move_one(api, inv, it->second, craft[cell]);
      }
    }
  }
  // Until here the moved items have left "main" and exist only in the local copy of the grid, so a
  // return between the passes and this line would lose them.
  inv.set_list("craft", std::move(craft));
  t.set_inventory_formspec(&player, "craft");
}

void give_me(kel::EngineApi& api, kel::Player& player, std::string_view count_text) {
  const std::string& name = player.name();
  if (!can_give(api, name)) return;
  // Whole counts a stack can hold; anything else gives nothing.
  const auto n = kel::parse_number(count_text);
  // The range is tested before the cast to uint16_t, which has no defined result for a double
  // above 65535. "10" passes, "0" and "1.5" do not.
  if (!n || *n < 1 || *n > 65535 || std::floor(*n) != *n) return;
  const auto& st = screen(api).state(name);
  if (!st.current_item || st.current_item->empty()) return;
  if (!api.items.is_known(*st.current_item)) return;
  player.inventory().add_item("main", kel::ItemStack(*st.current_item, static_cast<uint16_t>(*n)));
}

}  // namespace

// Takes what follows the prefix as the count, so "craftguide_craft_10" hands "10" to fill_grid.
// The first match ends the loop: one submission does at most one fill or one gift.
void handle_craftguide_fields(kel::EngineApi& api, kel::Player& player, const Fields& fields) {
  static constexpr std::string_view kCraft = "craftguide_craft_";
  static constexpr std::string_view kGive = "craftguide_giveme_";
  for (const auto& [field, value] : fields) {
    if (const size_t at = field.find(kCraft); at != std::string::npos) {
      fill_grid(api, player, std::string_view(field).substr(at + kCraft.size()));
      return;
    }
    if (const size_t at = field.find(kGive); at != std::string::npos) {
      give_me(api, player, std::string_view(field).substr(at + kGive.size()));
      return;
    }
  }
}

void load_craftguide(kel::EngineApi& api) {
  // Every form's fields: the guide's rows carry their own names.
  api.register_on_player_receive_fields(
      [&api](const std::string& name, const std::string&, const kel::FormFields& fields) {
        if (kel::Player* p = api.get_player_by_name(name))
          handle_craftguide_fields(api, *p, fields);
        return false;
      });
  screen(api).register_page("craftguide", PageDef{[&api](kel::Player& p, const Layout& l) {
                              return craftguide_page(api, p, l);
                            }});
}

}  // namespace mods::inventory_screen
