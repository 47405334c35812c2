#pragma once
// Owning handles for SQLite connections and prepared statements, shared by every store.
#include <sqlite3.h>

#include <memory>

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

}  // namespace kel::sqlite
