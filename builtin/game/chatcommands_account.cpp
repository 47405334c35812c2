// Account and privilege commands. Passwords never reach a log line or a reply.
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "builtin/game/auth.hpp"
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "platform/core/text.hpp"
#include "platform/script/password.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

// The setting is read on every call, and when it is absent only interact and shout count as basic.
// Granting and revoking both measure a caller without "privs" against this set.
kel::PrivSet basic_privs(kel::EngineApi& api) {
  return string_to_privs(api.settings.get("basic_privs").value_or("interact,shout"));
}

std::vector<std::string> to_list(const kel::PrivSet& privs) { return {privs.begin(), privs.end()}; }

// A handler with no get_auth function counts as having no accounts, so grant and revoke then
// refuse every target.
bool account_exists(kel::EngineApi& api, const std::string& name) {
  const auto& get_auth = get_auth_handler(api).get_auth;
  return get_auth && get_auth(name).has_value();
}

// Reads the privileges back through the engine. Grant and revoke therefore call it only after
// set_player_privs, so that the reply shows the stored result.
std::string privileges_reply(kel::EngineApi& api, const std::string& name) {
  return "Privileges of " + name + ": " + privs_to_string(api.get_player_privs(name), " ");
}

// The first run of non-blanks that is followed by one blank and at least one character:
// the name, and everything after that blank.
std::optional<std::pair<std::string, std::string>> split_name_rest(std::string_view param) {
  // Leading blanks are skipped, but only one blank is taken as the separator. " sam fly" gives
  // start 1 and blank 4, so "sam" and "fly"; "sam  fly" gives "sam" and " fly", with the second
  // blank kept; "sam " gives nothing because no character follows the blank.
  const size_t start = param.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const size_t blank = param.find(' ', start);
  if (blank == std::string_view::npos || blank + 1 >= param.size()) return std::nullopt;
  return std::pair{std::string(param.substr(start, blank - start)),
                   std::string(param.substr(blank + 1))};
}

// Shared by "grant" and "grantme". All checks run against local sets, and the target's stored
// privileges are written once at the end, so a refusal at any point leaves the account unchanged.
CmdResult grant_privileges(kel::EngineApi& api, const std::string& caller,
                           const std::string& target, const std::string& priv_text) {
  const kel::PrivSet caller_privs = api.get_player_privs(caller);
  const bool may_all = caller_privs.count("privs") > 0;
  // Two levels may pass: "privs" allows any registered privilege, while "basic_privs" allows only
  // those in the basic set, which the loop below enforces name by name.
  if (!may_all && !caller_privs.count("basic_privs"))
    return CmdResult::failure("Your privileges are insufficient.");
  if (!account_exists(api, target))
    return CmdResult::failure("Player " + target + " does not exist.");

  kel::PrivSet grant = string_to_privs(priv_text);
  // The word must be the entire text. The parsed set is dropped and rebuilt from the registry, so
  // every name in it is registered. A caller holding only "basic_privs" is still refused as soon
  // as one of them is not basic.
  if (priv_text == "all") {
    grant.clear();
    for (const auto& [name, def] : api.registered_privileges) grant.insert(name);
  }
  // Starting from what the target already holds makes the grant an addition. Granting a privilege
  // already held changes nothing, since this is a set.
  kel::PrivSet privs = api.get_player_privs(target);
  const kel::PrivSet basic = basic_privs(api);
  std::string unknown;
  for (const auto& p : grant) {
    // One name outside the basic set refuses the entire request. With the default basic set and a
    // "basic_privs" caller, "interact,teleport" inserts interact into the local copy, then returns
    // at teleport, and nothing is stored.
    if (!basic.count(p) && !may_all) return CmdResult::failure("Your privileges are insufficient.");
    // Unknown names are collected instead of returned at once, so a single reply lists them all.
    // The permission test comes first, so a caller without "privs" who names something not basic
    // gets the refusal and not this message.
    if (!api.registered_privileges.count(p)) unknown += "Unknown privilege: " + p + "\n";
    privs.insert(p);
  }
  if (!unknown.empty()) return CmdResult::failure(unknown);

  set_player_privs(api, target, privs);
  // By now each granted name has been found in the registry, so only the two player names are
  // escaped for the log. The revoke counterpart has no such check and escapes its list as well.
  api.log.action(kel::escape_control(caller) + " granted (" + kel::join(to_list(grant), ", ") +
                 ") privileges to " + kel::escape_control(target));
  // Granting to oneself sends no extra message, because the command's reply already shows the new
  // privileges.
  if (target != caller)
    api.chat_send_player(target,
                         caller + " granted you privileges: " + kel::join(to_list(grant), " "));
  return CmdResult::success(privileges_reply(api, target));
}

// Follows the order of grant_privileges: caller's rights, parameters, account, each name, then one
// write. It parses its own parameter, so a caller without either privilege is turned away before
// any usage message.
CmdResult revoke_privileges(kel::EngineApi& api, const std::string& caller,
                            const std::string& param) {
  const bool may_all = api.check_player_privs(caller, {"privs"}).ok;
  if (!may_all && !api.check_player_privs(caller, {"basic_privs"}).ok)
    return CmdResult::failure("Your privileges are insufficient.");
  const auto parsed = split_name_rest(param);
  if (!parsed) return CmdResult::failure("Invalid parameters (see /help revoke)");
  const auto& [target, priv_text] = *parsed;
  if (!account_exists(api, target))
    return CmdResult::failure("Player " + target + " does not exist.");

  const kel::PrivSet revoke = string_to_privs(priv_text);
  const kel::PrivSet basic = basic_privs(api);
  // Names are tested only against the basic set, not against the registry, so a holder of "privs"
  // can also remove a privilege that is no longer registered. "all" is not expanded here as it is
  // in a grant.
  for (const auto& p : revoke)
    if (!basic.count(p) && !may_all) return CmdResult::failure("Your privileges are insufficient.");

  // For "all" the set stays empty, and storing it strips everything from the target. Otherwise the
  // listed names are taken out of the current set: {fly, interact, shout} without fly leaves
  // {interact, shout}. Erasing a name that is not held does nothing.
  kel::PrivSet privs;
  if (priv_text != "all") {
    privs = api.get_player_privs(target);
    for (const auto& p : revoke) privs.erase(p);
  }
  set_player_privs(api, target, privs);
  api.log.action(kel::escape_control(caller) + " revoked (" +
                 kel::escape_control(kel::join(to_list(revoke), ", ")) + ") privileges from " +
                 kel::escape_control(target));
  if (target != caller)
    api.chat_send_player(
        target, caller + " revoked privileges from you: " + kel::join(to_list(revoke), " "));
  return CmdResult::success(privileges_reply(api, target));
}

CmdResult set_password_command(kel::EngineApi& api, const std::string& caller,
                               std::string_view param) {
  // A name, then either blanks and a password (to the end), or optional blanks only.
  if (param.empty() || param[0] == ' ') return CmdResult::failure("Name field required");
  // With no blank, find returns npos and the minimum turns it into the end of the text. "sam"
  // gives name_end 3, pw_start 3 and an empty password; "sam  my pass" gives name_end 3, pw_start
  // 5 and the password "my pass". Blanks inside or after the password belong to it.
  const size_t name_end = std::min(param.find(' '), param.size());
  const std::string name(param.substr(0, name_end));
  const size_t pw_start = std::min(param.find_first_not_of(' ', name_end), param.size());
  const std::string_view password = param.substr(pw_start);

  // An empty password means clearing, so "/setpassword sam" has the same stored result as
  // "/clearpassword sam". The two verb forms keep the messages in step with what was done.
  const bool setting = !password.empty();
  const char* const done = setting ? "set" : "cleared";
  const char* const does = setting ? "sets" : "clears";
  // The name goes into the hash along with the password, so it must be the same name the entry is
  // stored under. Clearing stores an empty string and not the hash of an empty password.
  set_player_password(api, name, setting ? kel::hash_password(name, password) : std::string());
  if (name != caller)
    api.chat_send_player(name, std::string("Your password was ") + done + " by " + caller);
  api.log.action(kel::escape_control(caller) + " " + does + " password of " +
                 kel::escape_control(name) + ".");
  return CmdResult::success("Password of player \"" + name + "\" " + done);
}

CmdResult clear_password_command(kel::EngineApi& api, const std::string& caller,
                                 const std::string& name) {
  // The entire parameter is the name: nothing is trimmed or split, so a blank in it becomes part
  // of the name.
  if (name.empty()) return CmdResult::failure("Name field required");
  set_player_password(api, name, "");
  api.log.action(kel::escape_control(caller) + " clears password of " + kel::escape_control(name) +
                 ".");
  return CmdResult::success("Password of player \"" + name + "\" cleared");
}

// Formats seconds since the Unix epoch in UTC, whatever the server's time zone: 0 gives
// "1970-01-01T00:00:00Z".
std::string iso_utc(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r returns null when the year does not fit in its int field. The bare number is then
  // shown, since tm would hold no usable date.
  if (!gmtime_r(&t, &tm)) return kel::fmt_num(double(seconds));
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Binds a command function of this file to the engine.
template <class F>
auto bind(kel::EngineApi& api, F f) {
  // The function is copied into the closure but the engine is held by reference, so the engine
  // must outlive the registered command. The closure puts the engine in front of the caller's name
  // and the parameter.
  return
      [&api, f](const std::string& name, const std::string& param) { return f(api, name, param); };
}

}  // namespace

void register_admin_command(kel::EngineApi& api) {
  register_chatcommand(
      api, "admin",
      {.description = "Show the name of the server owner",
       .func = bind(api, [](kel::EngineApi& a, const std::string&, const std::string&) {
         if (const auto admin = a.settings.get("name"))
           return CmdResult::success("The administrator of this server is " + *admin + ".");
         return CmdResult::failure("There's no administrator named in the config file.");
       })});
}

// "grant", "grantme" and "revoke" declare no required privileges because either of two is enough,
// which their functions test themselves. A requirement listed here would have to be kept in line
// with those tests.
void register_account_commands(kel::EngineApi& api) {
  register_chatcommand(
      api, "privs",
      {.params = "<name>",
       .description = "print out privileges of player",
       .func = bind(api, [](kel::EngineApi& a, const std::string& caller, const std::string& p) {
         // A parameter of blanks only trims to nothing and so means the caller, just like no
         // parameter.
         const std::string name = kel::trim(p);
         return CmdResult::success(privileges_reply(a, name.empty() ? caller : name));
       })});
  register_chatcommand(
      api, "grant",
      {.params = "<name> <privilege>|all",
       .description = "Give privilege to player",
       .func = bind(api, [](kel::EngineApi& a, const std::string& caller, const std::string& p) {
         const auto parsed = split_name_rest(p);
         if (!parsed) return CmdResult::failure("Invalid parameters (see /help grant)");
         return grant_privileges(a, caller, parsed->first, parsed->second);
       })});
  register_chatcommand(
      api, "grantme",
      {.params = "<privilege>|all",
       .description = "Grant privileges to yourself",
       .func = bind(api, [](kel::EngineApi& a, const std::string& caller, const std::string& p) {
         if (p.empty()) return CmdResult::failure("Invalid parameters (see /help grantme)");
         // The caller is also the target, so the entire parameter is the privilege text and no
         // name is split off. The same permission checks apply as for granting to somebody else.
         return grant_privileges(a, caller, caller, p);
       })});
  register_chatcommand(api, "revoke",
                       {.params = "<name> <privilege>|all",
                        .description = "Remove privilege from player",
                        .func = bind(api, revoke_privileges)});
  register_chatcommand(
      api, "setpassword",
      {.params = "<name> <password>",
       .description = "set given password",
       .privs = {"password"},
       .func = bind(api, [](kel::EngineApi& a, const std::string& caller, const std::string& p) {
         return set_password_command(a, caller, p);
       })});
  register_chatcommand(api, "clearpassword",
                       {.params = "<name>",
                        .description = "set empty password",
                        .privs = {"password"},
                        .func = bind(api, clear_password_command)});
  register_chatcommand(
      api, "auth_reload",
      {.description = "reload authentication data",
       .privs = {"server"},
       .func = bind(api, [](kel::EngineApi& a, const std::string&, const std::string&) {
         // The handler's result sets both the success flag and the text, so a failed reload is
         // reported as a failed command.
         const bool ok = auth_reload(a);
         return CmdResult{ok, ok ? "Done." : "Failed."};
       })});
}

void register_last_login_command(kel::EngineApi& api) {
  register_chatcommand(
      api, "last-login",
      {.params = "[name]",
       .description = "Get the last login time of a player",
       .func = bind(api, [](kel::EngineApi& a, const std::string& caller, const std::string& p) {
         // The parameter is used as it stands, without the trimming that "privs" does. The
         // reference binds to one of the two arguments and makes no copy.
         const std::string& name = p.empty() ? caller : p;
         const auto& get_auth = get_auth_handler(a).get_auth;
         const auto entry = get_auth ? get_auth(name) : std::nullopt;
         // Three cases end in the same "unknown" reply: a handler without get_auth, a name without
         // an account, and an account without a recorded login. Both optionals must be tested
         // before the time is read.
         if (entry && entry->last_login)
           return CmdResult::success("Last login time was " + iso_utc(*entry->last_login));
         return CmdResult::failure("Last login time is unknown");
       })});
}

}  // namespace builtin::game
