#include "platform/packages/craftitems/craftitems.hpp"

namespace kel::packages::craftitems {

namespace {

struct Row {
  const char* name;  // in the namespace "default:"; the image is "default_" + name + ".png"
  const char* description;
  Groups groups;
};

// "stick" and "book" are the groups that recipes and the bookshelf ask for.
const Row kRows[] = {
    {"stick", "Stick", {{"stick", 1}}},
    {"paper", "Paper", {}},
    {"book", "Book", {{"book", 1}}},
    {"coal_lump", "Coal Lump", {}},
    {"iron_lump", "Iron Lump", {}},
    {"copper_lump", "Copper Lump", {}},
    {"gold_lump", "Gold Lump", {}},
    {"mese_crystal", "Mese Crystal", {}},
    {"mese_crystal_fragment", "Mese Crystal Fragment", {}},
    {"diamond", "Diamond", {}},
    {"clay_lump", "Clay Lump", {}},
    {"steel_ingot", "Steel Ingot", {}},
    {"copper_ingot", "Copper Ingot", {}},
    {"bronze_ingot", "Bronze Ingot", {}},
    {"gold_ingot", "Gold Ingot", {}},
    {"clay_brick", "Clay Brick", {}},
    {"obsidian_shard", "Obsidian Shard", {}},
    {"flint", "Flint", {}},
};

}  // namespace

void register_craftitems(EngineApi& api) {
  for (const Row& row : kRows) {
    ItemDef def;
    def.description = row.description;
    def.inventory_image = std::string("default_") + row.name + ".png";
    def.groups = row.groups;
    api.register_craftitem(std::string("default:") + row.name, std::move(def));
  }
}

}  // namespace kel::packages::craftitems
