#pragma once
// Player accounts: the helpers both authentication back ends share (privilege set texts,
// name encoding, the add-on handler, forwarding to the active handler, the login record)
// and the account-file back end, which keeps every account in memory and in auth.txt.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

// ---- privilege set texts ----

// Splits at every delimiter; each piece trimmed of white space; empty pieces dropped.
kel::PrivSet string_to_privs(std::string_view text, std::string_view delim = ",");
std::string privs_to_string(const kel::PrivSet& privs, std::string_view delim = ",");

// ---- account names in the file ----

// Every byte but ASCII letters, digits, "_", space and "-" as "%XX" (upper case), then each
// space as "+": the result holds no ":" and no line feed.
std::string uri_encode(std::string_view text);
// "+" to space, then "%XX" to its byte unless the pair mixes upper- and lower-case letters.
std::string uri_decode(std::string_view text);

// ---- handlers ----

// Which handler is active: the add-on one once a mod registered it, else the built-in one.
struct AuthHandlers {
  kel::AuthHandler builtin_auth_handler;
  std::optional<kel::AuthHandler> registered_auth_handler;
};

// Installs the one add-on handler; a second registration raises kel::ScriptError.
void register_authentication_handler(kel::EngineApi& api, kel::AuthHandler handler);
// The active handler (through the engine's slot, so a replacement is followed).
kel::AuthHandler& get_auth_handler(kel::EngineApi& api);

// Forward to the active handler looked up at the call; false when it lacks the operation.
bool set_player_password(kel::EngineApi& api, const std::string& name,
                         const std::string& password_hash);
bool set_player_privs(kel::EngineApi& api, const std::string& name, const kel::PrivSet& privs);
bool auth_reload(kel::EngineApi& api);

// The stored privileges plus what the game gives without a grant: the single-player
// privileges in a single-player game, every privilege to the server's administrator.
kel::PrivSet effective_privileges(kel::EngineApi& api, const std::string& name,
                                  const kel::PrivSet& stored);
// The privileges of a new account, from "default_privs" (or "default_privs_creative").
kel::PrivSet new_account_privileges(kel::EngineApi& api);

// What both back ends install while they load: the handler slot and the join callback
// that records the login.
void install_auth_common(kel::EngineApi& api);

// ---- the account file ----

struct AuthFileRead {
  enum class Status { ok, missing, unreadable };
  Status status = Status::ok;
  std::string error;  // the file-access error text when not ok
  int lines = 0;      // lines counted, empty ones included
  // Valid lines in file order; a name may come more than once (the later one wins).
  std::vector<std::pair<std::string, kel::AuthEntry>> entries;
};

// Reads auth.txt. Invalid lines are printed to the console and skipped; a CR before a line
// feed is ignored. A missing file is logged at "info"; an unreadable one is left to the
// caller to report.
AuthFileRead read_auth_file(kel::EngineApi& api, const std::filesystem::path& path);
// Writes every entry to a temporary file beside `path` and renames it over the old file,
// so a failure leaves the old file whole. Raises kel::ScriptError, before touching any
// file, for an entry the format cannot hold, and when the write fails.
void write_auth_file(const std::filesystem::path& path,
                     const std::map<std::string, kel::AuthEntry>& entries);

// State of the file back end.
struct FileAuth {
  std::filesystem::path auth_file_path;
  std::map<std::string, kel::AuthEntry> auth_table;
  // Lower-case name to an account of that name, so the pre-join check does not scan.
  std::unordered_map<std::string, std::string> lower_names;
  // Accounts changed since auth.txt was last written: the world save writes the file (at
  // most once a second), not every change.
  std::set<std::string> changed;
};

// Loads the file back end: reads auth.txt, installs the built-in handler, the pre-join
// check and the shared parts, and has the world save write auth.txt when accounts changed.
// Raises when auth.txt exists but cannot be read, rather than starting without the accounts
// and overwriting them at the first change.
void load_file_auth(kel::EngineApi& api);

}  // namespace builtin::game
