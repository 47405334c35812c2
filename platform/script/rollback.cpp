#include "platform/script/rollback.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/core/sqlite_util.hpp"
#include "platform/core/text.hpp"

namespace kel {

namespace {

using sqlite::DbPtr;
using sqlite::StmtPtr;
using sqlite::StmtUse;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS action ("
    " id INTEGER PRIMARY KEY,"
    " actor TEXT NOT NULL,"
    " x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
    " time INTEGER NOT NULL,"
    " old_name TEXT NOT NULL, old_param1 INTEGER NOT NULL, old_param2 INTEGER NOT NULL,"
    " new_name TEXT NOT NULL, new_param1 INTEGER NOT NULL, new_param2 INTEGER NOT NULL);"
    // Position queries seek by x, then y; the revert reads by actor, newest first.
    "CREATE INDEX IF NOT EXISTS action_pos_time ON action (x, y, z, time);"
    "CREATE INDEX IF NOT EXISTS action_actor_time ON action (actor, time);";

constexpr const char* kColumns =
    "x, y, z, actor, old_name, old_param1, old_param2, new_name, new_param1, new_param2, time";

// The index narrows by one range only, after equal leading columns. A small cube is read one
// x slice at a time (x equal, y a range), which scans far fewer entries than one query over
// the x range; a wide cube is one query (its slices would scan nearly as much, a seek each).
constexpr int64_t kMaxSliceQueries = 9;

bool bind_text(sqlite3_stmt* st, int index, std::string_view text) {
  if (text.size() > size_t(std::numeric_limits<int>::max())) return false;
  // A non-null pointer for the empty text, so it binds as "" and not as NULL.
  return sqlite3_bind_text(st, index, text.empty() ? "" : text.data(), int(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool bind_int(sqlite3_stmt* st, int index, int64_t v) {
  return sqlite3_bind_int64(st, index, v) == SQLITE_OK;
}

std::string column_text(sqlite3_stmt* st, int col) {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const int size = sqlite3_column_bytes(st, col);
  if (!data || size <= 0) return {};
  return std::string(data, size_t(size));
}

uint8_t column_param(sqlite3_stmt* st, int col) {
  return static_cast<uint8_t>(std::clamp<int64_t>(sqlite3_column_int64(st, col), 0, 255));
}

int32_t column_coord(sqlite3_stmt* st, int col) {
  return static_cast<int32_t>(std::clamp<int64_t>(sqlite3_column_int64(st, col),
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Reads one row selected with kColumns (and the id after them).
RollbackAction read_action(sqlite3_stmt* st) {
  RollbackAction a;
  a.pos = {column_coord(st, 0), column_coord(st, 1), column_coord(st, 2)};
  a.actor = column_text(st, 3);
  a.oldnode = {column_text(st, 4), column_param(st, 5), column_param(st, 6)};
  a.newnode = {column_text(st, 7), column_param(st, 8), column_param(st, 9)};
  a.time = sqlite3_column_int64(st, 10);
  return a;
}

// Collects every row of a bound statement; nothing when stepping fails part way.
std::optional<std::vector<RollbackAction>> read_all(sqlite3_stmt* st) {
  std::vector<RollbackAction> out;
  while (true) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return std::nullopt;
    out.push_back(read_action(st));
  }
}

// now - seconds without overflow.
int64_t since(int64_t now, int64_t seconds) {
  int64_t out = 0;
  if (__builtin_sub_overflow(now, seconds, &out))
    return seconds > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return out;
}

bool same_content(const RollbackNode& a, const RollbackNode& b) {
  return a.name == b.name && a.param2 == b.param2;
}

}  // namespace

struct RollbackJournal::Impl {
  std::filesystem::path file;
  size_t batch = kDefaultBatch;
  std::vector<RollbackAction> pending;
  DbPtr db;  // declared before the statements, so they are finalized first
  StmtPtr begin, commit, rollback, insert, by_pos, by_slice, by_actor, by_id;

  StmtPtr prepare(sqlite3* handle, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return StmtPtr(st);
  }

  bool open() {
    if (db) return true;
    DbPtr handle = sqlite::open_wal(file);
    if (!handle || sqlite3_exec(handle.get(), kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    const std::string cols = kColumns;
    StmtPtr b = prepare(handle.get(), "BEGIN");
    StmtPtr c = prepare(handle.get(), "COMMIT");
    StmtPtr r = prepare(handle.get(), "ROLLBACK");
    StmtPtr ins =
        prepare(handle.get(), "INSERT INTO action (" + cols +
                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    // Position queries read only the index (time and id); the rows kept are read by id.
    StmtPtr pos = prepare(handle.get(),
                          "SELECT time, id FROM action WHERE x BETWEEN ?1 AND ?2"
                          " AND y BETWEEN ?3 AND ?4 AND z BETWEEN ?5 AND ?6 AND time >= ?7");
    StmtPtr slice = prepare(handle.get(),
                            "SELECT time, id FROM action WHERE x = ?1 AND y BETWEEN ?2 AND ?3"
                            " AND z BETWEEN ?4 AND ?5 AND time >= ?6");
    StmtPtr one = prepare(handle.get(), "SELECT " + cols + ", id FROM action WHERE id = ?1");
    StmtPtr act = prepare(handle.get(), "SELECT " + cols +
                                            " FROM action WHERE actor = ?1 AND time >= ?2"
                                            " ORDER BY time DESC, id DESC");
    if (!b || !c || !r || !ins || !pos || !slice || !act || !one) return false;
    begin = std::move(b);
    commit = std::move(c);
    rollback = std::move(r);
    insert = std::move(ins);
    by_pos = std::move(pos);
    by_slice = std::move(slice);
    by_actor = std::move(act);
    by_id = std::move(one);
    db = std::move(handle);
    return true;
  }

  bool run(sqlite3_stmt* st) {
    const StmtUse use{st};
    return sqlite3_step(st) == SQLITE_DONE;
  }

  bool insert_one(const RollbackAction& a) {
    const StmtUse use{insert.get()};
    sqlite3_stmt* st = use.st;
    if (!bind_int(st, 1, a.pos.x) || !bind_int(st, 2, a.pos.y) || !bind_int(st, 3, a.pos.z) ||
        !bind_text(st, 4, a.actor) || !bind_text(st, 5, a.oldnode.name) ||
        !bind_int(st, 6, a.oldnode.param1) || !bind_int(st, 7, a.oldnode.param2) ||
        !bind_text(st, 8, a.newnode.name) || !bind_int(st, 9, a.newnode.param1) ||
        !bind_int(st, 10, a.newnode.param2) || !bind_int(st, 11, a.time))
      return false;
    return sqlite3_step(st) == SQLITE_DONE;
  }

  bool flush() {
    if (pending.empty()) return true;
    std::vector<RollbackAction> batch_rows;
    batch_rows.swap(pending);
    if (!open() || !run(begin.get())) return false;
    for (const RollbackAction& a : batch_rows) {
      if (!insert_one(a)) {
        run(rollback.get());
        return false;
      }
    }
    if (run(commit.get())) return true;
    run(rollback.get());
    return false;
  }

  // Ready to query: pending rows written and the file open. `exists` is false when there is
  // no journal yet, which reads as empty without creating the file.
  bool prepare_query(bool& exists) {
    exists = true;
    const bool flushed = flush();
    std::error_code ec;
    if (!db && !std::filesystem::exists(file, ec)) {
      exists = false;
      return flushed;
    }
    return flushed && open();
  }
};

RollbackJournal::RollbackJournal(std::filesystem::path file, size_t batch)
    : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
  impl_->batch = std::max<size_t>(batch, 1);
}

RollbackJournal::~RollbackJournal() { impl_->flush(); }

bool RollbackJournal::record(std::string_view actor, NodePos pos, const RollbackNode& oldnode,
                             const RollbackNode& newnode, int64_t time) {
  impl_->pending.push_back({pos, std::string(actor), oldnode, newnode, time});
  if (impl_->pending.size() < impl_->batch) return true;
  return impl_->flush();
}

bool RollbackJournal::flush() { return impl_->flush(); }

std::optional<std::vector<RollbackAction>> RollbackJournal::node_actions(NodePos pos, int64_t range,
                                                                         int64_t seconds,
                                                                         size_t limit,
                                                                         int64_t now) {
  bool exists = true;
  if (!impl_->prepare_query(exists)) return std::nullopt;
  if (!exists || range < 0 || limit == 0) return std::vector<RollbackAction>{};
  // Coordinates are 32-bit, so a range beyond that is the whole axis.
  const int64_t r = std::min<int64_t>(range, int64_t(1) << 33);
  const int64_t from = since(now, seconds);
  // (time, id) of every match, from the index alone.
  std::vector<std::pair<int64_t, int64_t>> keys;
  const auto collect = [&keys](sqlite3_stmt* st) {
    while (true) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) return true;
      if (rc != SQLITE_ROW) return false;
      keys.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    }
  };
  if (2 * r + 1 <= kMaxSliceQueries) {
    for (int64_t x = pos.x - r; x <= pos.x + r; ++x) {
      const StmtUse use{impl_->by_slice.get()};
      sqlite3_stmt* st = use.st;
      if (!bind_int(st, 1, x) || !bind_int(st, 2, pos.y - r) || !bind_int(st, 3, pos.y + r) ||
          !bind_int(st, 4, pos.z - r) || !bind_int(st, 5, pos.z + r) || !bind_int(st, 6, from) ||
          !collect(st))
        return std::nullopt;
    }
  } else {
    const StmtUse use{impl_->by_pos.get()};
    sqlite3_stmt* st = use.st;
    if (!bind_int(st, 1, pos.x - r) || !bind_int(st, 2, pos.x + r) || !bind_int(st, 3, pos.y - r) ||
        !bind_int(st, 4, pos.y + r) || !bind_int(st, 5, pos.z - r) || !bind_int(st, 6, pos.z + r) ||
        !bind_int(st, 7, from) || !collect(st))
      return std::nullopt;
  }
  // The newest `limit` (equal times: the later recorded first), then read oldest first.
  const size_t keep = std::min(limit, keys.size());
  std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(keep), keys.end(),
                    std::greater<>());
  keys.resize(keep);
  std::vector<RollbackAction> out;
  out.reserve(keep);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const StmtUse use{impl_->by_id.get()};
    if (!bind_int(use.st, 1, it->second) || sqlite3_step(use.st) != SQLITE_ROW) return std::nullopt;
    out.push_back(read_action(use.st));
  }
  return out;
}

RevertResult RollbackJournal::revert(std::string_view actor, int64_t seconds, int64_t now,
                                     const RollbackGetNode& get_node,
                                     const RollbackSetNode& set_node) {
  RevertResult result;
  bool exists = true;
  if (!impl_->prepare_query(exists)) return {false, {"The rollback journal could not be read."}};
  if (!exists) return result;
  std::optional<std::vector<RollbackAction>> rows;
  {
    // Read everything before writing: the writes may record new actions into this journal.
    const StmtUse use{impl_->by_actor.get()};
    if (!bind_text(use.st, 1, actor) || !bind_int(use.st, 2, since(now, seconds)))
      return {false, {"The rollback journal could not be read."}};
    rows = read_all(use.st);
  }
  if (!rows) return {false, {"The rollback journal could not be read."}};
  for (const RollbackAction& a : *rows) {
    const std::string where = pos_to_string(a.pos);
    const std::string old_name = escape_control(a.oldnode.name);
    const std::string new_name = escape_control(a.newnode.name);
    const std::optional<RollbackNode> current = get_node ? get_node(a.pos) : std::nullopt;
    if (!current) {
      result.ok = false;
      result.lines.push_back("Skipped " + where + ": the node cannot be read.");
      continue;
    }
    if (!same_content(*current, a.newnode)) {
      // Same name: the turn (param2) is what changed, so show it.
      const bool turned = current->name == a.newnode.name;
      const auto describe = [turned](const RollbackNode& n) {
        const std::string name = escape_control(n.name);
        return turned ? name + ", param2 " + std::to_string(n.param2) : name;
      };
      result.ok = false;
      result.lines.push_back("Skipped " + where + ": changed since to " + describe(*current) +
                             " (was " + describe(a.newnode) + ").");
      continue;
    }
    if (!set_node || !set_node(a.pos, a.oldnode)) {
      result.ok = false;
      result.lines.push_back("Failed to revert " + where + " from " + new_name + " to " + old_name +
                             ".");
      continue;
    }
    result.lines.push_back("Reverted " + where + " from " + new_name + " to " + old_name + ".");
  }
  return result;
}

}  // namespace kel
