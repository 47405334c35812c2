#pragma once
// The key-value back end of the accounts: one record per account in the database
// "players_auth" under "auth_" and the name, read when needed. The first account lookup of a
// start converts an auth.txt left in the world folder into records and moves it aside.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

inline constexpr const char* kAuthDb = "players_auth";
inline constexpr const char* kAuthPrefix = "auth_";

// An account as its record holds it; `name` is there only in records the conversion wrote.
struct KvAccount {
  kel::AuthEntry entry;
  std::optional<std::string> name;
};

// State of the key-value back end.
struct KvAuth {
  std::filesystem::path auth_file_path;
  // Accounts read from the store and not saved since: a cache, not a list of all accounts.
  std::map<std::string, KvAccount> auth_table;
  bool converted = false;  // the conversion of auth.txt ran in this start
};

// Loads the back end: installs the built-in handler and the shared parts. Reads nothing; no
// pre-join check.
void load_kv_auth(kel::EngineApi& api);

}  // namespace builtin::game
