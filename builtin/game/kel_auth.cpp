#include "builtin/game/kel_auth.hpp"

#include <cmath>
#include <system_error>

#include "builtin/game/auth.hpp"
#include "builtin/key_value_storage.hpp"
#include "platform/core/text.hpp"
#include "platform/script/password.hpp"

namespace builtin::game {

namespace {

std::string key_of(const std::string& name) { return kAuthPrefix + name; }

kel::Value to_record(const KvAccount& account) {
  kel::Value privileges = kel::Value::object();  // an empty set stays an object
  for (const auto& p : account.entry.privileges) privileges[p] = true;
  kel::Value record = kel::Value::object();
  record["password"] = account.entry.password;
  record["privileges"] = std::move(privileges);
  if (account.entry.last_login) record["last_login"] = *account.entry.last_login;
  if (account.name) record["name"] = *account.name;
  return record;
}

// Members of the wrong type read as absent, so a damaged record cannot stop the server.
KvAccount from_record(const kel::Value& record) {
  KvAccount a;
  if (!record.is_object()) return a;
  if (const auto it = record.find("password"); it != record.end() && it->is_string())
    a.entry.password = it->get<std::string>();
  if (const auto it = record.find("privileges"); it != record.end() && it->is_object())
    for (const auto& [priv, held] : it->items())
      if (held.is_boolean() && held.get<bool>()) a.entry.privileges.insert(priv);
  if (const auto it = record.find("last_login"); it != record.end() && it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && std::abs(v) < 9.2e18) a.entry.last_login = int64_t(std::floor(v));
  }
  if (const auto it = record.find("name"); it != record.end() && it->is_string())
    a.name = it->get<std::string>();
  return a;
}

// The cached account, else the stored one (then cached); nothing when there is none.
KvAccount* read_account(kel::EngineApi& api, const std::string& name) {
  auto& kv = api.table<KvAuth>();
  if (const auto it = kv.auth_table.find(name); it != kv.auth_table.end()) return &it->second;
  const auto record = kv_get(api, key_of(name), kAuthDb);
  if (!record) return nullptr;
  return &kv.auth_table.insert_or_assign(name, from_record(*record)).first->second;
}

// Writes the account (the given one, else the cached one) and drops it from the cache, so
// the next read comes from the store. True when stored.
bool save_account(kel::EngineApi& api, const std::string& name,
                  std::optional<KvAccount> account = std::nullopt) {
  auto& kv = api.table<KvAuth>();
  if (!account) {
    const auto it = kv.auth_table.find(name);
    if (it == kv.auth_table.end()) return false;
    account = std::move(it->second);
  }
  kv.auth_table.erase(name);
  const auto put = kv_put(api, key_of(name), to_record(*account), kAuthDb);
  return put && *put;
}

// An account change that was not stored is raised, as the file back end raises a failed
// write, so nobody is told it took effect.
void save_or_raise(kel::EngineApi& api, const std::string& name,
                   std::optional<KvAccount> account = std::nullopt) {
  if (!save_account(api, name, std::move(account)))
    throw kel::ScriptError("The account of " + kel::quote_q(name) + " could not be stored");
}

void convert_auth_file(kel::EngineApi& api) {
  auto& kv = api.table<KvAuth>();
  const std::filesystem::path& path = kv.auth_file_path;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  AuthFileRead file = read_auth_file(api, path);
  if (file.status != AuthFileRead::Status::ok) return;
  api.log.action("Converting auth to kv " + path.string() + " ");
  bool all_stored = true;
  // One transaction for the whole file, not one sync per account.
  const bool batched = api.kv.begin();
  try {
    for (auto& [name, entry] : file.entries) {
      if (read_account(api, name)) {
        api.print("Player [" + name + "] already converted, skipping");
        continue;
      }
      if (!save_account(api, name, KvAccount{std::move(entry), name})) all_stored = false;
    }
  } catch (...) {
    if (batched) api.kv.rollback();
    kv.auth_table.clear();
    throw;
  }
  if (batched && !api.kv.commit()) all_stored = false;
  kv.auth_table.clear();
  if (!all_stored) {
    // Kept for the next start, which converts what is missing and skips the rest.
    api.log.error("Not every account of " + path.string() +
                  " could be stored; the file is kept for the next start");
    return;
  }
  std::filesystem::path old = path;
  old += ".old";
  std::filesystem::rename(path, old, ec);
  api.log.action("Converted " + std::to_string(file.lines) +
                 " players. auth.txt renamed to auth.txt.old ");
}

void create_auth(kel::EngineApi& api, const std::string& name, const std::string& password_hash) {
  api.log.info("Built-in authentication handler adding player '" + kel::escape_control(name) + "'");
  save_or_raise(api, name,
                KvAccount{{password_hash, new_account_privileges(api), api.time_now()}, {}});
}

kel::AuthHandler make_kv_handler(kel::EngineApi& api) {
  kel::AuthHandler h;
  h.get_auth = [&api](const std::string& name) -> std::optional<kel::AuthEntry> {
    auto& kv = api.table<KvAuth>();
    // The store can be used only once the world runs: the first lookup converts.
    if (!kv.converted) {
      convert_auth_file(api);
      kv.converted = true;
    }
    if (name.empty()) return std::nullopt;
    const KvAccount* a = read_account(api, name);
    if (!a) return std::nullopt;
    return kel::AuthEntry{a->entry.password, effective_privileges(api, name, a->entry.privileges),
                          a->entry.last_login};
  };
  h.create_auth = [&api](const std::string& name, const std::string& password_hash) {
    create_auth(api, name, password_hash);
  };
  h.set_password = [&api](const std::string& name, const std::string& password_hash) {
    KvAccount* a = read_account(api, name);
    if (!a) {
      create_auth(api, name, password_hash);
      return true;
    }
    api.log.info("Built-in authentication handler setting password of player '" +
                 kel::escape_control(name) + "'");
    a->entry.password = password_hash;
    save_or_raise(api, name);
    return true;
  };
  h.set_privileges = [&api](const std::string& name, const kel::PrivSet& privileges) {
    KvAccount* a = read_account(api, name);
    if (!a) {
      // An empty default password is stored as no password, as a join without one is.
      const std::string pw = api.settings.get("default_password").value_or("");
      create_auth(api, name, pw.empty() ? std::string() : kel::hash_password(name, pw));
      a = read_account(api, name);
      if (!a) throw kel::ScriptError("The account of " + kel::quote_q(name) + " was not stored");
    }
    a->entry.privileges = privileges;
    save_or_raise(api, name);
    // After the write, so nobody is told of privileges that were not stored.
    api.notify_authentication_modified(name);
  };
  h.reload = [] { return true; };
  h.record_login = [&api](const std::string& name) {
    KvAccount* a = read_account(api, name);
    if (!a) throw kel::ScriptError("record_login: no account for player " + kel::quote_q(name));
    a->entry.last_login = api.time_now();
    save_or_raise(api, name);
  };
  return h;
}

}  // namespace

void load_kv_auth(kel::EngineApi& api) {
  auto& kv = api.table<KvAuth>();
  kv.auth_file_path = api.world_path().string() + "/auth.txt";
  kv.auth_table.clear();
  kv.converted = false;
  api.table<AuthHandlers>().builtin_auth_handler = make_kv_handler(api);
  install_auth_common(api);
}

}  // namespace builtin::game
