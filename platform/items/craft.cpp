#include "platform/items/craft.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/items/item_def.hpp"
#include "platform/items/registry.hpp"

namespace kel {

namespace {

constexpr std::string_view kGroupPrefix = "group:";

bool is_group_cell(const std::string& cell) { return cell.rfind(kGroupPrefix, 0) == 0; }

// The non-empty part of a grid of names, trimmed to its bounding box.
struct Shape {
  int width = 0, height = 0;
  std::vector<std::string> cells;  // row by row, "" = empty
};

Shape trim(const std::vector<std::vector<std::string>>& rows) {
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
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x)
      s.cells.push_back(x < int(rows[y].size()) ? rows[y][x] : std::string());
  return s;
}

std::vector<std::vector<std::string>> grid_rows(const CraftGrid& grid) {
  std::vector<std::vector<std::string>> rows;
  const int w = std::max(grid.width, 1);
  for (size_t i = 0; i < grid.items.size(); ++i) {
    if (i % size_t(w) == 0) rows.emplace_back();
    rows.back().push_back(grid.items[i].empty() ? std::string() : grid.items[i].name);
  }
  return rows;
}

std::vector<std::string> used_names(const CraftGrid& grid) {
  std::vector<std::string> out;
  for (const auto& s : grid.items)
    if (!s.empty()) out.push_back(s.name);
  return out;
}

bool matches_shaped(const std::vector<std::vector<std::string>>& recipe, const CraftGrid& grid,
                    const ItemRegistry& reg) {
  const Shape want = trim(recipe);
  const Shape have = trim(grid_rows(grid));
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
  for (size_t j = 0; j < have.size(); ++j) {
    if (used[j] || !craft_item_matches(want[i], have[j], reg)) continue;
    used[j] = true;
    if (assign(want, i + 1, have, used, reg)) return true;
    used[j] = false;
  }
  return false;
}

bool matches_shapeless(const std::vector<std::string>& recipe, const CraftGrid& grid,
                       const ItemRegistry& reg) {
  std::vector<std::string> want;
  for (const auto& c : recipe)
    if (!c.empty()) want.push_back(c);
  const std::vector<std::string> have = used_names(grid);
  if (want.empty() || want.size() != have.size()) return false;
  std::vector<bool> used(have.size(), false);
  return assign(want, 0, have, used, reg);
}

bool matches_single(const CraftRecipe& r, const CraftGrid& grid, const ItemRegistry& reg) {
  const auto* cell = r.recipe ? std::get_if<std::string>(&*r.recipe) : nullptr;
  const std::vector<std::string> have = used_names(grid);
  return cell && !cell->empty() && have.size() == 1 && craft_item_matches(*cell, have[0], reg);
}

// Two tools of one name give one with their remaining uses together, less the extra wear.
std::optional<ItemStack> repair(const CraftRecipe& r, const CraftGrid& grid,
                                const ItemRegistry& reg) {
  std::vector<const ItemStack*> used;
  for (const auto& s : grid.items)
    if (!s.empty()) used.push_back(&s);
  if (used.size() != 2 || used[0]->name != used[1]->name) return std::nullopt;
  const ItemDef* def = reg.get(used[0]->name);
  if (!def || def->type != ItemType::tool || def->group("disable_repair") > 0) return std::nullopt;
  const int64_t uses =
      (int64_t(WEAR_BREAK) - used[0]->wear) + (int64_t(WEAR_BREAK) - used[1]->wear);
  const double extra = std::round(r.additional_wear * double(WEAR_BREAK));
  if (!std::isfinite(extra)) return std::nullopt;
  const double wear = double(WEAR_BREAK) - double(uses) + extra;
  if (wear >= double(WEAR_BREAK)) return std::nullopt;
  // A bonus can take the wear below nothing; a stack's wear is never negative.
  return ItemStack(def->name, 1, static_cast<uint16_t>(std::clamp(wear, 0.0, double(WEAR_MAX))));
}

void take_one_each(const CraftRecipe& r, const CraftGrid& grid, const ItemRegistry& reg,
                   CraftResult& out) {
  out.decremented_input = grid.items;
  std::vector<bool> pair_used(r.replacements.size(), false);
  for (auto& slot : out.decremented_input) {
    if (slot.empty()) continue;
    const std::string name = slot.name;
    slot.take_item(1);
    for (size_t k = 0; k < r.replacements.size(); ++k) {
      if (pair_used[k] || !craft_item_matches(r.replacements[k].first, name, reg)) continue;
      pair_used[k] = true;
      ItemStack back = ItemStack::parse(r.replacements[k].second, &reg);
      if (back.empty()) break;
      if (slot.empty())
        slot = std::move(back);
      else
        out.replacements.push_back(std::move(back));
      break;
    }
  }
}

}  // namespace

bool craft_item_matches(const std::string& cell, const std::string& item, const ItemRegistry& reg) {
  if (item.empty()) return false;
  if (!is_group_cell(cell)) return reg.resolve_alias(cell) == reg.resolve_alias(item);
  const std::string groups = cell.substr(kGroupPrefix.size());
  size_t start = 0;
  while (true) {
    const size_t comma = groups.find(',', start);
    const std::string g = groups.substr(start, comma == std::string::npos ? comma : comma - start);
    if (g.empty() || reg.get_item_group(item, g) <= 0) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

CraftResult CraftRegistry::get_craft_result(const CraftGrid& grid, const ItemRegistry& reg) const {
  CraftResult result;
  result.decremented_input = grid.items;
  const auto found = [&](const CraftRecipe& r, ItemStack item, double time) {
    result.item = std::move(item);
    result.time = time;
    take_one_each(r, grid, reg, result);
    return result;
  };
  if (grid.method == CraftMethod::fuel) {
    // An entry for the item itself beats one for a group it is in.
    for (const bool groups : {false, true})
      for (const auto& r : recipes_) {
        if (r.type != CraftType::fuel || !matches_single(r, grid, reg)) continue;
        if (is_group_cell(std::get<std::string>(*r.recipe)) != groups) continue;
        return found(r, {}, r.burntime.value_or(kDefaultBurnTime));
      }
    return result;
  }
  for (const auto& r : recipes_) {
    const ItemStack output = r.output ? ItemStack::parse(*r.output, &reg) : ItemStack();
    if (grid.method == CraftMethod::cooking) {
      if (r.type == CraftType::cooking && !output.empty() && matches_single(r, grid, reg))
        return found(r, output, r.cooktime.value_or(kDefaultCookTime));
      continue;
    }
    switch (r.type) {
      case CraftType::shaped: {
        const auto* rows =
            r.recipe ? std::get_if<std::vector<std::vector<std::string>>>(&*r.recipe) : nullptr;
        if (rows && !output.empty() && matches_shaped(*rows, grid, reg)) return found(r, output, 0);
        break;
      }
      case CraftType::shapeless: {
        const auto* list = r.recipe ? std::get_if<std::vector<std::string>>(&*r.recipe) : nullptr;
        if (list && !output.empty() && matches_shapeless(*list, grid, reg))
          return found(r, output, 0);
        break;
      }
      case CraftType::toolrepair:
        if (auto repaired = repair(r, grid, reg)) return found(r, std::move(*repaired), 0);
        break;
      case CraftType::cooking:
      case CraftType::fuel:
        break;
    }
  }
  return result;
}

}  // namespace kel
