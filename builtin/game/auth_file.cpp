// The account-file back end: every account in memory and in auth.txt in the world folder.
#include <cmath>
#include <system_error>

#include "builtin/game/auth.hpp"
#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"
#include "platform/script/password.hpp"

namespace builtin::game {

namespace {

// The bounds sit just inside the int64_t range of about 9.22e18, since converting a larger double
// is undefined. Fractions round down: 12.7 gives 12 and -0.5 gives -1.
std::optional<int64_t> read_last_login(const std::string& field) {
  const auto v = kel::parse_number(field);
  if (!v || *v < -9.2e18 || *v > 9.2e18) return std::nullopt;
  return static_cast<int64_t>(std::floor(*v));
}

// The name only has to be non-empty, because uri_encode escapes the separators in it. The hash and
// the privileges are written raw: a ':' would shift the fields, a line feed would split the
// record, and a comma would turn one privilege into two.
void check_entry(const std::string& name, const kel::AuthEntry& entry) {
  auto refuse = [&](const std::string& what) {
    throw kel::ScriptError("Cannot write the account of " + kel::quote_q(name) +
                           " to auth.txt: " + what);
  };
  if (name.empty()) refuse("the name is empty");
  if (entry.password.find_first_of(":\n") != std::string::npos)
    refuse("the password hash holds \":\" or a line feed");
  for (const auto& p : entry.privileges)
    if (p.find_first_of(",:\n") != std::string::npos)
      refuse("the privilege " + kel::quote_q(p) + " holds \",\", \":\" or a line feed");
}

std::string lower_key(const std::string& name) { return kel::to_lower_ascii(name); }

void rebuild_lower_names(FileAuth& fa) {
  fa.lower_names.clear();
  // When names differ only in case, the first in table order is kept: with "Bob" and "bob", the
  // key "bob" leads to "Bob".
  for (const auto& [name, entry] : fa.auth_table) fa.lower_names.try_emplace(lower_key(name), name);
}

// Stores the entry, for the world save to write. An entry the file could not hold is
// refused (ScriptError) before anything changes.
void commit(kel::EngineApi& api, FileAuth& fa, const std::string& name, kel::AuthEntry entry) {
  // Has to precede try_emplace, which would otherwise leave a blank account in the table when the
  // entry is refused.
  check_entry(name, entry);
  auto [it, inserted] = fa.auth_table.try_emplace(name);
  it->second = std::move(entry);
  // An account already in the table has its lower-case key covered, so only a new name needs one.
  // An earlier account under the same key keeps it.
  if (inserted) fa.lower_names.try_emplace(lower_key(name), name);
  fa.changed.insert(name);
  api.mark_dirty();
}

// Reads the file into the table. A missing file changes nothing; an unreadable one changes
// nothing either and gives its error text. Accounts changed since the last write keep their
// change (the file does not have it yet).
std::optional<std::string> read_into_table(kel::EngineApi& api, FileAuth& fa) {
  AuthFileRead r = read_auth_file(api, fa.auth_file_path);
  if (r.status == AuthFileRead::Status::unreadable) return r.error;
  // On a reload this keeps the accounts in memory and counts as success.
  if (r.status == AuthFileRead::Status::missing) return std::nullopt;
  // Built aside and moved in at the end, so the old table is still there to supply the unsaved
  // accounts below. Accounts that are neither in the file nor in changed disappear with the swap.
  std::map<std::string, kel::AuthEntry> table;
  for (auto& [name, entry] : r.entries) table.insert_or_assign(std::move(name), std::move(entry));
  for (const std::string& name : fa.changed)
    if (const auto it = fa.auth_table.find(name); it != fa.auth_table.end())
      table.insert_or_assign(name, it->second);
  fa.auth_table = std::move(table);
  rebuild_lower_names(fa);
  api.notify_authentication_modified();
  return std::nullopt;
}

std::string unreadable_text(const FileAuth& fa, const std::string& error) {
  return fa.auth_file_path.string() + " could not be opened for reading (" + error + ")";
}

void create_auth(kel::EngineApi& api, FileAuth& fa, const std::string& name,
                 const std::string& password_hash) {
  api.log.info("Built-in authentication handler adding player '" + kel::escape_control(name) + "'");
  // The commit can refuse the hash or a default privilege, in which case no account is created.
  commit(api, fa, name, kel::AuthEntry{password_hash, new_account_privileges(api), api.time_now()});
}

kel::AuthHandler make_file_handler(kel::EngineApi& api) {
  kel::AuthHandler h;
  h.get_auth = [&api](const std::string& name) -> std::optional<kel::AuthEntry> {
    const auto& fa = api.table<FileAuth>();
    const auto it = fa.auth_table.find(name);
    if (it == fa.auth_table.end()) return std::nullopt;
    // The extra privileges are worked out at each lookup and go into the returned copy, so a
    // changed setting takes effect without touching the stored set.
    return kel::AuthEntry{it->second.password,
                          effective_privileges(api, name, it->second.privileges),
                          it->second.last_login};
  };
  h.create_auth = [&api](const std::string& name, const std::string& password_hash) {
    create_auth(api, api.table<FileAuth>(), name, password_hash);
  };
  h.set_password = [&api](const std::string& name, const std::string& password_hash) {
    auto& fa = api.table<FileAuth>();
    const auto it = fa.auth_table.find(name);
    // Setting a password for an unknown name creates the account, with the default privileges of a
    // new one.
    if (it == fa.auth_table.end()) {
      create_auth(api, fa, name, password_hash);
      return true;
    }
    api.log.info("Built-in authentication handler setting password of player '" +
                 kel::escape_control(name) + "'");
    // Edited as a copy, so a hash that commit refuses leaves the stored entry as it was.
    kel::AuthEntry entry = it->second;
    entry.password = password_hash;
    commit(api, fa, name, std::move(entry));
    return true;
  };
  h.set_privileges = [&api](const std::string& name, const kel::PrivSet& privileges) {
    auto& fa = api.table<FileAuth>();
    // An unknown account is created first, with the default password; the default privileges it
    // starts with are then replaced by the requested ones below.
    if (!fa.auth_table.count(name)) {
      // An empty default password is stored as no password, as a join without one is.
      const std::string pw = api.settings.get("default_password").value_or("");
      create_auth(api, fa, name, pw.empty() ? std::string() : kel::hash_password(name, pw));
    }
    // Looked up only now, because the account may just have been added above. at() finds it, since
    // create_auth raises if it could not store it.
    kel::AuthEntry entry = fa.auth_table.at(name);
    entry.privileges = privileges;
    commit(api, fa, name, std::move(entry));
    // After the change is taken, so nobody is told of privileges the file refused.
    api.notify_authentication_modified(name);
  };
  h.reload = [&api] {
    auto& fa = api.table<FileAuth>();
    if (const auto error = read_into_table(api, fa)) {
      api.log.error(unreadable_text(fa, *error) + "; the accounts in memory are kept");
      return false;
    }
    return true;
  };
  h.record_login = [&api](const std::string& name) {
    auto& fa = api.table<FileAuth>();
    const auto it = fa.auth_table.find(name);
    // Unlike the setters, a login does not create a missing account.
    if (it == fa.auth_table.end())
      throw kel::ScriptError("record_login: no account for player " + kel::quote_q(name));
    kel::AuthEntry entry = it->second;
    entry.last_login = api.time_now();
    commit(api, fa, name, std::move(entry));
  };
  return h;
}

}  // namespace

AuthFileRead read_auth_file(kel::EngineApi& api, const std::filesystem::path& path) {
  AuthFileRead r;
  std::error_code err;
  auto text = kel::read_whole_file(path, err);
  if (!text) {
    r.error = err.message();
    // Only a file that does not exist means a new world. Any other failure, such as denied access,
    // may hide real accounts and must not pass for an empty list.
    if (err != std::errc::no_such_file_or_directory) {
      r.status = AuthFileRead::Status::unreadable;
      return r;
    }
    r.status = AuthFileRead::Status::missing;
    api.log.info(path.string() + " could not be opened for reading (" + r.error +
                 "); assuming new world");
    return r;
  }
  std::string_view rest = *text;
  while (!rest.empty()) {
    // The last line may lack its line feed: end is then npos, substr takes all that is left, and
    // rest becomes empty, which ends the loop. A final line feed does not count as one more line.
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++r.lines;
    // The carriage return would otherwise stay attached to the last field. A line holding nothing
    // else becomes empty and is skipped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Name, hash, privileges, last login. Splitting before decoding matters: a ':' in a name is
    // still "%3A" here. Three fields are enough, and those after the fourth are ignored.
    const auto fields = kel::split(line, ":");
    std::string name = fields.size() >= 3 ? uri_decode(fields[0]) : std::string();
    // An empty name could never be written back, so it would block every later write.
    if (name.empty()) {
      api.print("Invalid line in auth.txt:" + std::to_string(r.lines) + " " + kel::quote_q(line));
      continue;
    }
    // A last login that is absent or out of range leaves the account valid, just without a login
    // time.
    kel::AuthEntry entry{fields[1], string_to_privs(fields[2]),
                         fields.size() >= 4 ? read_last_login(fields[3]) : std::nullopt};
    r.entries.emplace_back(std::move(name), std::move(entry));
  }
  return r;
}

void write_auth_file(const std::filesystem::path& path,
                     const std::map<std::string, kel::AuthEntry>& entries) {
  std::string text;
  // The map yields names in sorted order, so the same accounts give the same text. The whole text
  // is built before the file is written.
  for (const auto& [name, entry] : entries) {
    // Entries that came from the file did not pass through commit, so the check is made here too.
    check_entry(name, entry);
    text += uri_encode(name);
    text += ':';
    text += entry.password;
    text += ':';
    text += privs_to_string(entry.privileges);
    text += ':';
    // No recorded login leaves the field empty, though its ':' is still written.
    if (entry.last_login) text += std::to_string(*entry.last_login);
    text += '\n';
  }
  // Account hashes are secrets: the file is readable by its owner only.
  if (const auto ec = kel::write_file_atomically(path, text, 0600))
    throw kel::ScriptError(path.string() + " could not be opened for writing: " + ec.message());
}

void load_file_auth(kel::EngineApi& api) {
  auto& fa = api.table<FileAuth>();
  // Set before the read below, which takes its path from here. The table may hold state from an
  // earlier load, and a leftover name in changed would mark it for writing.
  fa.auth_file_path = api.world_path().string() + "/auth.txt";
  fa.auth_table.clear();
  fa.lower_names.clear();
  fa.changed.clear();
  // Starting without the accounts would overwrite them at the first change.
  if (const auto error = read_into_table(api, fa))
    throw kel::ScriptError(unreadable_text(fa, *error));

  // Reached only once the accounts are read, so a failed load installs neither the handler nor the
  // save hook.
  api.table<AuthHandlers>().builtin_auth_handler = make_file_handler(api);
  install_auth_common(api);
  api.add_save_participant({.dirty = [&api] { return !api.table<FileAuth>().changed.empty(); },
                            .write =
                                [&api] {
                                  auto& table = api.table<FileAuth>();
                                  write_auth_file(table.auth_file_path, table.auth_table);
                                  // Cleared after the write: if that raises, the names stay
                                  // marked, the next save tries again, and a reload still prefers
                                  // the entries in memory.
                                  table.changed.clear();
                                }});

  api.on_prejoinplayer.add(
      api.mods.current_origin(),
      [&api](const std::string& name, const std::string&) -> std::optional<std::string> {
        const auto& table = api.table<FileAuth>();
        // An exact match passes first, so accounts that already differ only in case can both still
        // join.
        if (table.auth_table.count(name)) return std::nullopt;
        // Reached for new names only: with "Bob" registered, "bob" is turned away and the message
        // names "Bob".
        const auto it = table.lower_names.find(lower_key(name));
        if (it == table.lower_names.end()) return std::nullopt;
        return "\nCannot create new player called '" + name + "'. " + "Another account called '" +
               it->second + "' is already registered. " +
               "Please check the spelling if it's your account " + "or use a different nickname.";
      });
}

}  // namespace builtin::game
