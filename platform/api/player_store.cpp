/*
 * Keeps one text per player name in a SQLite table, opened when first needed. Impl owns the
 * connection and two prepared statements, which are reused for every write and read, so open()
 * must run before either is touched. Failures are thrown as WorldError with the file's path in
 * front. The two reading paths look for the file first, so they do not create it.
 */
#include "platform/api/player_store.hpp"

#include "platform/core/sqlite_util.hpp"

namespace kel {

struct PlayerStore::Impl {
  std::filesystem::path file;
  sqlite::DbPtr db;  // declared before the statements, so they are finalized first
  sqlite::StmtPtr put;
  sqlite::StmtPtr get;

  // Takes the handle as an argument because open() can fail while db is still empty.
  [[noreturn]] void fail(const std::string& what, sqlite3* handle) const {
    throw WorldError(file.string() + ": " + what + ": " + sqlite3_errmsg(handle));
  }

  // Opened on first use, so an engine that never stores a player writes no file.
  void open() {
    if (db) return;
    std::string error;
    sqlite::DbPtr handle = sqlite::open_wal(file, &error);
    if (!handle) throw WorldError(file.string() + ": cannot open: " + error);
    if (sqlite3_exec(handle.get(),
                     "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT "
                     "NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot read", handle.get());
    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* g = nullptr;
    if (sqlite3_prepare_v2(handle.get(),
                           "INSERT OR REPLACE INTO players (name, data) VALUES (?1, ?2)", -1, &p,
                           nullptr) != SQLITE_OK)
      fail("cannot read", handle.get());
    put.reset(p);
    if (sqlite3_prepare_v2(handle.get(), "SELECT data FROM players WHERE name = ?1", -1, &g,
                           nullptr) != SQLITE_OK)
      fail("cannot read", handle.get());
    get.reset(g);
    // Set last, so a non-null db means that the table exists and both statements are ready.
    db = std::move(handle);
  }

  bool exec(const char* sql) {
    return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
};

PlayerStore::PlayerStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
}

PlayerStore::~PlayerStore() = default;

const std::filesystem::path& PlayerStore::path() const { return impl_->file; }

void PlayerStore::open_existing() {
  std::error_code ec;
  // The error_code overload does not throw; a failed lookup counts as a missing file.
  if (!std::filesystem::exists(impl_->file, ec)) return;
  impl_->open();
  if (!impl_->exec("SELECT count(*) FROM players")) impl_->fail("cannot read", impl_->db.get());
}

void PlayerStore::save_all(const std::vector<std::pair<std::string, std::string>>& records) {
  // Returns before open(), so an empty batch creates no file.
  if (records.empty()) return;
  impl_->open();
  // IMMEDIATE takes the write lock at once, so a locked database fails here and not halfway
  // through the records.
  if (!impl_->exec("BEGIN IMMEDIATE")) impl_->fail("cannot write", impl_->db.get());
  for (const auto& [name, text] : records) {
    sqlite3_stmt* st = impl_->put.get();
    const sqlite::StmtUse use{st};
    sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
      // Copied before the rollback, because the next call on the connection overwrites SQLite's
      // message.
      const std::string why = sqlite3_errmsg(impl_->db.get());
      impl_->exec("ROLLBACK");
      throw WorldError(impl_->file.string() + ": cannot write: " + why);
    }
  }
  if (!impl_->exec("COMMIT")) {
    const std::string why = sqlite3_errmsg(impl_->db.get());
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
    impl_->exec("ROLLBACK");
    throw WorldError(impl_->file.string() + ": cannot write: " + why);
  }
}

std::optional<std::string> PlayerStore::load(const std::string& name) {
  std::error_code ec;
  if (!impl_->db && !std::filesystem::exists(impl_->file, ec)) return std::nullopt;
  impl_->open();
  sqlite3_stmt* st = impl_->get.get();
  const sqlite::StmtUse use{st};
  sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) impl_->fail("cannot read", impl_->db.get());
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  // A null column becomes empty text, which still differs from the nothing returned for an unknown
  // player.
  return std::string(text ? text : "");
}

}  // namespace kel
