#include "mods/protector/init.hpp"

#include "builtin/game/privileges.hpp"
#include "mods/protector/loader.hpp"

namespace mods::protector {

namespace {

void load(kel::EngineApi& api) {
  Table& t = api.emplace_table<Table>();
  kel::PrivilegeDef priv;
  priv.description = "Ignore player protection";
  builtin::game::register_privilege(api, "delprotect", std::move(priv));
  // Read once: a change takes effect at the next start.
  load_settings(api, t);
  t.translator = make_translator(api);
  load_members(t);
  load_form(api, t);
  load_rule(api, t);
  // The query is replaced before the nodes exist, so their hooks meet the new one.
  load_query(api, t);
  load_overlap_check(api, t);
  load_nodes(api);
  load_form_callback(api);
  load_display(api);
  load_pvp(api, t);
  load_removal(api);
  api.print("[MOD] " + t.S("Protector") + " loaded");
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "protector";
  def.depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::protector
