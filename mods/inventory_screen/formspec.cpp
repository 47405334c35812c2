// The screen's form text, the item filter, group listing and inventory sorting.
#include <algorithm>
#include <cmath>

#include "mods/inventory_screen/screen.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace mods::inventory_screen {

namespace {

using kel::fmt_num;
using kel::forms::escape;

// Plain ASCII ranges, independent of the locale, so mangled names come out the same everywhere.
// Bytes from 128 up do not count as letters.
bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string pos(double x, double y) { return fmt_num(x) + "," + fmt_num(y); }

std::string image_button(double x, double y, double w, double h, const std::string& image,
                         const std::string& name) {
  return "image_button[" + pos(x, y) + ";" + pos(w, h) + ";" + escape(image) + ";" + escape(name) +
         ";]";
}

// The name gets the same escaping as in image_button, so that the tooltip finds its button.
std::string tooltip(const std::string& name, const std::string& text) {
  return "tooltip[" + escape(name) + ";" + InventoryScreen::tr_form(text) + "]";
}

Layout lite_layout() {
  Layout l;
  l.pagecols = 4;
  l.pagerows = 6;
  l.page_y = 0.25;
  l.formspec_y = 0.47;
  l.main_button_x = 8.2;
  l.main_button_y = 6.5;
  l.craft_result_x = 2.8;
  l.craft_result_y = 3.4;
  l.form_header_y = -0.1;
  return l;
}

// Lite applies when the server runs in lite mode and the player lacks ui_full. The flag is
// returned as well because get_formspec has sizes and positions that Layout does not hold.
std::pair<Layout, bool> get_per_player_formspec(kel::EngineApi& api, const std::string& name) {
  const bool lite = screen(api).lite_mode() && !api.check_player_privs(name, {"ui_full"}).ok;
  Layout l = lite ? lite_layout() : InventoryScreen::full_layout();
  // Derived here for both layouts, 4 * 6 = 24 for lite, so it follows the columns and rows.
  // get_formspec divides by it, so neither may be zero.
  l.items_per_page = l.pagecols * l.pagerows;
  return {l, lite};
}

struct PagingButton {
  const char* name;
  const char* image;
  const char* tooltip;
  double full_x;
  std::optional<double> lite_x;  // not drawn in the lite layout when absent
};
// Without the two three-page steps the other four buttons fit into the lite row, 0.65 apart.
const PagingButton kPaging[] = {
    {"start_list", "ui_skip_backward_icon.png", "First page", 9.2, 8.2},
    {"rewind3", "ui_doubleleft_icon.png", "Back three pages", 9.8, std::nullopt},
    {"rewind1", "ui_left_icon.png", "Back one page", 10.4, 8.85},
    {"forward1", "ui_right_icon.png", "Forward one page", 11.0, 9.5},
    {"forward3", "ui_doubleright_icon.png", "Forward three pages", 11.6, std::nullopt},
    {"end_list", "ui_skip_forward_icon.png", "Last page", 12.2, 10.15},
};

std::string other_direction(const std::string& d) {
  if (d == "recipe") return "usage";
  if (d == "usage") return "recipe";
  return d;
}

// Builds the text in order: frame, page body, page buttons, inventory, then paging, search and
// items. It also records the page in the player's state, which apply_filter uses to redraw. A null
// player or an unknown page gives an empty text.
std::string get_formspec(kel::EngineApi& api, kel::Player* player, const std::string& page) {
  if (!player) return "";
  InventoryScreen& t = screen(api);
  const std::string& name = player->name();
  const auto [layout, lite] = get_per_player_formspec(api, name);
  auto& st = t.state(name);
  st.current_page = page;
  const double Y = layout.formspec_y;
  const double H = layout.form_header_y;
  const bool creative = t.is_creative(name);

  std::string fs = lite ? "size[11,7.7]background[-0.19,-0.2;11.4,8.4;ui_form_bg.png]"
                        : "size[14,10]background[-0.19,-0.25;14.4,10.75;ui_form_bg.png]";
  // The picture behind the refill slot of craft_page; it comes before the page's own elements so
  // that the slot is drawn over it.
  if (creative && page == "craft") fs += "background[" + pos(0, Y + 2) + ";1,1;ui_single_slot.png]";
  const auto* def = t.page(page);
  if (!def || !def->get_formspec) return "";
  const PageResult result = def->get_formspec(*player, layout);
  fs += result.formspec;

  int i = 0;
  for (const auto& b : t.buttons()) {
    if (lite && b.hide_lite) continue;
    // Counts places in the row. Buttons hidden in lite are skipped before this, so the rest close
    // up, while a button of a type other than "image" keeps its place and draws nothing.
    ++i;
    if (b.type != "image") continue;
    double x = layout.main_button_x + 0.65 * (i - 1);
    double y = layout.main_button_y;
    // Four buttons fit in the first lite row. The fifth would stand at 8.2 + 2.6; taking off 2.6
    // brings it back to 8.2, and it goes 0.7 lower.
    if (lite && i >= 5) {
      x -= 2.6;
      y += 0.7;
    }
    fs += image_button(x, y, 0.8, 0.8, b.image, b.name);
    fs += tooltip(b.name, b.tooltip.value_or(""));
  }

  if (result.draw_inventory.value_or(true))
    fs += "listcolors[#00000000;#00000000]list[current_player;main;" + pos(0, Y + 3.5) + ";8,4;]";
  // Unset counts as yes. A page that declines the item list also goes without paging and search,
  // which serve that list.
  if (!result.draw_item_list.value_or(true)) return fs;

  for (const auto& b : kPaging) {
    const std::optional<double> x = lite ? b.lite_x : std::optional<double>(b.full_x);
    if (!x) continue;
    fs += image_button(*x, lite ? 5.8 : 9, 0.8, 0.8, b.image, b.name);
    fs += tooltip(b.name, b.tooltip);
  }

  // The player's search text is put back into the box, so a redraw does not clear it.
  const std::string box = escape(st.current_searchbox);
  if (lite) {
    fs += "field[8.5,5.225;2.2,1;searchbox;;" + box + "]";
    fs += image_button(10.3, 5, 0.8, 0.8, "ui_search_icon.png", "searchbutton");
    fs += tooltip("searchbutton", "Search");
    fs += image_button(11, 5, 0.8, 0.8, "ui_reset_icon.png", "searchresetbutton");
  } else {
    fs += "field[9.5,8.325;3,1;searchbox;;" + box + "]";
    fs += image_button(12.2, 8.1, 0.8, 0.8, "ui_search_icon.png", "searchbutton");
    fs += tooltip("searchbutton", "Search");
    fs += image_button(12.9, 8.1, 0.8, 0.8, "ui_reset_icon.png", "searchresetbutton");
  }
  fs += tooltip("searchresetbutton", "Reset search and display everything");

  const auto& list = st.filtered_items_list;
  if (list.empty()) {
    fs += "label[" + pos(8.2, H) + ";" +
          InventoryScreen::tr_form(lite ? "No matches." : "No matching items") + "]";
  } else {
    const int64_t ipp = layout.items_per_page;
    const int64_t n = static_cast<int64_t>(list.size());
    // current_index is the position, from 1, of the page's first item. With 24 per page, index 25
    // gives 25 / 24 + 1 = page 2, and 49 items give 48 / 24 + 1 = 3 pages; the n - 1 keeps 48
    // items at 2.
    const int64_t page_no = st.current_index / ipp + 1;
    const int64_t pages = (n - 1) / ipp + 1;
    const std::string other = other_direction(st.current_craft_direction);
    for (int r = 0; r < layout.pagerows; ++r) {
      for (int c = 0; c < layout.pagecols; ++c) {
        const int64_t at = st.current_index + r * layout.pagecols + c;  // from 1
        if (at < 1 || at > n) continue;
        const std::string& item = list[static_cast<size_t>(at - 1)];
        // Pressing the item already selected turns the guide round between recipe and usage; other
        // items open in the direction of the last search.
        const std::string& dir =
            st.current_item && *st.current_item == item ? other : st.active_search_direction;
        fs += "item_image_button[" + pos(8.2 + 0.7 * c, Y + layout.page_y + 0.7 * r) +
              ";0.81,0.81;" + escape(item) + ";item_button_" + dir + "_" +
              mangle_for_formspec(item) + ";]";
      }
    }
    fs += "label[" + pos(8.2, H) + ";" + InventoryScreen::tr_form("Page") + ": " +
          escape(fill(InventoryScreen::tr("%s of %s"),
                      {std::to_string(page_no), std::to_string(pages)})) +
          "]";
  }
  if (!st.activefilter.empty()) {
    fs += "label[" + pos(8.2, H + 0.4) + ";" + InventoryScreen::tr_form("Filter") + ":]";
    fs += "label[" + pos(9.1, H + 0.4) + ";" + escape(st.activefilter) + "]";
  }
  return fs;
}

void set_inventory_formspec(kel::EngineApi& api, kel::Player* player, const std::string& page) {
  if (!player) return;
  player->set_inventory_formspec(get_formspec(api, player, page));
}

// Rebuilds the player's item list and redraws the current page. Matching ignores ASCII case, while
// the filter is stored as typed for display. Only a null player gives false; a search without
// matches still succeeds.
bool apply_filter(kel::EngineApi& api, kel::Player* player, const std::string& filter,
                  const std::string& direction) {
  if (!player) return false;
  InventoryScreen& t = screen(api);
  const std::string& name = player->name();
  const std::string lower = kel::to_lower_ascii(filter);
  const bool creative = t.is_creative(name);
  std::vector<std::string> groups;
  // "group:wood,flammable" keeps items that have both groups with a rating above zero. Other text
  // is looked for inside the name and the description, and an empty filter matches everything.
  const bool by_group = lower.rfind("group:", 0) == 0;
  if (by_group) groups = kel::split(std::string_view(lower).substr(6), ",");

  // The index is sorted by name already, so the list comes out sorted.
  std::vector<std::string> found;
  for (const auto& item : t.item_index()) {
    bool match = true;
    if (by_group) {
      for (const auto& g : groups)
        if (item.def->group(g) <= 0) match = false;
    } else if (!lower.empty()) {
      match = item.lower_name.find(lower) != std::string::npos ||
              item.lower_description.find(lower) != std::string::npos;
    }
    if (!match) continue;
    // Outside creative mode, items for which no recipe is found are left out.
    if (!creative && !t.recipes("recipe", item.name)) continue;
    found.push_back(item.name);
  }
  auto& st = t.state(name);
  st.filtered_items_list = std::move(found);
  st.filtered_items_list_size = st.filtered_items_list.size();
  // Back to the first item, since the old position could lie past the end of a shorter list.
  st.current_index = 1;
  st.activefilter = filter;
  st.active_search_direction = direction;
  set_inventory_formspec(api, player, st.current_page.value_or(""));
  return true;
}

// Joins the groups, unlike the filter, which wants all of them at once: an item is added for each
// named group it has, so it can appear more than once.
std::vector<std::string> items_in_group(const kel::EngineApi& api, const std::string& groups) {
  const auto names = kel::split(groups, ",");
  std::vector<std::string> items;
  for (const kel::ItemDef* def : api.items.all())
    for (const auto& g : names)
      if (def->groups.count(g)) items.push_back(def->name);
  return items;
}

void sort_inventory(const kel::EngineApi& api, kel::Inventory& inv) {
  struct Total {
    std::string name;
    uint16_t wear = 0;
    std::string metadata;
    uint16_t stack_max = 1;
    uint64_t count = 0;
  };
  std::map<std::string, Total> totals;  // by key, sorted by bytes
  for (const kel::ItemStack& s : inv.get_list("main")) {
    if (s.empty()) continue;
    // Five digits hold the largest wear, 65535, and make byte order equal number order: 00900
    // sorts before 01000, while a bare 900 would come after 1000. Wear and metadata in the key
    // keep differing items from being merged.
    const std::string key = s.name + " " + kel::format("%05u", unsigned{s.wear}) + " " + s.metadata;
    auto [it, fresh] = totals.try_emplace(key);
    if (fresh)
      it->second = {s.name, s.wear, s.metadata, std::max<uint16_t>(1, s.get_stack_max(&api.items)),
                    0};
    it->second.count += s.count;
  }
  std::vector<kel::ItemStack> sorted;
  for (auto& [key, t] : totals) {
    // 250 items with a limit of 99 become stacks of 99, 99 and 52. The limit was raised to at
    // least 1 above; with 0 this loop would not end.
    while (t.count > 0) {
      const auto n = static_cast<uint16_t>(std::min<uint64_t>(t.count, t.stack_max));
      sorted.emplace_back(t.name, n, t.wear, t.metadata);
      t.count -= n;
    }
  }
  const size_t size = inv.get_size("main");
  // Splitting stacks that were over their limit can need more slots than there are; the inventory
  // then stays as it was.
  if (sorted.size() > size) return;  // never lose items
  sorted.resize(size);
  inv.set_list("main", std::move(sorted));
}

}  // namespace

// Each byte other than a letter or digit becomes its decimal code between underscores:
// "default:stone_1" turns into "default_58_stone_95_1". The underscore is encoded too, which is
// what lets demangle_for_formspec restore the text exactly.
std::string mangle_for_formspec(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; the cast keeps bytes from 128 up at their positive codes.
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c)) {
      out += ch;
    } else {
      out += '_';
      out += std::to_string(unsigned{c});
      out += '_';
    }
  }
  return out;
}

// Turns "_58_" back into a colon. A code above 255 or longer than three digits makes the whole
// text invalid, so callers must test for an absent result.
std::optional<std::string> demangle_for_formspec(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_') {
      size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      // An underscore starts a code only if digits and a closing underscore follow. Otherwise it
      // is copied as it stands, so "item_a" comes through unchanged.
      if (j > i + 1 && j < text.size() && text[j] == '_') {
        const std::string_view digits = text.substr(i + 1, j - i - 1);
        // Tested before std::stoi, which throws on a number too large for an int.
        if (digits.size() > 3) return std::nullopt;
        const int code = std::stoi(std::string(digits));
        if (code > 255) return std::nullopt;
        out += static_cast<char>(code);
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Comparing the names refuses one that the registry resolves to a differently named definition.
// Items without a description or marked not_in_creative_inventory are refused too.
bool admitted_item(const kel::EngineApi& api, const std::string& name) {
  const kel::ItemDef* def = api.items.get(name);
  return def && !def->name.empty() && def->name == name && !def->description.empty() &&
         def->group("not_in_creative_inventory") == 0;
}

// Replaces %s and %d alike, in order: "Recipe %d of %d" with 2 and 5 gives "Recipe 2 of 5".
// Placeholders beyond the last value stay as written, spare values are dropped, and inserted text
// is not searched again.
std::string fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  auto it = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
        it != values.end()) {
      out += *it++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts the functions above into the shared table, through which fill_grid, for one, redraws the
// form. It has to run before such calls are made.
void load_formspec(kel::EngineApi& api) {
  InventoryScreen& t = screen(api);
  t.mangle_for_formspec = mangle_for_formspec;
  t.demangle_for_formspec = demangle_for_formspec;
  // The closures copy this pointer, so they stay valid after the function returns for as long as
  // the engine lives.
  kel::EngineApi* a = &api;
  t.get_per_player_formspec = [a](const std::string& name) {
    return get_per_player_formspec(*a, name);
  };
  t.get_formspec = [a](kel::Player* p, const std::string& page) {
    return get_formspec(*a, p, page);
  };
  t.set_inventory_formspec = [a](kel::Player* p, const std::string& page) {
    set_inventory_formspec(*a, p, page);
  };
  t.apply_filter = [a](kel::Player* p, const std::string& filter, const std::string& dir) {
    return apply_filter(*a, p, filter, dir);
  };
  t.items_in_group = [a](const std::string& groups) { return items_in_group(*a, groups); };
  t.sort_inventory = [a](kel::Inventory& inv) { sort_inventory(*a, inv); };
}

}  // namespace mods::inventory_screen
