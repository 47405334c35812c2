#pragma once
// Craft recipes and the craft queries.
//
// Kinds: shaped (rows of cells, "" for an empty cell; matched at any offset of the grid with
// empty rows and columns trimmed, not mirrored), shapeless (a list; every item used once, in any
// order), tool repair (two tools of one name combine their remaining uses), cooking (one input,
// cook time) and fuel (one input, burn time; an entry naming the item itself beats one naming a
// group). A cell may name an item or "group:a[,b...]" (the item must be in every group).
//
// Registration keeps every recipe as given, also one the query can never match (a shaped
// recipe without rows): checking recipes is the recipe checker's job, not the registry's.
//
// The queries go through an index (by trimmed shape and first item or group, by item count,
// by input item or group, by output), built on the first query after a registration or a
// change of the item registry, so a query looks only at recipes that could match.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/items/item_stack.hpp"

namespace kel {

class ItemRegistry;

enum class CraftType { shaped, shapeless, toolrepair, cooking, fuel };

// The input of a recipe: one item (cooking, fuel), a list (shapeless) or rows (shaped).
using CraftInput =
    std::variant<std::string, std::vector<std::string>, std::vector<std::vector<std::string>>>;

struct CraftRecipe {
  CraftType type = CraftType::shaped;
  std::optional<std::string> output;  // an item string; none for fuel and tool repair
  std::optional<CraftInput> recipe;
  // (input item, item given back in its place), e.g. a bucket for a bucket of water.
  std::vector<std::pair<std::string, std::string>> replacements;
  std::optional<double> cooktime;  // cooking; default 3
  std::optional<double> burntime;  // fuel; default 1
  double additional_wear = 0;      // tool repair, in fractions of a full tool
};

enum class CraftMethod { normal, cooking, fuel };

struct CraftGrid {
  CraftMethod method = CraftMethod::normal;
  int width = 3;
  std::vector<ItemStack> items;  // row by row
};

struct CraftResult {
  ItemStack item;   // empty when nothing matches (always empty for fuel)
  double time = 0;  // cook or burn time; 0 when nothing matches
  // The grid after one craft: one item taken from every used slot; a replacement takes the
  // slot it emptied, others go to `replacements`.
  std::vector<ItemStack> decremented_input;
  std::vector<ItemStack> replacements;
};

// A recipe as the recipe queries describe it (the craft guide shows these).
struct CraftRecipeInfo {
  CraftMethod method = CraftMethod::normal;  // "normal" for shaped and shapeless
  CraftType type = CraftType::shaped;
  int width = 0;                   // 0 for shapeless; else the length of the longest row
  std::vector<std::string> items;  // by cell, row by row ("" = empty); the input for cooking
  std::string output;              // the item string as registered
  bool operator==(const CraftRecipeInfo&) const = default;
};

class CraftRegistry {
 public:
  CraftRegistry();
  ~CraftRegistry();
  CraftRegistry(const CraftRegistry&) = delete;
  CraftRegistry& operator=(const CraftRegistry&) = delete;

  void add(CraftRecipe recipe);
  const std::vector<CraftRecipe>& recipes() const { return recipes_; }
  // The first recipe, in registration order, that the grid matches (for fuel the item-named
  // entries before the group ones).
  CraftResult get_craft_result(const CraftGrid& grid, const ItemRegistry& reg) const;
  // The same answer by trying every recipe in order, without the index: the reference the
  // index is checked against.
  CraftResult scan_craft_result(const CraftGrid& grid, const ItemRegistry& reg) const;
  // The first recipe, in registration order, that makes the item (aliases resolved); nothing
  // for an item no shaped, shapeless or cooking recipe makes.
  std::optional<CraftRecipeInfo> get_craft_recipe(const std::string& output,
                                                  const ItemRegistry& reg) const;
  // Every recipe that makes the item, in registration order.
  std::vector<CraftRecipeInfo> get_all_craft_recipes(const std::string& output,
                                                     const ItemRegistry& reg) const;

  static constexpr double kDefaultCookTime = 3;
  static constexpr double kDefaultBurnTime = 1;

 private:
  struct Index;
  const Index& index(const ItemRegistry& reg) const;

  std::vector<CraftRecipe> recipes_;
  mutable std::unique_ptr<Index> index_;
};

// Whether a stack fits a recipe cell: the same item (aliases resolved) or one in the groups.
bool craft_item_matches(const std::string& cell, const std::string& item, const ItemRegistry& reg);

}  // namespace kel
