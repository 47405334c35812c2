/*
 * Matches crafting grids against registered recipes and answers which recipes make an item.
 * Recipes live in one vector, and their positions serve as ids, so ascending ids mean registration
 * order. A lazily built index maps shapes, item counts, inputs and outputs to ids; a query turns
 * the grid into a GridView, collects candidate ids, sorts them and hands them to try_recipe, which
 * alone decides on a match. The scan uses the same try_recipe on the recipes in order. The index
 * may offer too many candidates but must not miss a match, so its keys have to follow the rules of
 * craft_item_matches.
 */
#include "platform/items/craft.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/items/item_def.hpp"
#include "platform/items/registry.hpp"

namespace kel {

namespace {

constexpr std::string_view kGroupPrefix = "group:";

// rfind with position 0 can only find the prefix at the very start, so the rest of the string is
// not searched.
bool is_group_cell(const std::string& cell) { return cell.rfind(kGroupPrefix, 0) == 0; }

// The first group of a "group:a,b" cell.
std::string first_group(const std::string& cell) {
  // Without a comma find returns npos and substr keeps the whole text. One group is enough as an
  // index key, because a matching item must be in all of them.
  const std::string groups = cell.substr(kGroupPrefix.size());
  return groups.substr(0, groups.find(','));
}

// The non-empty part of a grid of names, trimmed to its bounding box.
struct Shape {
  // A width of 0 stands for a grid or recipe with no filled cell.
  int width = 0, height = 0;
  std::vector<std::string> cells;  // row by row, "" = empty

  // Size and the pattern of filled cells: two shapes that can match have the same key.
  std::string key() const {
    // The rows a,b and "",c give "2x2:##.#". The size has to be in the key: four filled cells in a
    // line and in a square both read "####".
    std::string k = std::to_string(width) + "x" + std::to_string(height) + ":";
    for (const auto& c : cells) k.push_back(c.empty() ? '.' : '#');
    return k;
  }
  // Needs at least one filled cell, since the search result is dereferenced unchecked. Callers
  // test width > 0 first.
  const std::string& first_filled() const {
    return *std::find_if(cells.begin(), cells.end(), [](const auto& c) { return !c.empty(); });
  }
};

Shape trim(const std::vector<std::vector<std::string>>& rows) {
  // The starting bounds are inverted, so the first filled cell sets all four, and maxx stays -1 if
  // there is none.
  int minx = std::numeric_limits<int>::max(), miny = minx, maxx = -1, maxy = -1;
  for (int y = 0; y < int(rows.size()); ++y)
    for (int x = 0; x < int(rows[y].size()); ++x)
      if (!rows[y][x].empty()) {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
      }
  Shape s;
  if (maxx < 0) return s;
  s.width = maxx - minx + 1;
  s.height = maxy - miny + 1;
  // Rows may differ in length; missing cells become empty, so cells holds exactly width times
  // height entries. The rows "",a and b give "", a, b, "" at 2x2.
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x)
      s.cells.push_back(x < int(rows[y].size()) ? rows[y][x] : std::string());
  return s;
}

std::vector<std::vector<std::string>> grid_rows(const CraftGrid& grid) {
  std::vector<std::vector<std::string>> rows;
  // At least 1, as the width is a divisor below.
  const int w = std::max(grid.width, 1);
  for (size_t i = 0; i < grid.items.size(); ++i) {
    if (i % size_t(w) == 0) rows.emplace_back();
    rows.back().push_back(grid.items[i].empty() ? std::string() : grid.items[i].name);
  }
  return rows;
}

// One name per filled slot, whatever its count, with duplicates kept: shapeless recipes are
// matched against slots, not totals.
std::vector<std::string> used_names(const CraftGrid& grid) {
  std::vector<std::string> out;
  for (const auto& s : grid.items)
    if (!s.empty()) out.push_back(s.name);
  return out;
}

// Null when the recipe has no input or one of another form. The type field and the form of the
// input are set independently, so callers have to check both.
const std::vector<std::vector<std::string>>* shaped_rows(const CraftRecipe& r) {
  return r.recipe ? std::get_if<std::vector<std::vector<std::string>>>(&*r.recipe) : nullptr;
}
const std::vector<std::string>* shapeless_list(const CraftRecipe& r) {
  return r.recipe ? std::get_if<std::vector<std::string>>(&*r.recipe) : nullptr;
}
const std::string* single_input(const CraftRecipe& r) {
  return r.recipe ? std::get_if<std::string>(&*r.recipe) : nullptr;
}

std::vector<std::string> shapeless_wanted(const std::vector<std::string>& recipe) {
  std::vector<std::string> want;
  for (const auto& c : recipe)
    if (!c.empty()) want.push_back(c);
  return want;
}

// Expects have to be trimmed already and trims the recipe itself, which makes the position in the
// grid irrelevant. After the size check both cell lists have the same length and can be walked
// with one index.
bool matches_shaped(const std::vector<std::vector<std::string>>& recipe, const Shape& have,
                    const ItemRegistry& reg) {
  const Shape want = trim(recipe);
  if (want.width == 0 || want.width != have.width || want.height != have.height) return false;
  for (size_t i = 0; i < want.cells.size(); ++i) {
    const bool want_empty = want.cells[i].empty(), have_empty = have.cells[i].empty();
    if (want_empty != have_empty) return false;
    if (!want_empty && !craft_item_matches(want.cells[i], have.cells[i], reg)) return false;
  }
  return true;
}

// Every wanted cell takes one distinct item; tried with backtracking (a grid holds few items).
bool assign(const std::vector<std::string>& want, size_t i, const std::vector<std::string>& have,
            std::vector<bool>& used, const ItemRegistry& reg) {
  if (i == want.size()) return true;
  // Taking the first fit is not enough. If the cells are "group:g" and "a", and the items a and b
  // are both in g, the group cell first takes a and leaves b for "a", which fails; a is then
  // released and the group cell takes b.
  for (size_t j = 0; j < have.size(); ++j) {
    if (used[j] || !craft_item_matches(want[i], have[j], reg)) continue;
    used[j] = true;
    if (assign(want, i + 1, have, used, reg)) return true;
    used[j] = false;
  }
  return false;
}

bool matches_shapeless(const std::vector<std::string>& recipe, const std::vector<std::string>& have,
                       const ItemRegistry& reg) {
  const std::vector<std::string> want = shapeless_wanted(recipe);
  // With equal counts, a full assignment also leaves no item over. A recipe without ingredients
  // never matches, not even an empty grid.
  if (want.empty() || want.size() != have.size()) return false;
  std::vector<bool> used(have.size(), false);
  return assign(want, 0, have, used, reg);
}

bool matches_single(const CraftRecipe& r, const std::vector<std::string>& have,
                    const ItemRegistry& reg) {
  const std::string* cell = single_input(r);
  // Exactly one slot may be filled; how many items it holds does not matter.
  return cell && !cell->empty() && have.size() == 1 && craft_item_matches(*cell, have[0], reg);
}

// Two tools of one name give one with their remaining uses together, less the extra wear.
std::optional<ItemStack> repair(const CraftRecipe& r, const CraftGrid& grid,
                                const ItemRegistry& reg) {
  std::vector<const ItemStack*> used;
  for (const auto& s : grid.items)
    if (!s.empty()) used.push_back(&s);
  // The names are compared as stored, without resolving aliases.
  if (used.size() != 2 || used[0]->name != used[1]->name) return std::nullopt;
  const ItemDef* def = reg.get(used[0]->name);
  if (!def || def->type != ItemType::tool || def->group("disable_repair") > 0) return std::nullopt;
  // Remaining uses are what is missing up to WEAR_BREAK. Tools worn 60% and 70% have 40% and 30%
  // left, so the result is worn 30%, or 32% with an additional_wear of 0.02. Signed 64-bit values
  // keep the sum from wrapping.
  const int64_t uses =
      (int64_t(WEAR_BREAK) - used[0]->wear) + (int64_t(WEAR_BREAK) - used[1]->wear);
  const double extra = std::round(r.additional_wear * double(WEAR_BREAK));
  // A NaN would slip through the comparison below and reach the integer cast, where its result is
  // undefined.
  if (!std::isfinite(extra)) return std::nullopt;
  const double wear = double(WEAR_BREAK) - double(uses) + extra;
  // The extra wear can use up all that is left; then there is no repair.
  if (wear >= double(WEAR_BREAK)) return std::nullopt;
  // A bonus can take the wear below nothing; a stack's wear is never negative.
  return ItemStack(def->name, 1, static_cast<uint16_t>(std::clamp(wear, 0.0, double(WEAR_MAX))));
}

void take_one_each(const CraftRecipe& r, const CraftGrid& grid, const ItemRegistry& reg,
                   CraftResult& out) {
  out.decremented_input = grid.items;
  // Each replacement pair serves one slot per craft. Two slots of the same item need two pairs to
  // both give something back.
  std::vector<bool> pair_used(r.replacements.size(), false);
  for (auto& slot : out.decremented_input) {
    if (slot.empty()) continue;
    // Copied before the take, which may empty the slot, because the pairs are matched by this
    // name.
    const std::string name = slot.name;
    slot.take_item(1);
    for (size_t k = 0; k < r.replacements.size(); ++k) {
      if (pair_used[k] || !craft_item_matches(r.replacements[k].first, name, reg)) continue;
      pair_used[k] = true;
      ItemStack back = ItemStack::parse(r.replacements[k].second, &reg);
      // A replacement that parses to nothing still uses up its pair and ends the search for this
      // slot.
      if (back.empty()) break;
      // A single filled bucket leaves its slot free for the empty one; from a stack of three, two
      // stay in the slot and the empty one goes to the extra list.
      if (slot.empty())
        slot = std::move(back);
      else
        out.replacements.push_back(std::move(back));
      break;
    }
  }
}

// What a grid looks like to the matchers, worked out once per query.
struct GridView {
  // Only a reference, so the grid must outlive the view. shape serves shaped recipes, used the
  // shapeless and single-input ones.
  const CraftGrid& grid;
  Shape shape;
  std::vector<std::string> used;
  explicit GridView(const CraftGrid& g) : grid(g), shape(trim(grid_rows(g))), used(used_names(g)) {}
};

// Whether recipe r fits the grid; the result of one craft when it does.
std::optional<CraftResult> try_recipe(const CraftRecipe& r, const GridView& g,
                                      const ItemRegistry& reg) {
  // Reached only after a match, so the grid is copied and decremented for the winning recipe
  // alone.
  const auto found = [&](ItemStack item, double time) {
    CraftResult result;
    result.item = std::move(item);
    result.time = time;
    take_one_each(r, g.grid, reg, result);
    return result;
  };
  const auto output = [&] { return r.output ? ItemStack::parse(*r.output, &reg) : ItemStack(); };
  switch (g.grid.method) {
    case CraftMethod::fuel:
      if (r.type == CraftType::fuel && matches_single(r, g.used, reg))
        return found({}, r.burntime.value_or(CraftRegistry::kDefaultBurnTime));
      return std::nullopt;
    case CraftMethod::cooking:
      if (r.type != CraftType::cooking || !matches_single(r, g.used, reg)) return std::nullopt;
      // An output that is missing or parses to an empty stack counts as no match, which lets a
      // later recipe win. The shaped and shapeless cases do the same.
      if (ItemStack out = output(); !out.empty())
        return found(std::move(out), r.cooktime.value_or(CraftRegistry::kDefaultCookTime));
      return std::nullopt;
    case CraftMethod::normal:
      break;
  }
  switch (r.type) {
    case CraftType::shaped:
      if (const auto* rows = shaped_rows(r); rows && matches_shaped(*rows, g.shape, reg))
        if (ItemStack out = output(); !out.empty()) return found(std::move(out), 0);
      return std::nullopt;
    case CraftType::shapeless:
      if (const auto* list = shapeless_list(r); list && matches_shapeless(*list, g.used, reg))
        if (ItemStack out = output(); !out.empty()) return found(std::move(out), 0);
      return std::nullopt;
    case CraftType::toolrepair:
      if (auto repaired = repair(r, g.grid, reg)) return found(std::move(*repaired), 0);
      return std::nullopt;
    // These need their own grid method and never match in a normal grid.
    case CraftType::cooking:
    case CraftType::fuel:
      return std::nullopt;
  }
  return std::nullopt;
}

using Ids = std::vector<uint32_t>;

// Recipes by the item or the first group one of their cells names.
struct CellIndex {
  std::unordered_map<std::string, Ids> by_item, by_group;

  // Files a recipe under one cell only. Item names are stored with aliases resolved, as collect
  // looks them up.
  void add(const std::string& cell, uint32_t id, const ItemRegistry& reg) {
    if (is_group_cell(cell))
      by_group[first_group(cell)].push_back(id);
    else
      by_item[reg.resolve_alias(cell)].push_back(id);
  }
  // The recipes whose cell may take the item: those naming it, and those of its groups.
  void collect(const std::string& item, const ItemRegistry& reg, Ids& named, Ids& grouped) const {
    // Appends without clearing, so one pair of lists can gather over several items. Named and
    // group hits stay apart because fuel ranks them differently.
    const std::string name = reg.resolve_alias(item);
    if (const auto it = by_item.find(name); it != by_item.end())
      named.insert(named.end(), it->second.begin(), it->second.end());
    if (by_group.empty()) return;
    const ItemDef* def = reg.get(name);
    if (!def) return;
    for (const auto& [group, rating] : def->groups) {
      // A rating of zero or less is no membership, the same rule as in craft_item_matches.
      if (rating <= 0) continue;
      if (const auto it = by_group.find(group); it != by_group.end())
        grouped.insert(grouped.end(), it->second.begin(), it->second.end());
    }
  }
};

// Restores registration order and drops repeats, which arise when two different grid items are
// both in the group a shapeless recipe is filed under.
void sort_unique(Ids& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Describes shaped, shapeless and cooking recipes whose input has the form their type calls for;
// the rest, fuel and tool repair included, give nullopt. The Index constructor uses this as its
// test for by_output.
std::optional<CraftRecipeInfo> info_of(const CraftRecipe& r) {
  if (!r.output) return std::nullopt;
  CraftRecipeInfo info;
  info.type = r.type;
  info.output = *r.output;
  if (const auto* rows = shaped_rows(r); rows && r.type == CraftType::shaped) {
    // The rows are not trimmed here, only padded to the longest: a,b and c give width 2 and the
    // items a, b, c, "".
    for (const auto& row : *rows) info.width = std::max(info.width, int(row.size()));
    for (const auto& row : *rows)
      for (int x = 0; x < info.width; ++x)
        info.items.push_back(x < int(row.size()) ? row[x] : std::string());
    return info;
  }
  if (const auto* list = shapeless_list(r); list && r.type == CraftType::shapeless) {
    info.items = *list;
    return info;
  }
  if (const auto* input = single_input(r); input && r.type == CraftType::cooking) {
    info.method = CraftMethod::cooking;
    info.width = 1;
    info.items = {*input};
    return info;
  }
  return std::nullopt;
}

}  // namespace

// Holds ids instead of pointers, so growth of the recipe vector cannot leave them dangling.
// generation and count record the state it was built from, for the staleness test in index().
struct CraftRegistry::Index {
  uint64_t generation = 0;
  size_t count = 0;
  std::unordered_map<std::string, CellIndex> shaped;  // by shape key, then first cell
  std::unordered_map<size_t, CellIndex> shapeless;    // by item count, then first ingredient
  Ids toolrepair;
  CellIndex cooking, fuel;
  std::unordered_map<std::string, Ids> by_output;  // recipes the queries describe

  Index(const std::vector<CraftRecipe>& recipes, const ItemRegistry& reg)
      : generation(reg.generation()), count(recipes.size()) {
    for (uint32_t id = 0; id < recipes.size(); ++id) {
      const CraftRecipe& r = recipes[id];
      switch (r.type) {
        case CraftType::shaped:
          if (const auto* rows = shaped_rows(r)) {
            const Shape s = trim(*rows);
            // A matching grid has the same key, and its first filled cell must fit the recipe's
            // first filled cell, so filing under that cell misses nothing. Recipes with no filled
            // cell are left out, as they cannot match.
            if (s.width > 0) shaped[s.key()].add(s.first_filled(), id, reg);
          }
          break;
        case CraftType::shapeless:
          if (const auto* list = shapeless_list(r)) {
            const auto want = shapeless_wanted(*list);
            // Any grid item could be the one for the first ingredient, so the lookup has to try
            // every distinct item in the grid.
            if (!want.empty()) shapeless[want.size()].add(want.front(), id, reg);
          }
          break;
        case CraftType::toolrepair:
          // Repair recipes name no input, so there is nothing to key them by.
          toolrepair.push_back(id);
          break;
        case CraftType::cooking:
        case CraftType::fuel:
          if (const auto* input = single_input(r); input && !input->empty())
            (r.type == CraftType::cooking ? cooking : fuel).add(*input, id, reg);
          break;
      }
      // Every id stored here has a description, which get_all_craft_recipes relies on when it
      // dereferences info_of. Ids are added in ascending order, so the lists need no sorting.
      if (info_of(r)) {
        const ItemStack out = ItemStack::parse(*r.output, &reg);
        if (!out.empty()) by_output[reg.resolve_alias(out.name)].push_back(id);
      }
    }
  }
};

// Defined here, where Index is complete, because unique_ptr must be able to delete it.
CraftRegistry::CraftRegistry() = default;
CraftRegistry::~CraftRegistry() = default;

// Leaves the index as it is; the changed count makes the next query rebuild it.
void CraftRegistry::add(CraftRecipe recipe) { recipes_.push_back(std::move(recipe)); }

const CraftRegistry::Index& CraftRegistry::index(const ItemRegistry& reg) const {
  // Recipes can only be added, so their count is enough to notice a change. The generation covers
  // the item registry, whose aliases and groups are built into the keys. The returned reference
  // holds until the next rebuild.
  if (!index_ || index_->count != recipes_.size() || index_->generation != reg.generation())
    index_ = std::make_unique<Index>(recipes_, reg);
  return *index_;
}

CraftResult CraftRegistry::get_craft_result(const CraftGrid& grid, const ItemRegistry& reg) const {
  const Index& ix = index(reg);
  const GridView g(grid);
  const auto first_match = [&](const Ids& ids) -> std::optional<CraftResult> {
    for (const uint32_t id : ids)
      if (auto r = try_recipe(recipes_[id], g, reg)) return r;
    return std::nullopt;
  };
  Ids named, grouped;
  switch (grid.method) {
    case CraftMethod::fuel:
    case CraftMethod::cooking: {
      if (g.used.size() != 1) break;
      (grid.method == CraftMethod::fuel ? ix.fuel : ix.cooking)
          .collect(g.used.front(), reg, named, grouped);
      if (grid.method == CraftMethod::fuel) {
        // An entry for the item itself beats one for a group it is in.
        sort_unique(named);
        sort_unique(grouped);
        if (auto r = first_match(named)) return *r;
        if (auto r = first_match(grouped)) return *r;
        break;
      }
      // For cooking, named and group recipes compete on equal terms: the one registered first
      // wins.
      named.insert(named.end(), grouped.begin(), grouped.end());
      sort_unique(named);
      if (auto r = first_match(named)) return *r;
      break;
    }
    case CraftMethod::normal: {
      // An empty grid has no first filled cell to look up.
      if (g.shape.width > 0)
        if (const auto it = ix.shaped.find(g.shape.key()); it != ix.shaped.end())
          it->second.collect(g.shape.first_filled(), reg, named, grouped);
      if (const auto it = ix.shapeless.find(g.used.size()); it != ix.shapeless.end()) {
        // Each name is looked up once; repeats would only collect the same ids again.
        const std::unordered_set<std::string> distinct(g.used.begin(), g.used.end());
        for (const auto& item : distinct) it->second.collect(item, reg, named, grouped);
      }
      if (g.used.size() == 2) named.insert(named.end(), ix.toolrepair.begin(), ix.toolrepair.end());
      // All kinds go into one list before sorting, so registration order decides between them: a
      // shapeless recipe with id 4 is tried before a shaped one with id 7.
      named.insert(named.end(), grouped.begin(), grouped.end());
      sort_unique(named);
      if (auto r = first_match(named)) return *r;
      break;
    }
  }
  CraftResult none;
  // Without a match the grid comes back unchanged.
  none.decremented_input = grid.items;
  return none;
}

CraftResult CraftRegistry::scan_craft_result(const CraftGrid& grid, const ItemRegistry& reg) const {
  const GridView g(grid);
  if (grid.method == CraftMethod::fuel) {
    // The first pass takes entries that name an item, the second those that name a group. Recipes
    // of other types with a single input also get here, and try_recipe turns them down.
    for (const bool groups : {false, true})
      for (const auto& r : recipes_) {
        const std::string* cell = single_input(r);
        if (!cell || is_group_cell(*cell) != groups) continue;
        if (auto res = try_recipe(r, g, reg)) return *res;
      }
  } else {
    for (const auto& r : recipes_)
      if (auto res = try_recipe(r, g, reg)) return *res;
  }
  CraftResult none;
  none.decremented_input = grid.items;
  return none;
}

std::vector<CraftRecipeInfo> CraftRegistry::get_all_craft_recipes(const std::string& output,
                                                                  const ItemRegistry& reg) const {
  std::vector<CraftRecipeInfo> out;
  const Index& ix = index(reg);
  const auto it = ix.by_output.find(reg.resolve_alias(output));
  if (it == ix.by_output.end()) return out;
  for (const uint32_t id : it->second) out.push_back(*info_of(recipes_[id]));
  return out;
}

std::optional<CraftRecipeInfo> CraftRegistry::get_craft_recipe(const std::string& output,
                                                               const ItemRegistry& reg) const {
  const Index& ix = index(reg);
  const auto it = ix.by_output.find(reg.resolve_alias(output));
  if (it == ix.by_output.end()) return std::nullopt;
  // front() is valid because a key enters by_output only together with an id.
  return info_of(recipes_[it->second.front()]);
}

bool craft_item_matches(const std::string& cell, const std::string& item, const ItemRegistry& reg) {
  if (item.empty()) return false;
  if (!is_group_cell(cell)) return reg.resolve_alias(cell) == reg.resolve_alias(item);
  const std::string groups = cell.substr(kGroupPrefix.size());
  size_t start = 0;
  while (true) {
    const size_t comma = groups.find(',', start);
    const std::string g = groups.substr(start, comma == std::string::npos ? comma : comma - start);
    // Each listed group must have a positive rating, and an empty name fails, so "group:" and
    // "group:a," match nothing. For "group:a,b" the first round tests a and moves start to 2; the
    // second finds no comma, tests b and ends the loop.
    if (g.empty() || reg.get_item_group(item, g) <= 0) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace kel
