#include "platform/script/rollback.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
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
    // Wide position queries seek by x, then y; the revert reads by actor, newest first.
    "CREATE INDEX IF NOT EXISTS action_pos_time ON action (x, y, z, time);"
    "CREATE INDEX IF NOT EXISTS action_actor_time ON action (actor, time);"
    // Every action again under its map block (16^3 nodes), newest first within a block, so a
    // small cube is a merge of a few blocks that stops at the limit.
    "CREATE TABLE IF NOT EXISTS action_block ("
    " block_x INTEGER NOT NULL, block_y INTEGER NOT NULL, block_z INTEGER NOT NULL,"
    " time INTEGER NOT NULL, id INTEGER NOT NULL,"
    " x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
    " PRIMARY KEY (block_x, block_y, block_z, time, id)) WITHOUT ROWID;"
    // The last action id in action_block: a file written without it is caught up at open.
    "CREATE TABLE IF NOT EXISTS action_block_state (last_id INTEGER NOT NULL);"
    "INSERT INTO action_block_state SELECT 0"
    " WHERE NOT EXISTS (SELECT 1 FROM action_block_state);"
    "INSERT INTO action_block"
    " SELECT x >> 4, y >> 4, z >> 4, time, id, x, y, z FROM action"
    " WHERE id > (SELECT max(last_id) FROM action_block_state);"
    "UPDATE action_block_state SET last_id = coalesce((SELECT max(id) FROM action), last_id);";

constexpr const char* kColumns =
    "x, y, z, actor, old_name, old_param1, old_param2, new_name, new_param1, new_param2, time";

// The journal connection's page cache: 64 MiB (negative: in KiB).
constexpr const char* kCachePragma = "PRAGMA cache_size = -65536";

// A cube over at most this many map blocks is read block by block (one cursor each, merged
// newest first); a wider one is one query over its x range.
constexpr int64_t kMaxMergeBlocks = 64;

constexpr int32_t block_coord(int32_t v) { return v >> 4; }  // as SQLite's >> does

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

// Names kept before the table starts again, so passing actor names do not pile up; their ids
// fit a record's 16 bits.
constexpr size_t kMaxNames = size_t(1) << 16;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

struct RollbackJournal::Impl {
  // One action as it waits for the writer. Its node ids are ids of the name table, or the
  // caller's node ids in a run of changes handed as RawChange.
  using Record = RawChange;
  // Records from `start` up to the next run's start were made by one actor at one time.
  struct Run {
    size_t start;
    uint32_t actor;  // an id of the name table
    int64_t time;
    bool node_ids;  // node ids are the caller's (record_changes), not of the name table
  };
  // Records handed to the writer, with the names first used in them (their ids follow on from
  // the names already handed over) and the names of node ids first handed in them (they follow
  // on from the node ids named before).
  struct Batch {
    // Room for `batch` records, laid out one after the other; the first `count` are filled.
    // Raw bytes: a caller writes its own changes of the same layout into it (room()).
    std::unique_ptr<std::byte[]> records;
    size_t count = 0;
    std::vector<Run> runs;
    std::vector<std::string> names;
    std::vector<std::string> node_names;
    bool names_restart = false;  // the name table starts again before this batch
    Record record(size_t i) const {
      Record r;
      std::memcpy(&r, records.get() + i * sizeof(Record), sizeof(Record));
      return r;
    }
  };

  std::filesystem::path file;
  size_t batch = kDefaultBatch;

  // The recording thread's own: the batch being filled (its first `filled` records; no room
  // yet while its records are null), the name table and how many node ids are named.
  Batch filling;
  size_t filled = 0;
  size_t nodes_named = 0;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> name_ids;
  struct Memo {
    std::string_view text;  // a key of name_ids
    uint32_t id = 0;
    bool used = false;
  };
  std::array<Memo, 4> memo{};  // the names looked up last, found without hashing
  size_t memo_next = 0;

  // Shared with the writer, under `mutex`.
  std::mutex mutex;
  std::condition_variable work;  // the writer waits for batches
  std::condition_variable done;  // recording waits for room, flush() for an idle writer
  std::vector<Batch> queue;      // handed over, not yet taken
  std::vector<Batch> spare;      // written and emptied, kept for reuse
  bool writing = false, stopping = false;
  std::thread writer;               // started with the first batch
  std::atomic<bool> failed{false};  // the writer had a batch refused since the last report

  std::vector<Batch> taken;  // the writer's own: the batches it writes now

  // The writer's while it writes, a query's while it reads: under `db_mutex`.
  std::mutex db_mutex;
  // The name table as handed over, from names_base on (the part before it is the table that
  // started again, dropped once no row taken refers to it).
  std::vector<std::string> names;
  size_t names_base = 0;
  // The names of the caller's node ids, by id (they never change).
  std::vector<std::string> node_names;
  // An action of the batches taken: its names as references (an index into `names`, or with
  // kNodeRef, into `node_names`) and its id (the recording order, as the store would have
  // given it).
  static constexpr uint32_t kNodeRef = uint32_t(1) << 31;
  struct Row {
    int32_t x, y, z;
    uint32_t actor, old_name, new_name;
    int64_t time, id;
    uint8_t old_param1, old_param2, new_param1, new_param2;
  };
  const std::string& name(uint32_t ref) const {
    return (ref & kNodeRef) != 0 ? node_names[ref & ~kNodeRef] : names[ref];
  }
  std::vector<Row> rows;  // the writer's own, kept for reuse
  DbPtr db;               // declared before the statements, so they are finalized first
  StmtPtr begin, begin_write, commit, rollback, insert, insert_block, set_last_id, max_id, by_pos,
      by_actor, by_id;
  std::vector<StmtPtr> by_block;  // one per block a query reads at once, made as needed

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
    // Without SQLite's own locking: every use of the connection holds db_mutex.
    DbPtr handle = sqlite::open_wal(file, nullptr, SQLITE_OPEN_NOMUTEX);
    if (!handle) return false;
    // The indexes' pages that a batch touches are scattered: a cache far below their working
    // set spills and reads pages back for every row. Bounded, and allocated only as used.
    if (sqlite3_exec(handle.get(), kCachePragma, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !create_schema(handle.get()))
      return false;
    const std::string cols = kColumns;
    StmtPtr b = prepare(handle.get(), "BEGIN");
    StmtPtr bw = prepare(handle.get(), "BEGIN IMMEDIATE");
    StmtPtr top = prepare(handle.get(), "SELECT coalesce(max(id), 0) FROM action");
    StmtPtr c = prepare(handle.get(), "COMMIT");
    StmtPtr r = prepare(handle.get(), "ROLLBACK");
    StmtPtr ins =
        prepare(handle.get(), "INSERT INTO action (" + cols +
                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    // Position queries read only the index (time and id); the rows kept are read by id.
    StmtPtr pos = prepare(handle.get(),
                          "SELECT time, id FROM action WHERE x BETWEEN ?1 AND ?2"
                          " AND y BETWEEN ?3 AND ?4 AND z BETWEEN ?5 AND ?6 AND time >= ?7");
    StmtPtr ins_block = prepare(handle.get(),
                                "INSERT INTO action_block (block_x, block_y, block_z, time, id,"
                                " x, y, z) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    StmtPtr last = prepare(handle.get(), "UPDATE action_block_state SET last_id = ?1");
    StmtPtr one = prepare(handle.get(), "SELECT " + cols + ", id FROM action WHERE id = ?1");
    StmtPtr act = prepare(handle.get(), "SELECT " + cols +
                                            " FROM action WHERE actor = ?1 AND time >= ?2"
                                            " ORDER BY time DESC, id DESC");
    if (!b || !bw || !top || !c || !r || !ins || !ins_block || !last || !pos || !act || !one)
      return false;
    begin = std::move(b);
    begin_write = std::move(bw);
    max_id = std::move(top);
    commit = std::move(c);
    rollback = std::move(r);
    insert = std::move(ins);
    by_pos = std::move(pos);
    insert_block = std::move(ins_block);
    set_last_id = std::move(last);
    by_actor = std::move(act);
    by_id = std::move(one);
    db = std::move(handle);
    return true;
  }

  // The tables, and the block index caught up with the actions, in one transaction.
  static bool create_schema(sqlite3* handle) {
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
    if (sqlite3_exec(handle, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
      return true;
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  // A statement reading one block's actions newest first; the pool grows to the most blocks
  // one query has read.
  sqlite3_stmt* block_query(size_t index) {
    while (by_block.size() <= index) {
      StmtPtr st =
          prepare(db.get(),
                  "SELECT time, id, x, y, z FROM action_block WHERE block_x = ?1 AND"
                  " block_y = ?2 AND block_z = ?3 AND time >= ?4"
                  " AND x BETWEEN ?5 AND ?6 AND y BETWEEN ?7 AND ?8 AND z BETWEEN ?9 AND ?10"
                  " ORDER BY time DESC, id DESC");
      if (!st) return nullptr;
      by_block.push_back(std::move(st));
    }
    return by_block[index].get();
  }

  bool run(sqlite3_stmt* st) {
    const StmtUse use{st};
    return sqlite3_step(st) == SQLITE_DONE;
  }

  bool insert_action(const Row& a) {
    const StmtUse use{insert.get()};
    sqlite3_stmt* st = use.st;
    return bind_int(st, 1, a.x) && bind_int(st, 2, a.y) && bind_int(st, 3, a.z) &&
           bind_name(st, 4, name(a.actor)) && bind_name(st, 5, name(a.old_name)) &&
           bind_int(st, 6, a.old_param1) && bind_int(st, 7, a.old_param2) &&
           bind_name(st, 8, name(a.new_name)) && bind_int(st, 9, a.new_param1) &&
           bind_int(st, 10, a.new_param2) && bind_int(st, 11, a.time) &&
           sqlite3_step(st) == SQLITE_DONE;
  }

  bool insert_block_row(const Row& a) {
    const StmtUse use{insert_block.get()};
    sqlite3_stmt* st = use.st;
    return bind_int(st, 1, block_coord(a.x)) && bind_int(st, 2, block_coord(a.y)) &&
           bind_int(st, 3, block_coord(a.z)) && bind_int(st, 4, a.time) && bind_int(st, 5, a.id) &&
           bind_int(st, 6, a.x) && bind_int(st, 7, a.y) && bind_int(st, 8, a.z) &&
           sqlite3_step(st) == SQLITE_DONE;
  }

  // A name of the table, bound without a copy: it outlives the statement's step.
  static bool bind_name(sqlite3_stmt* st, int index, const std::string& text) {
    if (text.size() > size_t(std::numeric_limits<int>::max())) return false;
    return sqlite3_bind_text(st, index, text.c_str(), int(text.size()), SQLITE_STATIC) == SQLITE_OK;
  }

  bool store_last_id(int64_t last_id) {
    const StmtUse use{set_last_id.get()};
    return bind_int(use.st, 1, last_id) && sqlite3_step(use.st) == SQLITE_DONE;
  }

  bool read_max_id(int64_t& out) {
    const StmtUse use{max_id.get()};
    if (sqlite3_step(use.st) != SQLITE_ROW) return false;
    out = sqlite3_column_int64(use.st, 0);
    return true;
  }

  // ---- recording ----

  // A name's id in the table. Room for it is made first (make_room_for_names).
  uint32_t intern(std::string_view text) {
    for (const Memo& m : memo)
      if (m.used && m.text.size() == text.size() &&
          (text.empty() || std::memcmp(m.text.data(), text.data(), text.size()) == 0))
        return m.id;
    auto it = name_ids.find(text);
    if (it == name_ids.end()) {
      it = name_ids.emplace(std::string(text), uint32_t(name_ids.size())).first;
      filling.names.emplace_back(text);
    }
    memo[memo_next++ % memo.size()] = {it->first, it->second, true};
    return it->second;
  }

  // Starts the name table again when `count` new names would not fit in a record's ids: the
  // batch being filled is handed over first, as its ids are of the table that ends.
  bool names_fit(size_t count) const { return name_ids.size() + count <= kMaxNames; }
  void make_room_for_names(size_t count) {
    if (names_fit(count)) [[likely]]
      return;
    if (!filling_empty()) hand_off();
    name_ids.clear();
    memo = {};
    filling.names_restart = true;
  }

  // Points the cursor at an empty batch to fill.
  void start_filling() {
    if (!filling.records)
      filling.records = std::make_unique_for_overwrite<std::byte[]>(batch * sizeof(Record));
    filled = 0;
  }

  // The run the next record goes into: the last one when it is for the same actor, time and
  // kind of ids.
  void open_run(uint32_t actor, int64_t time, bool node_ids) {
    if (!filling.records) start_filling();
    const size_t at = filled;
    if (!filling.runs.empty()) {
      Run& last = filling.runs.back();
      if (last.actor == actor && last.time == time && last.node_ids == node_ids) return;
      if (last.start == at) {  // it holds no record yet
        last = {at, actor, time, node_ids};
        return;
      }
    }
    filling.runs.push_back({at, actor, time, node_ids});
  }

  std::byte* slot(size_t i) { return filling.records.get() + i * sizeof(Record); }

  // Names the node ids below `count` not named yet, in the batch being filled.
  void name_node_ids(size_t count, const std::function<std::string_view(uint16_t)>& name_of) {
    if (count <= nodes_named) [[likely]]
      return;
    count = std::min<size_t>(count, size_t(1) << 16);
    for (; nodes_named < count; ++nodes_named)
      filling.node_names.emplace_back(name_of ? name_of(uint16_t(nodes_named))
                                              : std::string_view{});
  }

  // Hands the filled batch to the writer, waiting while too many wait already.
  void hand_off() {
    filling.count = filled;
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return queue.size() < kMaxQueuedBatches; });
    queue.push_back(std::move(filling));
    filling = Batch{};
    if (!spare.empty()) {
      filling = std::move(spare.back());
      spare.pop_back();
    }
    if (!writer.joinable()) writer = std::thread([this] { write_loop(); });
    work.notify_one();
    lock.unlock();
    start_filling();
  }

  bool filling_empty() const {
    return filled == 0 && filling.names.empty() && filling.node_names.empty() &&
           !filling.names_restart;
  }

  // False, once, when the writer had a batch refused since the last report.
  bool report() { return !(failed.load(std::memory_order_relaxed) && failed.exchange(false)); }

  // Waits until everything recorded is written; false when a batch was refused since the
  // last report.
  bool flush() {
    if (!filling_empty()) hand_off();
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return queue.empty() && !writing; });
    return !failed.exchange(false);
  }

  // Ends the writer once everything handed over is written.
  void stop() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_one();
    if (writer.joinable()) writer.join();
  }

  // ---- the writer thread ----

  void write_loop() {
    std::unique_lock lock(mutex);
    while (true) {
      work.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and all written
      taken.swap(queue);
      writing = true;
      done.notify_all();  // room for more batches
      lock.unlock();
      const bool ok = write_taken();
      lock.lock();
      if (!ok) failed = true;
      for (Batch& b : taken) {
        b.count = 0;
        b.runs.clear();
        b.names.clear();
        b.node_names.clear();
        b.names_restart = false;
        spare.push_back(std::move(b));
      }
      taken.clear();
      writing = false;
      done.notify_all();
    }
  }

  // Takes the names of the batches taken into the tables and their actions into `rows`, with
  // the ids that follow `last`; false when an action names an id the tables do not hold.
  bool gather_taken(int64_t last) {
    rows.clear();
    bool ok = true;
    for (Batch& b : taken) {
      if (b.names_restart) names_base = names.size();
      for (std::string& n : b.names) names.push_back(std::move(n));
      for (std::string& n : b.node_names) node_names.push_back(std::move(n));
      const size_t known = names.size() - names_base;
      const size_t nodes_known = node_names.size();
      const auto base = uint32_t(names_base);
      for (size_t r = 0; r < b.runs.size(); ++r) {
        const Run& run = b.runs[r];
        const size_t to = r + 1 < b.runs.size() ? b.runs[r + 1].start : b.count;
        ok = ok && run.actor < known;
        for (size_t i = run.start; i < to; ++i) {
          const Record a = b.record(i);
          Row row{a.x,      a.y, a.z,          base + run.actor, base + a.old_id, base + a.new_id,
                  run.time, 0,   a.old_param1, a.old_param2,     a.new_param1,    a.new_param2};
          if (run.node_ids) {
            if (a.old_id == a.new_id && a.old_param1 == a.new_param1 &&
                a.old_param2 == a.new_param2)
              continue;  // nothing changed
            ok = ok && a.old_id < nodes_known && a.new_id < nodes_known;
            row.old_name = kNodeRef | a.old_id;
            row.new_name = kNodeRef | a.new_id;
          } else {
            ok = ok && a.old_id < known && a.new_id < known;
          }
          row.id = ++last;
          rows.push_back(row);
        }
      }
    }
    return ok;
  }

  // Drops the part of the name table from before it started again.
  void trim_names() {
    if (names_base == 0) return;
    names.erase(names.begin(), names.begin() + std::ptrdiff_t(names_base));
    names_base = 0;
  }

  // Writes the batches taken in one transaction; their names are kept whatever happens, so
  // the ids of later batches stay right. The actions go in in recording order (the table
  // appends them, and their ids are that order); their block rows go in sorted by key, so the
  // transaction walks that index once instead of seeking a page for every row.
  bool write_taken() {
    const std::lock_guard db_lock(db_mutex);
    int64_t last = 0;
    bool ok = open() && run(begin_write.get());
    const bool began = ok;
    ok = ok && read_max_id(last);
    ok = gather_taken(last) && ok;
    if (ok && !rows.empty()) {
      for (size_t i = 0; i < rows.size() && ok; ++i) ok = insert_action(rows[i]);
      // The ids given are those the block rows were keyed with.
      ok = ok && sqlite3_last_insert_rowid(db.get()) == rows.back().id;
      const auto block_key = [](const Row& r) {
        return std::tuple(block_coord(r.x), block_coord(r.y), block_coord(r.z), r.time, r.id);
      };
      if (ok)
        std::sort(rows.begin(), rows.end(),
                  [&](const Row& a, const Row& b) { return block_key(a) < block_key(b); });
      for (size_t i = 0; i < rows.size() && ok; ++i) ok = insert_block_row(rows[i]);
      ok = ok && store_last_id(last + int64_t(rows.size()));
    }
    trim_names();
    if (ok && run(commit.get())) return true;
    if (began) run(rollback.get());
    return false;
  }

  // The newest `limit` actions (by time, then id) inside the box lo..hi with time >= from,
  // newest first: each block's actions come newest first, merged until the limit is reached.
  bool newest_in_blocks(const int64_t (&lo)[3], const int64_t (&hi)[3], int64_t from, size_t limit,
                        std::vector<std::pair<int64_t, int64_t>>& keys) {
    struct Cursor {
      sqlite3_stmt* st;
      int64_t time = 0, id = 0;
    };
    std::vector<Cursor> cursors;
    struct ResetAll {  // every cursor is reset, whatever the way out
      std::vector<Cursor>& list;
      ~ResetAll() {
        for (const Cursor& c : list) {
          sqlite3_reset(c.st);
          sqlite3_clear_bindings(c.st);
        }
      }
    } reset{cursors};
    // Steps to the cursor's next action inside the box: 1, or 0 at the end, -1 on failure.
    const auto advance = [&](Cursor& c) {
      while (true) {
        const int rc = sqlite3_step(c.st);
        if (rc == SQLITE_DONE) return 0;
        if (rc != SQLITE_ROW) return -1;
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
          const int64_t v = sqlite3_column_int64(c.st, 2 + axis);
          inside = inside && v >= lo[axis] && v <= hi[axis];
        }
        if (!inside) continue;
        c.time = sqlite3_column_int64(c.st, 0);
        c.id = sqlite3_column_int64(c.st, 1);
        return 1;
      }
    };
    const auto older = [&cursors](size_t a, size_t b) {
      return std::pair(cursors[a].time, cursors[a].id) < std::pair(cursors[b].time, cursors[b].id);
    };
    std::vector<size_t> heap;  // cursors with an action, the newest on top
    for (int64_t bz = lo[2] >> 4; bz <= hi[2] >> 4; ++bz)
      for (int64_t by = lo[1] >> 4; by <= hi[1] >> 4; ++by)
        for (int64_t bx = lo[0] >> 4; bx <= hi[0] >> 4; ++bx) {
          sqlite3_stmt* st = block_query(cursors.size());
          if (!st) return false;
          cursors.push_back({st});
          if (!bind_int(st, 1, bx) || !bind_int(st, 2, by) || !bind_int(st, 3, bz) ||
              !bind_int(st, 4, from) || !bind_int(st, 5, lo[0]) || !bind_int(st, 6, hi[0]) ||
              !bind_int(st, 7, lo[1]) || !bind_int(st, 8, hi[1]) || !bind_int(st, 9, lo[2]) ||
              !bind_int(st, 10, hi[2]))
            return false;
          const int got = advance(cursors.back());
          if (got < 0) return false;
          if (got) heap.push_back(cursors.size() - 1);
        }
    std::make_heap(heap.begin(), heap.end(), older);
    while (!heap.empty() && keys.size() < limit) {
      std::pop_heap(heap.begin(), heap.end(), older);
      Cursor& c = cursors[heap.back()];
      keys.emplace_back(c.time, c.id);
      const int got = advance(c);
      if (got < 0) return false;
      if (got)
        std::push_heap(heap.begin(), heap.end(), older);
      else
        heap.pop_back();
    }
    return true;
  }

  // Ready to query: pending rows written and the file open. `exists` is false when there is
  // no journal yet, which reads as empty without creating the file.
  // Called with db_mutex held, after flush().
  bool prepare_query(bool flushed, bool& exists) {
    exists = true;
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

RollbackJournal::~RollbackJournal() {
  impl_->flush();
  impl_->stop();
}

bool RollbackJournal::record(std::string_view actor, NodePos pos, RollbackNodeRef oldnode,
                             RollbackNodeRef newnode, int64_t time) {
  take_held();  // a room lent is handed back first: it is where this record goes
  Impl& d = *impl_;
  d.make_room_for_names(3);
  const uint32_t actor_id = d.intern(actor);
  const uint32_t old_id = d.intern(oldnode.name);
  const uint32_t new_id = d.intern(newnode.name);
  d.open_run(actor_id, time, false);
  const Impl::Record r{pos.x,
                       pos.y,
                       pos.z,
                       uint16_t(old_id),
                       oldnode.param1,
                       oldnode.param2,
                       uint16_t(new_id),
                       newnode.param1,
                       newnode.param2};
  std::memcpy(d.slot(d.filled++), &r, sizeof(r));
  if (d.filled == d.batch) d.hand_off();
  return d.report();
}

bool RollbackJournal::record_raw(std::string_view actor, int64_t time, const void* changes,
                                 size_t count, size_t node_ids) {
  take_held();
  Impl& d = *impl_;
  if (count == 0) return d.report();
  d.make_room_for_names(1);
  const uint32_t actor_id = d.intern(actor);
  d.name_node_ids(node_ids, content_names_);
  const auto* from = static_cast<const std::byte*>(changes);
  while (count != 0) {
    d.open_run(actor_id, time, true);
    const size_t n = std::min(count, d.batch - d.filled);
    std::memcpy(d.slot(d.filled), from, n * sizeof(Impl::Record));
    d.filled += n;
    from += n * sizeof(Impl::Record);
    count -= n;
    if (d.filled == d.batch) d.hand_off();
  }
  return d.report();
}

void* RollbackJournal::room(size_t& size) {
  Impl& d = *impl_;
  if (!d.filling.records) d.start_filling();
  size = d.batch - d.filled;  // never 0: a full batch is handed over at once
  return d.slot(d.filled);
}

bool RollbackJournal::commit_room(std::string_view actor, int64_t time, size_t count,
                                  size_t node_ids) {
  Impl& d = *impl_;
  if (!d.filling.records) return d.report();  // no room was lent
  count = std::min(count, d.batch - d.filled);
  if (count == 0) return d.report();
  if (!d.names_fit(1)) {
    // The name table starts again, which hands the batch over first: the room's changes
    // go in after that, from a copy.
    const std::vector<std::byte> aside(d.slot(d.filled),
                                       d.slot(d.filled) + count * sizeof(Impl::Record));
    return record_raw(actor, time, aside.data(), count, node_ids);
  }
  const uint32_t actor_id = d.intern(actor);
  d.name_node_ids(node_ids, content_names_);
  d.open_run(actor_id, time, true);  // it starts at the room
  d.filled += count;
  if (d.filled == d.batch) d.hand_off();
  return d.report();
}

bool RollbackJournal::flush() {
  take_held();
  return impl_->flush();
}

std::optional<std::vector<RollbackAction>> RollbackJournal::node_actions(NodePos pos, int64_t range,
                                                                         int64_t seconds,
                                                                         size_t limit,
                                                                         int64_t now) {
  take_held();
  const bool flushed = impl_->flush();
  const std::lock_guard db_lock(impl_->db_mutex);
  bool exists = true;
  if (!impl_->prepare_query(flushed, exists)) return std::nullopt;
  if (!exists || range < 0 || limit == 0) return std::vector<RollbackAction>{};
  // One read transaction for all the statements: one lock and one snapshot, not one each.
  if (!impl_->run(impl_->begin.get())) return std::nullopt;
  struct EndRead {
    Impl& impl;
    ~EndRead() { impl.run(impl.commit.get()); }
  } end_read{*impl_};
  // Coordinates are 32-bit, so a range beyond that is the whole axis.
  const int64_t r = std::min<int64_t>(range, int64_t(1) << 33);
  const auto clamp32 = [](int64_t v) {
    return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
  };
  const int64_t lo[3] = {clamp32(pos.x - r), clamp32(pos.y - r), clamp32(pos.z - r)};
  const int64_t hi[3] = {clamp32(pos.x + r), clamp32(pos.y + r), clamp32(pos.z + r)};
  const int64_t from = since(now, seconds);
  // (time, id) of the matches kept, newest first.
  std::vector<std::pair<int64_t, int64_t>> keys;
  int64_t blocks = 1;
  for (int axis = 0; axis < 3 && blocks <= kMaxMergeBlocks; ++axis)
    blocks *= (hi[axis] >> 4) - (lo[axis] >> 4) + 1;
  if (blocks <= kMaxMergeBlocks) {
    if (!impl_->newest_in_blocks(lo, hi, from, limit, keys)) return std::nullopt;
  } else {
    const StmtUse use{impl_->by_pos.get()};
    sqlite3_stmt* st = use.st;
    if (!bind_int(st, 1, lo[0]) || !bind_int(st, 2, hi[0]) || !bind_int(st, 3, lo[1]) ||
        !bind_int(st, 4, hi[1]) || !bind_int(st, 5, lo[2]) || !bind_int(st, 6, hi[2]) ||
        !bind_int(st, 7, from))
      return std::nullopt;
    while (true) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return std::nullopt;
      keys.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    }
    // The newest `limit` (equal times: the later recorded first).
    const size_t keep = std::min(limit, keys.size());
    std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(keep), keys.end(),
                      std::greater<>());
    keys.resize(keep);
  }
  // Read oldest first.
  const size_t keep = keys.size();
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
  take_held();
  const bool flushed = impl_->flush();
  std::optional<std::vector<RollbackAction>> rows;
  {
    // Released before the writes below, which may record and so wait for the writer.
    const std::lock_guard db_lock(impl_->db_mutex);
    bool exists = true;
    if (!impl_->prepare_query(flushed, exists))
      return {false, {"The rollback journal could not be read."}};
    if (!exists) return result;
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
