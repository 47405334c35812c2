/*
 * Stores byte strings in SQLite, one table per database name, through statements that are prepared
 * once per database and then reused. put, get and remove check the lengths, ask Impl::table for
 * the statements, bind the bytes and step once. Impl::table opens the file when needed and creates
 * a table only for put, so get and remove never add one. begin, commit and rollback work on the
 * same connection, so a transaction spans the writes to all databases.
 */
#include "platform/script/kv_store.hpp"

#include <sqlite3.h>

#include <limits>
#include <map>
#include <system_error>

#include "platform/core/sqlite_util.hpp"

namespace kel {

namespace {

using sqlite::DbPtr;
using sqlite::StmtPtr;
using sqlite::StmtUse;

// The table of a database: only [0-9a-f] follow the prefix, so no name can change the SQL.
std::string table_name(std::string_view database) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "kv_";
  for (const char c : database) {
    // Where char is signed, a byte above 127 would give a negative index without the cast. Each
    // byte becomes exactly two digits, so different names give different tables: "ab" becomes
    // kv_6162, and the empty name just kv_.
    const auto u = static_cast<unsigned char>(c);
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

// Binds bytes as a blob; an empty text stays an empty blob, never NULL.
bool bind_bytes(sqlite3_stmt* st, int index, std::string_view bytes) {
  if (bytes.empty()) return sqlite3_bind_zeroblob(st, index, 0) == SQLITE_OK;
  return sqlite3_bind_blob(st, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

// SQLite takes these lengths as int, so this check must come before the casts in bind_bytes.
bool fits(std::string_view bytes) {
  return bytes.size() <= size_t(std::numeric_limits<int>::max());
}

}  // namespace

struct KvStore::Impl {
  struct Table {
    StmtPtr put, get, del;
  };

  std::filesystem::path file;
  DbPtr db;  // declared before the statements, so they are finalized first
  StmtPtr table_exists;
  // Keyed by the database name as given, not by the encoded table name. Map nodes do not move, so
  // the pointers table() hands out stay valid as further databases are added.
  std::map<std::string, Table, std::less<>> tables;

  bool open() {
    if (db) return true;
    DbPtr handle = sqlite::open_wal(file);
    if (!handle) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle.get(),
                           "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1", -1, &st,
                           nullptr) != SQLITE_OK)
      return false;
    table_exists.reset(st);
    // Set last: when the prepare above fails, db stays null and the next call tries again from the
    // start.
    db = std::move(handle);
    return true;
  }

  bool exists(const std::string& name) {
    const StmtUse use{table_exists.get()};
    if (sqlite3_bind_text(use.st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      return false;
    return sqlite3_step(use.st) == SQLITE_ROW;
  }

  StmtPtr prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return StmtPtr(st);
  }

  // The statements of a database, or nothing when the store is unusable (failed set) or,
  // with create false, nothing is stored in that database yet (failed left clear).
  Table* table(std::string_view database, bool create, bool& failed) {
    failed = false;
    std::error_code ec;
    if (!create && !db && !std::filesystem::exists(file, ec)) return nullptr;
    // From here on an early return with null means failure, unless the flag is cleared again. A
    // cached hit returns with it still set, so callers may read it only when they get null.
    failed = true;
    if (!open()) return nullptr;
    if (const auto it = tables.find(database); it != tables.end()) return &it->second;
    const std::string name = table_name(database);
    if (create) {
      const std::string sql =
          "CREATE TABLE IF NOT EXISTS " + name + " (key BLOB PRIMARY KEY, value BLOB NOT NULL)";
      if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    } else if (!exists(name)) {
      failed = false;
      return nullptr;
    }
    Table t;
    t.put = prepare("INSERT INTO " + name +
                    " (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = "
                    "excluded.value");
    t.get = prepare("SELECT value FROM " + name + " WHERE key = ?1");
    t.del = prepare("DELETE FROM " + name + " WHERE key = ?1");
    if (!t.put || !t.get || !t.del) return nullptr;
    failed = false;
    return &tables.emplace(std::string(database), std::move(t)).first->second;
  }
};

KvStore::KvStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
}

KvStore::~KvStore() = default;

bool KvStore::put(std::string_view key, std::string_view value, std::string_view database) {
  if (!fits(key) || !fits(value)) return false;
  bool failed = false;
  Impl::Table* t = impl_->table(database, true, failed);
  if (!t) return false;
  const StmtUse use{t->put.get()};
  if (!bind_bytes(use.st, 1, key) || !bind_bytes(use.st, 2, value)) return false;
  return sqlite3_step(use.st) == SQLITE_DONE;
}

std::optional<std::string> KvStore::get(std::string_view key, std::string_view database) {
  if (!fits(key)) return std::nullopt;
  bool failed = false;
  Impl::Table* t = impl_->table(database, false, failed);
  if (!t) return std::nullopt;
  const StmtUse use{t->get.get()};
  if (!bind_bytes(use.st, 1, key)) return std::nullopt;
  if (sqlite3_step(use.st) != SQLITE_ROW) return std::nullopt;
  // SQLite gives a null pointer for an empty blob, so a stored empty value comes back as an empty
  // string, distinct from the nothing of an absent key. The bytes are copied because the pointer
  // lasts only until the statement is next stepped or reset.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(use.st, 0));
  const int size = sqlite3_column_bytes(use.st, 0);
  if (!data || size <= 0) return std::string();
  return std::string(data, size_t(size));
}

bool KvStore::remove(std::string_view key, std::string_view database) {
  if (!fits(key)) return false;
  bool failed = false;
  Impl::Table* t = impl_->table(database, false, failed);
  if (!t) return !failed;  // nothing stored there: nothing to remove
  const StmtUse use{t->del.get()};
  if (!bind_bytes(use.st, 1, key)) return false;
  return sqlite3_step(use.st) == SQLITE_DONE;
}

bool KvStore::begin() {
  if (!impl_->open()) return false;
  return sqlite3_exec(impl_->db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool KvStore::commit() {
  if (!impl_->db) return false;
  if (sqlite3_exec(impl_->db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  // A failed COMMIT can leave the transaction open, which would make the next begin fail.
  rollback();
  return false;
}

void KvStore::rollback() {
  // Autocommit is on when no transaction runs, also after SQLite has undone one itself on an
  // error; a ROLLBACK would fail then.
  if (impl_->db && !sqlite3_get_autocommit(impl_->db.get()))
    sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace kel
