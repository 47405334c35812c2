/*
 * Keeps a world's blocks, protector rows and save journal in one SQLite file. The constructor
 * opens it, creates the tables and prepares the statements that the other methods bind and step.
 * Block and protector writes each open a Transaction, which joins one already open through the
 * depth_ count, so a caller can group many of them and only the outermost commit reaches the
 * database. The journal methods open none, so the caller decides what they commit with. Failures
 * are thrown as StoreError.
 */
#include "platform/world/map_store.hpp"

#include <sqlite3.h>

namespace kel {

MapStore::MapStore(const std::filesystem::path& world_dir) : path_(world_dir / "map.sqlite") {
  std::error_code ec;
  // The error code is not looked at: without a folder the open below fails and throws.
  std::filesystem::create_directories(world_dir, ec);
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands back a handle even when opening fails, so db_ takes it before the check:
  // fail() then reads its message and the handle is still closed.
  db_.reset(raw);
  if (rc != SQLITE_OK) fail("cannot open");
  sqlite3_busy_timeout(db_.get(), 5000);
  // Opening does not yet read the file, so this is the first statement to find out that it is not
  // a database.
  exec("PRAGMA journal_mode=WAL");
  // In WAL mode, NORMAL commits do not wait for the disk: a power cut may lose the latest ones but
  // leaves the database consistent.
  exec("PRAGMA synchronous=NORMAL");
  exec(
      "CREATE TABLE IF NOT EXISTS blocks (x INTEGER NOT NULL, y INTEGER NOT NULL, "
      "z INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (x, y, z)) WITHOUT ROWID");
  exec(
      "CREATE TABLE IF NOT EXISTS save_journal (kind TEXT NOT NULL, name TEXT NOT NULL, "
      "data BLOB NOT NULL, PRIMARY KEY (kind, name)) WITHOUT ROWID");
  exec(
      "CREATE TABLE IF NOT EXISTS protectors (x INTEGER NOT NULL, y INTEGER NOT NULL, "
      "z INTEGER NOT NULL, owner TEXT NOT NULL, members TEXT NOT NULL, "
      "PRIMARY KEY (x, y, z)) WITHOUT ROWID");
  // Preparing resolves table names, so the tables must exist by now.
  st_save_ = prepare("INSERT OR REPLACE INTO blocks (x, y, z, data) VALUES (?1, ?2, ?3, ?4)");
  st_load_ = prepare("SELECT data FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3");
  st_delete_ = prepare("DELETE FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3");
  st_list_ = prepare("SELECT x, y, z FROM blocks ORDER BY x, y, z");
  st_journal_put_ =
      prepare("INSERT OR REPLACE INTO save_journal (kind, name, data) VALUES (?1, ?2, ?3)");
  st_journal_read_ = prepare("SELECT kind, name, data FROM save_journal ORDER BY kind, name");
  st_journal_clear_ = prepare("DELETE FROM save_journal");
  st_prot_put_ = prepare(
      "INSERT OR REPLACE INTO protectors (x, y, z, owner, members) VALUES (?1, ?2, ?3, ?4, ?5)");
  st_prot_clear_ = prepare(
      "DELETE FROM protectors WHERE x BETWEEN ?1 AND ?4 AND y BETWEEN ?2 AND ?5 "
      "AND z BETWEEN ?3 AND ?6");
  st_prot_all_ = prepare("SELECT x, y, z, owner, members FROM protectors ORDER BY x, y, z");
  // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
  // through a group of writes.
  st_begin_ = prepare("BEGIN IMMEDIATE");
  st_commit_ = prepare("COMMIT");
  st_rollback_ = prepare("ROLLBACK");
}

MapStore::~MapStore() {
  // A transaction still open here was not committed, so it is undone. The result is ignored
  // because a destructor must not throw.
  if (depth_ > 0 && st_rollback_) {
    sqlite3_reset(st_rollback_.get());
    sqlite3_step(st_rollback_.get());
  }
}

// Must be called straight after the failing call, since the connection keeps only its latest
// error. db_ is null when SQLite could not even allocate a handle.
void MapStore::fail(const char* what) {
  const std::string msg = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
  throw StoreError(path_.string() + ": " + what + ": " + msg);
}

void MapStore::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before err is freed, because the throw needs it afterwards.
    const std::string msg = err ? err : sqlite3_errmsg(db_.get());
    sqlite3_free(err);
    throw StoreError(path_.string() + ": " + msg);
  }
}

sqlite::StmtPtr MapStore::prepare(const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr) != SQLITE_OK) fail("prepare");
  return sqlite::StmtPtr(st);
}

namespace {
void bind_pos(sqlite3_stmt* st, NodePos bp) {
  sqlite3_bind_int(st, 1, bp.x);
  sqlite3_bind_int(st, 2, bp.y);
  sqlite3_bind_int(st, 3, bp.z);
}

// SQLite owns the returned memory and may reuse it at the next step or reset, hence the copy. A
// zero-length blob comes back as a null pointer and gives "".
std::string column_bytes(sqlite3_stmt* st, int col) {
  const void* data = sqlite3_column_blob(st, col);
  const int n = sqlite3_column_bytes(st, col);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(n)) : "";
}
}  // namespace

void MapStore::begin(bool durable) {
  // Only the outermost call starts a transaction and decides whether it is durable. With
  // begin(true) around a save_block, depth_ goes 1, 2, 1, 0 and only the last commit writes.
  if (depth_++ > 0) return;
  // Synchronous FULL makes the commit wait for the disk; it cannot change inside the
  // transaction, and the other writes need not wait.
  durable_ = durable;
  if (durable_) exec("PRAGMA synchronous=FULL");
  const sqlite::StmtUse use{st_begin_.get()};
  if (sqlite3_step(st_begin_.get()) != SQLITE_DONE) {
    depth_ = 0;
    end_durable();
    fail("begin");
  }
}

// Call it once the transaction has ended, as the setting cannot change inside one. It ignores
// errors, so the failure paths can use it without a second throw.
void MapStore::end_durable() {
  if (!durable_) return;
  durable_ = false;
  sqlite3_exec(db_.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void MapStore::commit() {
  if (depth_ == 0) return;
  // depth_ is already 0 if the COMMIT below fails, so the rollback in Transaction's destructor
  // then does nothing.
  if (--depth_ > 0) return;
  int rc;
  {
    const sqlite::StmtUse use{st_commit_.get()};
    rc = sqlite3_step(st_commit_.get());
  }
  if (rc != SQLITE_DONE) {
    // A failed commit may leave the transaction open: end it, so the next one can begin.
    if (!sqlite3_get_autocommit(db_.get())) {
      const sqlite::StmtUse use{st_rollback_.get()};
      sqlite3_step(st_rollback_.get());
    }
    const std::string msg = sqlite3_errmsg(db_.get());
    end_durable();
    throw StoreError(path_.string() + ": commit: " + msg);
  }
  end_durable();
}

// Undoes the whole group whatever the depth. When an exception unwinds nested Transactions, the
// innermost rolls back and the outer ones find depth_ at 0.
void MapStore::rollback() {
  if (depth_ == 0) return;
  depth_ = 0;
  {
    const sqlite::StmtUse use{st_rollback_.get()};
    sqlite3_step(st_rollback_.get());
  }
  end_durable();
}

void MapStore::save_block(NodePos bp, std::string_view blob) {
  Transaction tx(*this);
  {
    const sqlite::StmtUse use{st_save_.get()};
    bind_pos(st_save_.get(), bp);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so blob need only live through this call.
    sqlite3_bind_blob64(st_save_.get(), 4, blob.data(), blob.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st_save_.get()) != SQLITE_DONE) fail("save block");
  }
  tx.commit();
}

std::optional<std::string> MapStore::load_block(NodePos bp) {
  const sqlite::StmtUse use{st_load_.get()};
  bind_pos(st_load_.get(), bp);
  const int rc = sqlite3_step(st_load_.get());
  // No row means the block was never stored, which nullopt keeps apart from a stored empty blob.
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) fail("load block");
  return column_bytes(st_load_.get(), 0);
}

bool MapStore::has_block(NodePos bp) { return load_block(bp).has_value(); }

bool MapStore::delete_block(NodePos bp) {
  Transaction tx(*this);
  bool changed = false;
  // Goes before the block's own DELETE, because sqlite3_changes below counts the rows of the
  // latest statement only.
  clear_protectors(bp);
  {
    const sqlite::StmtUse use{st_delete_.get()};
    bind_pos(st_delete_.get(), bp);
    if (sqlite3_step(st_delete_.get()) != SQLITE_DONE) fail("delete block");
    changed = sqlite3_changes(db_.get()) > 0;
  }
  tx.commit();
  return changed;
}

std::vector<NodePos> MapStore::list_blocks() {
  std::vector<NodePos> out;
  sqlite3_stmt* st = st_list_.get();
  const sqlite::StmtUse use{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out.push_back(
        {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
  }
  // The loop also ends on an error, which must not pass for a complete list.
  if (rc != SQLITE_DONE) fail("list blocks");
  return out;
}

void MapStore::clear_protectors(NodePos bp) {
  sqlite3_stmt* st = st_prot_clear_.get();
  const sqlite::StmtUse use{st};
  // Blocks are 16 nodes wide and both bounds are inclusive: bp.x = 2 clears x from 32 to 47, bp.x
  // = -1 from -16 to -1.
  const NodePos lo = {bp.x * 16, bp.y * 16, bp.z * 16};
  sqlite3_bind_int(st, 1, lo.x);
  sqlite3_bind_int(st, 2, lo.y);
  sqlite3_bind_int(st, 3, lo.z);
  sqlite3_bind_int(st, 4, lo.x + 15);
  sqlite3_bind_int(st, 5, lo.y + 15);
  sqlite3_bind_int(st, 6, lo.z + 15);
  if (sqlite3_step(st) != SQLITE_DONE) fail("clear protectors");
}

void MapStore::save_protectors(NodePos bp, const std::vector<ProtectorEntry>& entries) {
  Transaction tx(*this);
  // Old rows go first, so protectors missing from entries do not linger; an empty list just clears
  // the block. Entries are stored at their own positions, unchecked against bp.
  clear_protectors(bp);
  sqlite3_stmt* st = st_prot_put_.get();
  for (const ProtectorEntry& e : entries) {
    const sqlite::StmtUse use{st};
    bind_pos(st, e.pos);
    sqlite3_bind_text(st, 4, e.owner.data(), int(e.owner.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, e.members.data(), int(e.members.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) fail("save protectors");
  }
  tx.commit();
}

std::vector<ProtectorEntry> MapStore::load_protectors() {
  std::vector<ProtectorEntry> out;
  sqlite3_stmt* st = st_prot_all_.get();
  const sqlite::StmtUse use{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    out.push_back(
        {{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)},
         column_bytes(st, 3),
         column_bytes(st, 4)});
  }
  if (rc != SQLITE_DONE) fail("load protectors");
  return out;
}

// To commit together with a save's blocks, this must run inside the caller's open transaction;
// otherwise SQLite commits the row by itself.
void MapStore::put_journal(const JournalEntry& entry) {
  sqlite3_stmt* st = st_journal_put_.get();
  const sqlite::StmtUse use{st};
  sqlite3_bind_text(st, 1, entry.kind.data(), int(entry.kind.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, entry.name.data(), int(entry.name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob64(st, 3, entry.data.data(), entry.data.size(), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_DONE) fail("save journal");
}

std::vector<JournalEntry> MapStore::read_journal() {
  std::vector<JournalEntry> out;
  sqlite3_stmt* st = st_journal_read_.get();
  const sqlite::StmtUse use{st};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    out.push_back({column_bytes(st, 0), column_bytes(st, 1), column_bytes(st, 2)});
  if (rc != SQLITE_DONE) fail("read journal");
  return out;
}

void MapStore::clear_journal() {
  const sqlite::StmtUse use{st_journal_clear_.get()};
  if (sqlite3_step(st_journal_clear_.get()) != SQLITE_DONE) fail("clear journal");
}

}  // namespace kel
