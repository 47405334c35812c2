#pragma once
// map.sqlite in a world folder: one row per block (x, y, z, data blob), WAL mode, prepared
// statements, every value bound as a parameter, writes in transactions.
//
// It also holds the save journal: the records a world save writes to other files (player
// state, game time, statistics), committed in the same transaction as the save's blocks, so
// that the transaction is the one point where a save happens or does not. They are copied to
// their files after the commit and the journal is then cleared; a start that finds the
// journal not empty copies them first (the last save was interrupted after its commit).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/sqlite_util.hpp"
#include "platform/core/vector.hpp"
#include "platform/world/protector_index.hpp"

namespace kel {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A record of the save journal: its kind ("player", "file"), its name (the player's, the
// file's) and its content.
struct JournalEntry {
  std::string kind;
  std::string name;
  std::string data;
  bool operator==(const JournalEntry&) const = default;
};

class MapStore {
 public:
  // Opens (creating when missing) `world_dir`/map.sqlite; the folder is created too. Throws
  // StoreError, naming the file, when it cannot be opened or is not a database.
  explicit MapStore(const std::filesystem::path& world_dir);
  ~MapStore();
  MapStore(const MapStore&) = delete;
  MapStore& operator=(const MapStore&) = delete;

  // Writes one block (its own transaction unless one is open).
  void save_block(NodePos bp, std::string_view blob);
  std::optional<std::string> load_block(NodePos bp);
  bool has_block(NodePos bp);
  bool delete_block(NodePos bp);
  // Every stored block position, sorted.
  std::vector<NodePos> list_blocks();

  // The protector index's rows, kept per block beside the blocks (a deleted block takes its
  // rows along). save_protectors replaces the rows of one block.
  void save_protectors(NodePos bp, const std::vector<ProtectorEntry>& entries);
  std::vector<ProtectorEntry> load_protectors();

  // The save journal (see above). A later entry of the same kind and name replaces the
  // earlier one.
  void put_journal(const JournalEntry& entry);
  std::vector<JournalEntry> read_journal();
  void clear_journal();

  // Groups writes into one transaction (nesting counted; the outermost commit writes).
  // The commit of a durable transaction also waits until the disk holds it: the commit that
  // a world save stands on.
  void begin(bool durable = false);
  void commit();
  void rollback();
  class Transaction {
   public:
    explicit Transaction(MapStore& s, bool durable = false) : s_(s) { s_.begin(durable); }
    ~Transaction() {
      if (!done_) s_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
      s_.commit();
      done_ = true;
    }

   private:
    MapStore& s_;
    bool done_ = false;
  };

  const std::filesystem::path& path() const { return path_; }

 private:
  void exec(const char* sql);
  sqlite::StmtPtr prepare(const char* sql);
  [[noreturn]] void fail(const char* what);
  void end_durable();

  std::filesystem::path path_;
  sqlite::DbPtr db_;  // declared before the statements, so they are finalized first
  sqlite::StmtPtr st_save_, st_load_, st_delete_, st_list_;
  void clear_protectors(NodePos bp);
  sqlite::StmtPtr st_prot_put_, st_prot_clear_, st_prot_all_;
  sqlite::StmtPtr st_journal_put_, st_journal_read_, st_journal_clear_;
  sqlite::StmtPtr st_begin_, st_commit_, st_rollback_;
  int depth_ = 0;
  bool durable_ = false;  // the open transaction's
};

}  // namespace kel
