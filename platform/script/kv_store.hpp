#pragma once
// Key-value string store with named databases in kv.sqlite in the world folder. Each
// database is a table of its own; table names are derived from the database name by a fixed
// encoding, and keys and values only ever travel as bound parameters.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

class KvStore {
 public:
  // Opens (creating) the file lazily on first use, so an engine that never stores anything
  // writes no file.
  explicit KvStore(std::filesystem::path file);
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  // The empty database name is the default database. put and remove return false on a
  // store failure (removing an absent key is no failure); get gives nothing for an absent
  // key and on a store failure.
  bool put(std::string_view key, std::string_view value, std::string_view database = {});
  std::optional<std::string> get(std::string_view key, std::string_view database = {});
  bool remove(std::string_view key, std::string_view database = {});

  // Writes between begin() and commit() go in one transaction: one sync for many records.
  // begin() is false when the store cannot be opened or a transaction already runs; commit()
  // is false when the store refused the writes (they are all undone then).
  bool begin();
  bool commit();
  void rollback();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kel
