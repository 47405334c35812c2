#pragma once
// The protection mod's shared table `protector` (api.table<mods::protector::Table>()): its
// settings, the translator, the member list functions, the protection rule, the overlap
// check, the member form builder, and the protection query it replaced. Other mods reach the
// functions through the table when they call, so replacing one changes every caller.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace mods::protector {

// The translator: a text and its arguments (none: the text comes back unchanged).
using Translator =
    std::function<std::string(const std::string& text, const std::vector<std::string>& args)>;

// What the rule says for an infolevel (see can_dig).
enum InfoLevel { kSilent = 0, kRefusal = 1, kReport = 2, kRefusalNoBypass = 3 };

struct Table {
  // ---- settings, read once while the mod loads ----
  int radius = 5;                  // "protector_radius": half the side of a protected cube
  bool drop = false;               // "protector_drop"
  bool flip = false;               // "protector_flip"
  double hurt = 0;                 // "protector_hurt"
  bool pvp = false;                // "protector_pvp"
  double spawn = 0;                // "protector_pvp_spawn"
  kel::Vec3 spawn_point{0, 2, 0};  // "static_spawnpoint"
  // The owner names whose protectors the removal command clears (space separated).
  std::string removal_names;

  Translator translator;
  // The protection query in place before this mod replaced it.
  std::function<kel::IsProtectedFn> old_is_protected;

  // ---- functions ----
  // True when the name may change the position; false when a protector refuses. `digger`
  // "" is an explosion; `onlyowner` makes members count as strangers.
  std::function<bool(int r, std::optional<kel::Vec3> pos, const std::string& digger, bool onlyowner,
                     int infolevel)>
      can_dig;
  std::function<std::vector<std::string>(kel::MetaRef meta)> get_member_list;
  std::function<void(kel::MetaRef meta, const std::vector<std::string>& list)> set_member_list;
  std::function<bool(kel::MetaRef meta, const std::string& name)> is_member;
  std::function<void(kel::MetaRef meta, const std::string& name)> add_member;
  std::function<void(kel::MetaRef meta, const std::string& name)> del_member;
  std::function<std::optional<kel::ItemStack>(kel::ItemStack& itemstack, kel::Object* placer,
                                              kel::PointedThing pt)>
      check_overlap;
  std::function<std::string(kel::MetaRef meta)> generate_formspec;

  // Shorthand for translator(text, args).
  std::string S(const std::string& text, const std::vector<std::string>& args = {}) const {
    return translator(text, args);
  }
};

inline Table& table(kel::EngineApi& api) { return api.table<Table>(); }

// The node kinds that protect.
inline const std::vector<std::string>& protector_nodes() {
  static const std::vector<std::string> names{"protector:protect", "protector:protect2"};
  return names;
}

// The member form's name for a protector: "protector:node_" and the position text.
inline constexpr const char* kFormPrefix = "protector:node_";

}  // namespace mods::protector
