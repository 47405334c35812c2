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
};

class Mods {
 public:
  void add(ModDef def);
  bool has(const std::string& name) const;
  // Names in load order: dependencies first, otherwise in catalogue order. A missing hard
  // dependency or a cycle raises std::runtime_error naming the mod.
  std::vector<std::string> load_order() const;
  // Loads every mod of the catalogue, or only the named ones and what they depend on.
  void load_all(EngineApi& api, const std::optional<std::vector<std::string>>& only = {});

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
