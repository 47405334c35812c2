#include "platform/api/player_store.hpp"

#include <sqlite3.h>

namespace kel {

struct PlayerStore::Impl {
  std::filesystem::path file;
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* get = nullptr;

  ~Impl() {
    sqlite3_finalize(put);
    sqlite3_finalize(get);
    if (db) sqlite3_close(db);
  }

  // Opened on first use, so an engine that never stores a player writes no file.
  bool open() {
    if (db) return true;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
      return false;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT "
                     "NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO players (name, data) VALUES (?1, ?2)", -1,
                           &put, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT data FROM players WHERE name = ?1", -1, &get, nullptr) !=
            SQLITE_OK) {
      return false;
    }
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
  sqlite3_stmt* st = impl_->put;
  sqlite3_reset(st);
  sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok;
}

std::optional<Value> PlayerStore::load(const std::string& name) {
  if (!std::filesystem::exists(impl_->file) || !impl_->open()) return std::nullopt;
  sqlite3_stmt* st = impl_->get;
  sqlite3_reset(st);
  sqlite3_bind_text(st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
  std::optional<Value> out;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const Value v = Value::parse(text ? text : "", nullptr, false);
    if (!v.is_discarded() && v.is_object()) out = v;
  }
  sqlite3_reset(st);
  return out;
}

}  // namespace kel
