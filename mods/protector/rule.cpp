#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::protector {

namespace {

bool holds_bypass(kel::EngineApi& api, const std::string& name) {
  // "" is an explosion: it belongs to no account.
  if (name.empty()) return false;
  const kel::PrivSet privs = api.get_player_privs(name);
  return privs.count("delprotect") || privs.count("protection_bypass");
}

void tell(kel::EngineApi& api, const std::string& name, const std::string& text) {
  if (!name.empty()) api.chat_send_player(name, text);
}

void report(kel::EngineApi& api, const Table& t, const std::string& name,
            const kel::ProtectorEntry& e) {
  tell(api, name, t.S("This area is owned by @1.", {e.owner}));
  tell(api, name, t.S("Protection located at: @1", {kel::pos_to_string(e.pos)}));
  if (!e.members.empty()) tell(api, name, t.S("Members: @1.", {e.members}));
}

}  // namespace

void load_rule(kel::EngineApi& api, Table& t) {
  t.can_dig = [&api, &t](int r, std::optional<kel::Vec3> pos, const std::string& digger,
                         bool onlyowner, int infolevel) {
    if (!pos) return false;
    const int level = infolevel == kRefusalNoBypass ? kRefusal : infolevel;
    // The index knows every protector, in memory or not, so no block is read here.
    const kel::NodePos p = kel::round_pos(*pos);
    const kel::NodePos d{r, r, r};
    std::vector<const kel::ProtectorEntry*> found;
    api.map.protectors().find_in_area(p - d, p + d, found);
    // Copied: the messages below may run code that changes the index.
    std::vector<kel::ProtectorEntry> list;
    list.reserve(found.size());
    for (const auto* e : found) list.push_back(*e);
    for (const kel::ProtectorEntry& e : list) {
      if (e.owner != digger && (onlyowner || !members_contain(e.members, digger))) {
        // The bypass privileges answer as if no protector stood here; asking the account
        // only now keeps the common question (no protector near) free of the lookup.
        if (infolevel == kRefusal && holds_bypass(api, digger)) return true;
        if (level == kRefusal) tell(api, digger, t.S("This area is owned by @1!", {e.owner}));
        if (level == kReport) report(api, t, digger, e);
        return false;
      }
      if (level == kReport) {
        report(api, t, digger, e);
        return false;
      }
    }
    if (level == kReport) {
      tell(api, digger, t.S("This area is not protected."));
      tell(api, digger, t.S("You can build here."));
    }
    return true;
  };
}

}  // namespace mods::protector
