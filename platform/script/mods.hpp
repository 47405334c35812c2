#pragma once
// The mod catalogue and loader: mods are compiled in, each with its dependencies; the
// loader runs them so that every mod loads after the mods it depends on.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

class EngineApi;

struct ModDef {
  std::string name;
  std::vector<std::string> depends;
  std::vector<std::string> optional_depends;
  std::function<void(EngineApi&)> load;
  // A mod for tests and development, not for real games: false keeps it out unless enabled.
  bool load_by_default = true;
};

class Mods {
 public:
  void add(ModDef def);
  bool has(const std::string& name) const;
  // Names in load order: dependencies first, otherwise in catalogue order. A missing hard
  // dependency or a cycle raises std::runtime_error naming the mod.
  std::vector<std::string> load_order() const;
  // Loads the named mods and what they depend on; without names, every mod that loads by
  // default or that `enabled` (given the mod's name) enables, and what those depend on.
  void load_all(EngineApi& api, const std::optional<std::vector<std::string>>& only = {},
                const std::function<bool(const std::string&)>& enabled = {});

  // The mod being loaded, or nothing outside mod loading.
  const std::optional<std::string>& current() const { return current_; }
  // The mod name to record on a registration: the loading mod, else "??".
  std::string current_origin() const { return current_.value_or("??"); }
  const std::vector<std::string>& loaded() const { return loaded_; }

  // Runs fn with the current mod set to `mod` (the engine does this while a mod's
  // callback runs), restoring the previous one afterwards.
  template <class F>
  decltype(auto) with_current(const std::optional<std::string>& mod, F&& fn) {
    const auto saved = current_;
    current_ = mod;
    struct Restore {
      Mods& m;
      std::optional<std::string> saved;
      ~Restore() { m.current_ = saved; }
    } restore{*this, saved};
    return fn();
  }

 private:
  std::vector<ModDef> catalogue_;
  std::vector<std::string> loaded_;
  std::optional<std::string> current_;
};

}  // namespace kel
