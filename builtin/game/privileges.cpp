/*
 * Fills the engine's registered_privileges map with named rights. Both forms of register_privilege
 * end in the one that takes a full definition, which checks the name, fills absent fields and then
 * stores the entry. load_privileges sends its fixed table down the same path, so the built-in
 * entries obey the same rules as later registrations.
 */
#include "builtin/game/privileges.hpp"

#include <array>
#include <utility>

#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

// Trimming must leave the name unchanged: "fly " is refused, while a blank inside, as in "my
// priv", is accepted.
bool valid_privilege_name(const std::string& name) {
  if (name.empty() || kel::trim(name) != name) return false;
  for (const char c : name) {
    // Unsigned, because with a signed char the bytes of UTF-8 text would be negative and fail the
    // test against 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || c == ':' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

struct BuiltinPrivilege {
  const char* name;
  const char* description;
  bool give_to_singleplayer;
};

constexpr std::array<BuiltinPrivilege, 18> builtin_privileges{{
    {"interact", "Can interact with things and modify the world", true},
    {"teleport", "Can use /teleport command", true},
    {"bring", "Can teleport other players", true},
    {"settime", "Can use /time", true},
    {"privs", "Can modify privileges", true},
    {"basic_privs", "Can modify 'shout' and 'interact' privileges", true},
    {"server", "Can do server maintenance stuff", true},
    {"protection_bypass", "Can bypass node protection in the world", false},
    {"shout", "Can speak in chat", true},
    {"ban", "Can ban and unban players", true},
    {"kick", "Can kick players", true},
    {"give", "Can use /give and /giveme", true},
    {"password", "Can use /setpassword and /clearpassword", true},
    {"fly", "Can fly using the free_move mode", false},
    {"fast", "Can walk fast using the fast_move mode", false},
    {"noclip", "Can fly through walls", false},
    {"rollback", "Can use the rollback functionality", true},
    {"zoom", "Can zoom the camera", true},
}};

}  // namespace

void register_privilege(kel::EngineApi& api, const std::string& name, kel::PrivilegeDef def) {
  // The account file joins privileges with "," inside ":"-separated fields.
  if (!valid_privilege_name(name))
    throw kel::ScriptError("register_privilege: invalid privilege name " + kel::quote_q(name));
  // Only an absent field is filled; an explicit false, as "fly" has in the table, is kept.
  if (!def.give_to_singleplayer) def.give_to_singleplayer = true;
  if (!def.description) def.description = "(no description)";
  // A second registration under the same name replaces the whole definition; nothing of the
  // earlier one is merged.
  api.registered_privileges.insert_or_assign(name, std::move(def));
}

void register_privilege(kel::EngineApi& api, const std::string& name,
                        std::optional<std::string> description) {
  kel::PrivilegeDef def;
  def.description = std::move(description);
  register_privilege(api, name, std::move(def));
}

void load_privileges(kel::EngineApi& api) {
  for (const auto& p : builtin_privileges) {
    kel::PrivilegeDef def;
    def.description = p.description;
    def.give_to_singleplayer = p.give_to_singleplayer;
    register_privilege(api, p.name, std::move(def));
  }
}

}  // namespace builtin::game
