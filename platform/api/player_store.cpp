#include "platform/api/player_store.hpp"

#include "platform/core/sqlite_util.hpp"

namespace kel {

struct PlayerStore::Impl {
  std::filesystem::path file;
  sqlite::DbPtr db;  // declared before the statements, so they are finalized first
  sqlite::StmtPtr put;
  sqlite::StmtPtr get;

  // Opened on first use, so an engine that never stores a player writes no file.
  bool open() {
    if (db) return true;
    sqlite::DbPtr handle = sqlite::open_wal(file);
    if (!handle ||
        sqlite3_exec(handle.get(),
                     "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT "
                     "NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* g = nullptr;
    if (sqlite3_prepare_v2(handle.get(),
                           "INSERT OR REPLACE INTO players (name, data) VALUES (?1, ?2)", -1, &p,
                           nullptr) != SQLITE_OK)
      return false;
    put.reset(p);
    if (sqlite3_prepare_v2(handle.get(), "SELECT data FROM players WHERE name = ?1", -1, &g,
                           nullptr) != SQLITE_OK)
      return false;
    get.reset(g);
    db = std::move(handle);
    return true;
  }
};

PlayerStore::PlayerStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
}

PlayerStore::~PlayerStore() = default;

bool PlayerStore::save(const std::string& name, const Value& state) {
  if (!impl_->open()) return false;
  const std::string text = state.dump(-1, ' ', false, Value::error_handler_t::replace);
  sqlite3_stmt* st = impl_->put.get();
  const sqlite::StmtUse use{st};
  sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st) == SQLITE_DONE;
}

std::optional<Value> PlayerStore::load(const std::string& name) {
  if (!std::filesystem::exists(impl_->file) || !impl_->open()) return std::nullopt;
  sqlite3_stmt* st = impl_->get.get();
  const sqlite::StmtUse use{st};
  sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  const Value v = Value::parse(text ? text : "", nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

}  // namespace kel
