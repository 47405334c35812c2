#pragma once
// The protection mod's load steps, in the order init.cpp runs them, and the pieces they
// share.
#include <string>
#include <string_view>
#include <vector>

#include "mods/protector/table.hpp"

namespace mods::protector {

// settings.cpp: the settings of the table (radius, punishments).
void load_settings(kel::EngineApi& api, Table& t);
// translator.cpp
Translator make_translator(kel::EngineApi& api);
std::string substitute(std::string_view text, const std::vector<std::string>& args);
// members.cpp: the member list functions.
void load_members(Table& t);
// Whether a name is among the space-separated names of a members text.
bool members_contain(std::string_view members, std::string_view name);
// The non-empty pieces of a text split at spaces.
std::vector<std::string> split_names(std::string_view text);
// rule.cpp: the protection rule.
void load_rule(kel::EngineApi& api, Table& t);
// query.cpp: the protection query with its punishments.
void load_query(kel::EngineApi& api, Table& t);
void punish(kel::EngineApi& api, const Table& t, kel::Player& player, kel::Vec3 pos);
// form.cpp: the member form and its submissions.
void load_form(kel::EngineApi& api, Table& t);
void load_form_callback(kel::EngineApi& api);
// Handles a submission of a member form; false for forms of other names.
bool on_member_form(kel::EngineApi& api, const std::string& player, const std::string& formname,
                    const std::map<std::string, std::string>& fields);
// nodes.cpp: the protector nodes, their recipes, the overlap check and the display.
void load_overlap_check(kel::EngineApi& api, Table& t);
void load_nodes(kel::EngineApi& api);
void load_display(kel::EngineApi& api);
// pvp.cpp: the player-versus-player rule.
void load_pvp(kel::EngineApi& api, Table& t);
// removal.cpp: the removal command and its periodic action.
void load_removal(kel::EngineApi& api);
// Replaces the protector at pos by air when its owner is on the removal list.
void remove_listed_protector(kel::EngineApi& api, kel::NodePos pos);

}  // namespace mods::protector
