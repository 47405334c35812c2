/*
 * Checks that the items named in crafting recipes exist, and reports those that do not without
 * changing anything. Loading puts wrappers around the recipe and alias registration slots; each
 * wrapper passes its call on and then records it in the shared ModDebugging table. A timer later
 * walks the recorded recipes and tests each output and ingredient against the recorded aliases,
 * the registered items and the item groups. Registrations made before the wrappers are in place
 * are not recorded, so loading has to come before the mods register.
 */
#include "builtin/game/mod_debugging.hpp"

#include <utility>

#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

// Registered under exactly this name: aliases are followed only through the recorded ones.
bool registered_as(const kel::EngineApi& api, const std::string& name) {
  const kel::ItemDef* def = api.items.get(name);
  return def && def->name == name;
}

// Some registered item is in every group of the comma-joined list.
bool group_exists(const kel::EngineApi& api, const std::string& name) {
  std::vector<std::string> groups;
  for (std::string part : kel::split(name, ",")) {
    // Drops the prefix, 6 characters long, wherever it occurs: "group:wood,flammable" asks for one
    // item that is in both "wood" and "flammable". A name without the prefix is tried as a group
    // as well.
    for (size_t at; (at = part.find("group:")) != std::string::npos;) part.erase(at, 6);
    groups.push_back(std::move(part));
  }
  for (const kel::ItemDef* def : api.items.all()) {
    bool in_all = true;
    for (const auto& g : groups) in_all = in_all && def->group(g) > 0;
    if (in_all) return true;
  }
  return false;
}

void check_name(kel::EngineApi& api, const ModDebugging& md, const RecordedRecipe& r,
                const std::optional<std::string>& raw) {
  const std::string output = strip_name(r.recipe.output).value_or("");
  const auto name = strip_name(raw);
  if (!name) {
    api.log.error("nil in recipe for " + kel::escape_control(output));
    api.print(r.from);
    return;
  }
  std::string item = *name;
  // Looked up once, so an alias that points to another alias is resolved by one step only.
  if (const auto it = md.aliases.find(item); it != md.aliases.end()) item = it->second;
  if (registered_as(api, item) || group_exists(api, item)) return;
  api.log.error("missing item " + kel::escape_control(item) + " in recipe for " +
                kel::escape_control(output));
  api.print(r.from);
}

void check_recipe(kel::EngineApi& api, const ModDebugging& md, const RecordedRecipe& r) {
  check_name(api, md, r, r.recipe.output);
  // A recipe without input is reported through the same path as a missing name.
  if (!r.recipe.recipe) {
    check_name(api, md, r, std::nullopt);
    return;
  }
  const auto& input = *r.recipe.recipe;
  if (const auto* one = std::get_if<std::string>(&input)) {
    check_name(api, md, r, *one);
  } else if (const auto* list = std::get_if<std::vector<std::string>>(&input)) {
    for (const auto& cell : *list) check_name(api, md, r, cell);
  } else {
    for (const auto& row : std::get<std::vector<std::vector<std::string>>>(input))
      for (const auto& cell : row) check_name(api, md, r, cell);
  }
}

}  // namespace

// Reduces an item string to its bare name: quotes go first, then one leading colon, then leading
// spaces and all from the next space on. ":default:wood 4" gives "default:wood". Text that is
// empty or only spaces comes back without the cut.
std::optional<std::string> strip_name(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string s;
  for (const char c : *name)
    if (c != '"') s += c;
  if (!s.empty() && s.front() == ':') s.erase(0, 1);
  const size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) return s;
  return s.substr(start, s.find(' ', start) - start);
}

void load_mod_debugging(kel::EngineApi& api) {
  api.log.action("Mod debugging enabled");
  auto register_craft = api.register_craft.replace({});
  api.register_craft.set([&api, register_craft](kel::CraftRecipe recipe) {
    // The real registration runs first, so a recipe it rejects by throwing is never recorded.
    register_craft(recipe);
    // The stand-in for a stack trace: which mod registered it, and its place among them.
    auto& md = api.table<ModDebugging>();
    // Recipes without an output are not recorded, so they are neither checked nor counted in the
    // numbering below.
    if (!strip_name(recipe.output)) return;
    std::string from = "recipe #" + std::to_string(md.recipes.size() + 1) + " registered by mod " +
                       kel::quote_q(api.mods.current_origin());
    md.recipes.push_back({std::move(recipe), std::move(from)});
  });
  auto register_alias = api.register_alias.replace({});
  api.register_alias.set(
      [&api, register_alias](const std::string& alias, const std::string& target) {
        register_alias(alias, target);
        const auto a = strip_name(alias), t = strip_name(target);
        if (a && t) api.table<ModDebugging>().aliases.insert_or_assign(alias, target);
      });
  // Deferred to the timer, so a recipe may name an item that is registered after it.
  api.after(0, [&api] { check_recipes(api); });
}

void check_recipes(kel::EngineApi& api) {
  const ModDebugging& md = api.table<ModDebugging>();
  for (const auto& r : md.recipes) check_recipe(api, md, r);
}

}  // namespace builtin::game
