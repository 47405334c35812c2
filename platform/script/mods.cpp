/*
 * Turns the mod catalogue into a dependency-first order and runs the load functions of the chosen
 * mods in it. load_all first orders the whole catalogue, then gathers the wanted names from the
 * roots through their dependencies, and last walks the order, skipping the rest. Cycles, missing
 * dependencies and unknown names therefore raise before any load function has run.
 */
#include "platform/script/mods.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace kel {

void Mods::add(ModDef def) {
  for (auto& m : catalogue_)
    if (m.name == def.name) {
      // Replaced in place, so the mod keeps its position in the catalogue and names stay unique
      // for the lookups.
      m = std::move(def);
      return;
    }
  catalogue_.push_back(std::move(def));
}

bool Mods::has(const std::string& name) const {
  return std::any_of(catalogue_.begin(), catalogue_.end(),
                     [&](const ModDef& m) { return m.name == name; });
}

std::vector<std::string> Mods::load_order() const {
  std::map<std::string, const ModDef*> by_name;
  for (const auto& m : catalogue_) by_name[m.name] = &m;
  std::vector<std::string> order;
  std::set<std::string> done, visiting;
  std::function<void(const ModDef&)> visit = [&](const ModDef& m) {
    if (done.count(m.name)) return;
    // visiting holds the mods on the current path, done the finished ones. If a needs b and b
    // needs a, the visit of a reaches b and then a again, whose second insert fails. Optional
    // dependencies count here too.
    if (!visiting.insert(m.name).second)
      throw std::runtime_error("Mod dependency cycle at mod '" + m.name + "'");
    for (const auto& d : m.depends) {
      const auto it = by_name.find(d);
      if (it == by_name.end())
        throw std::runtime_error("Mod '" + m.name + "' depends on missing mod '" + d + "'");
      visit(*it->second);
    }
    for (const auto& d : m.optional_depends)
      if (const auto it = by_name.find(d); it != by_name.end()) visit(*it->second);
    visiting.erase(m.name);
    done.insert(m.name);
    order.push_back(m.name);
  };
  for (const auto& m : catalogue_) visit(m);
  return order;
}

void Mods::load_all(EngineApi& api, const std::optional<std::vector<std::string>>& only,
                    const std::function<bool(const std::string&)>& enabled) {
  const std::vector<std::string> order = load_order();  // a missing dependency raises here
  std::vector<std::string> roots;
  if (only) {
    roots = *only;
  } else {
    for (const auto& m : catalogue_)
      if (m.load_by_default || (enabled && enabled(m.name))) roots.push_back(m.name);
  }
  std::map<std::string, const ModDef*> by_name;
  for (const auto& m : catalogue_) by_name[m.name] = &m;
  std::set<std::string> wanted;
  std::function<void(const std::string&)> want = [&](const std::string& n) {
    const auto it = by_name.find(n);
    if (it == by_name.end()) throw std::runtime_error("Unknown mod '" + n + "'");
    if (!wanted.insert(n).second) return;
    for (const auto& d : it->second->depends) want(d);
    // An optional dependency is followed only when it is itself a root; being optional shapes the
    // order but does not pull a mod in.
    for (const auto& d : it->second->optional_depends)
      if (by_name.count(d) && std::find(roots.begin(), roots.end(), d) != roots.end()) want(d);
  };
  for (const auto& n : roots) want(n);
  for (const auto& name : order) {
    if (!wanted.count(name)) continue;
    const auto it = std::find_if(catalogue_.begin(), catalogue_.end(),
                                 [&](const ModDef& m) { return m.name == name; });
    // The name is current while load runs, so registrations can record it; when load throws, the
    // mod is not listed as loaded.
    with_current(name, [&] {
      if (it->load) it->load(api);
    });
    loaded_.push_back(name);
  }
}

}  // namespace kel
