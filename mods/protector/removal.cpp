/*
 * Clears the protectors of chosen owners: the delprot command stores the names in the table, and a
 * periodic action compares each protector it visits with them. The list stays in force until "-"
 * empties it or new names replace it, so protectors met later are cleared too.
 */
#include <algorithm>

#include "builtin/game/chatcommands.hpp"
#include "mods/protector/loader.hpp"

namespace mods::protector {

void remove_listed_protector(kel::EngineApi& api, kel::NodePos pos) {
  const Table& t = table(api);
  if (t.removal_names.empty()) return;
  const std::string owner = api.map.meta(pos).get_string("owner");
  const std::vector<std::string> names = split_names(t.removal_names);
  // Whole names are compared, case included. split_names yields no empty piece, so a protector
  // without an owner never matches.
  if (std::find(names.begin(), names.end(), owner) != names.end())
    api.map.set_node(pos, kel::Node{"air", 0, 0});
}

void load_removal(kel::EngineApi& api) {
  Table& t = table(api);
  kel::ChatCommandDef def;
  def.params = "";
  def.description =
      t.S("Remove Protectors near players with names provided (separate names with spaces)");
  def.privs = {"server"};
  def.func = [&api](const std::string& name, const std::string& param) {
    Table& tt = table(api);
    if (param.empty()) {
      api.chat_send_player(name, tt.S("Protector Names to remove: @1", {tt.removal_names}));
    } else if (param == "-") {
      api.chat_send_player(name, tt.S("Name List Reset"));
      tt.removal_names.clear();
    } else {
      // The new text replaces the earlier names; it does not add to them.
      tt.removal_names = param;
    }
    return kel::CmdResult::none();
  };
  builtin::game::register_chatcommand(api, "delprot", std::move(def));

  kel::AbmDef abm;
  abm.nodenames = {"protector:protect", "protector:protect2"};
  abm.interval = 8;
  abm.chance = 1;
  abm.catch_up = false;
  abm.action = [&api](kel::NodePos pos, const kel::Node&) { remove_listed_protector(api, pos); };
  api.register_abm(std::move(abm));
}

}  // namespace mods::protector
