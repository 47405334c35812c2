#pragma once
// map.sqlite in a world folder: one row per block (x, y, z, data blob), WAL mode, prepared
// statements, every value bound as a parameter, writes in transactions.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/vector.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kel {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class MapStore {
 public:
  // Opens (creating when missing) `world_dir`/map.sqlite; the folder is created too.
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

  // Groups writes into one transaction (nesting counted; the outermost commit writes).
  void begin();
  void commit();
  void rollback();
  class Transaction {
   public:
    explicit Transaction(MapStore& s) : s_(s) { s_.begin(); }
    ~Transaction() {
      if (!done_) s_.rollback();
    }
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
  sqlite3_stmt* prepare(const char* sql);
  [[noreturn]] void fail(const char* what);

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_save_ = nullptr;
  sqlite3_stmt* st_load_ = nullptr;
  sqlite3_stmt* st_delete_ = nullptr;
  sqlite3_stmt* st_list_ = nullptr;
  sqlite3_stmt* st_begin_ = nullptr;
  sqlite3_stmt* st_commit_ = nullptr;
  sqlite3_stmt* st_rollback_ = nullptr;
  int depth_ = 0;
};

}  // namespace kel
