#include "platform/world/map_store.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace kel {

MapStore::MapStore(const std::filesystem::path& world_dir) : path_(world_dir / "map.sqlite") {
  std::error_code ec;
  std::filesystem::create_directories(world_dir, ec);
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open " + path_.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec(
      "CREATE TABLE IF NOT EXISTS blocks (x INTEGER NOT NULL, y INTEGER NOT NULL, "
      "z INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (x, y, z)) WITHOUT ROWID");
  st_save_ = prepare("INSERT OR REPLACE INTO blocks (x, y, z, data) VALUES (?1, ?2, ?3, ?4)");
  st_load_ = prepare("SELECT data FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3");
  st_delete_ = prepare("DELETE FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3");
  st_list_ = prepare("SELECT x, y, z FROM blocks ORDER BY x, y, z");
  st_begin_ = prepare("BEGIN IMMEDIATE");
  st_commit_ = prepare("COMMIT");
  st_rollback_ = prepare("ROLLBACK");
}

MapStore::~MapStore() {
  if (depth_ > 0) {
    sqlite3_reset(st_commit_);
    sqlite3_step(st_commit_);
  }
  for (sqlite3_stmt* s :
       {st_save_, st_load_, st_delete_, st_list_, st_begin_, st_commit_, st_rollback_}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db_);
}

void MapStore::fail(const char* what) {
  throw StoreError(std::string("map.sqlite: ") + what + ": " + sqlite3_errmsg(db_));
}

void MapStore::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw StoreError("map.sqlite: " + msg);
  }
}

sqlite3_stmt* MapStore::prepare(const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail("prepare");
  return st;
}

namespace {
void bind_pos(sqlite3_stmt* st, NodePos bp) {
  sqlite3_bind_int(st, 1, bp.x);
  sqlite3_bind_int(st, 2, bp.y);
  sqlite3_bind_int(st, 3, bp.z);
}
// Resets the statement when the scope ends, whatever happens.
struct Reset {
  sqlite3_stmt* st;
  ~Reset() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};
}  // namespace

void MapStore::begin() {
  if (depth_++ > 0) return;
  Reset r{st_begin_};
  if (sqlite3_step(st_begin_) != SQLITE_DONE) {
    depth_ = 0;
    fail("begin");
  }
}

void MapStore::commit() {
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  Reset r{st_commit_};
  if (sqlite3_step(st_commit_) != SQLITE_DONE) fail("commit");
}

void MapStore::rollback() {
  if (depth_ == 0) return;
  depth_ = 0;
  Reset r{st_rollback_};
  sqlite3_step(st_rollback_);
}

void MapStore::save_block(NodePos bp, std::string_view blob) {
  Transaction tx(*this);
  {
    Reset r{st_save_};
    bind_pos(st_save_, bp);
    sqlite3_bind_blob64(st_save_, 4, blob.data(), blob.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st_save_) != SQLITE_DONE) fail("save block");
  }
  tx.commit();
}

std::optional<std::string> MapStore::load_block(NodePos bp) {
  Reset r{st_load_};
  bind_pos(st_load_, bp);
  const int rc = sqlite3_step(st_load_);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) fail("load block");
  const void* data = sqlite3_column_blob(st_load_, 0);
  const int n = sqlite3_column_bytes(st_load_, 0);
  return std::string(static_cast<const char*>(data), static_cast<size_t>(n));
}

bool MapStore::has_block(NodePos bp) { return load_block(bp).has_value(); }

bool MapStore::delete_block(NodePos bp) {
  Transaction tx(*this);
  bool changed = false;
  {
    Reset r{st_delete_};
    bind_pos(st_delete_, bp);
    if (sqlite3_step(st_delete_) != SQLITE_DONE) fail("delete block");
    changed = sqlite3_changes(db_) > 0;
  }
  tx.commit();
  return changed;
}

std::vector<NodePos> MapStore::list_blocks() {
  std::vector<NodePos> out;
  Reset r{st_list_};
  int rc;
  while ((rc = sqlite3_step(st_list_)) == SQLITE_ROW) {
    out.push_back({sqlite3_column_int(st_list_, 0), sqlite3_column_int(st_list_, 1),
                   sqlite3_column_int(st_list_, 2)});
  }
  if (rc != SQLITE_DONE) fail("list blocks");
  return out;
}

}  // namespace kel
