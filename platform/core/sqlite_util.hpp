#pragma once
// Owning handles for SQLite connections and prepared statements, shared by every store.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace kel::sqlite {

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using DbPtr = std::unique_ptr<sqlite3, DbClose>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Resets a prepared statement when a call is done with it, whatever the path out.
struct StmtUse {
  sqlite3_stmt* st;
  ~StmtUse() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

// Opens (creating it and its folder) a database file in WAL mode with a busy timeout; empty on
// failure, with SQLite's reason in `error` when one is given. `flags` are added to the open
// flags (e.g. SQLITE_OPEN_NOMUTEX for a connection its owner serialises).
inline DbPtr open_wal(const std::filesystem::path& file, std::string* error = nullptr,
                      int flags = 0) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | flags, nullptr);
  DbPtr handle(raw);
  const auto failed = [&] {
    if (error) *error = handle ? sqlite3_errmsg(handle.get()) : "out of memory";
    return nullptr;
  };
  if (rc != SQLITE_OK) return failed();
  sqlite3_busy_timeout(handle.get(), 5000);
  if (sqlite3_exec(handle.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed();
  return handle;
}

}  // namespace kel::sqlite
