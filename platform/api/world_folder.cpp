/*
 * Opening a world here means taking hold of its folder in a fixed order: lock, map store, player
 * store, then any journal left by an interrupted save. The journal lives in the map store and is
 * replayed into the player store and the save's files. It is cleared last, so a replay that stops
 * halfway can run again from the start.
 */
#include "platform/api/world_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/core/file_util.hpp"

namespace kel {

namespace {

bool journal_file_allowed(std::string_view name) {
  // Only the save's own files: the journal is data from the world folder, not a path.
  return name == kEnvMetaFile || name == kStatsFile;
}

// The descriptor returned owns the lock, and the caller must close it. O_CLOEXEC keeps a program
// started later from inheriting the descriptor and holding the lock on.
int lock_folder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw WorldError("cannot open the world folder " + dir.string() + ": " +
                     std::error_code(errno, std::generic_category()).message());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is copied first because close may overwrite it.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      throw WorldError("the world " + dir.string() + " is in use by another process");
    throw WorldError("cannot lock the world folder " + dir.string() + ": " +
                     std::error_code(err, std::generic_category()).message());
  }
  return fd;
}

}  // namespace

void apply_save_journal(MapStore& map_store, PlayerStore& players,
                        const std::filesystem::path& world) {
  const std::vector<JournalEntry> entries = map_store.read_journal();
  if (entries.empty()) return;
  std::vector<std::pair<std::string, std::string>> records;
  // This pass checks every record before anything is written, so an unknown one leaves players and
  // files untouched.
  for (const JournalEntry& e : entries) {
    if (e.kind == "player") {
      records.emplace_back(e.name, e.data);
    } else if (e.kind != "file" || !journal_file_allowed(e.name)) {
      throw WorldError(map_store.path().string() + ": the save journal holds an unknown record " +
                       e.kind + " " + e.name);
    }
  }
  players.save_all(records);
  for (const JournalEntry& e : entries) {
    if (e.kind != "file") continue;
    if (const auto ec = write_file_atomically(world / e.name, e.data))
      throw WorldError((world / e.name).string() + " could not be written: " + ec.message());
  }
  map_store.clear_journal();
}

WorldFolder::WorldFolder(const std::filesystem::path& dir, const std::string& start_mode)
    : players_(dir / "players.sqlite") {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const bool game = start_mode == "game";
  if (game) lock_fd_ = lock_folder(dir);
  try {
    if (start_mode != "mainmenu") map_store_ = std::make_unique<MapStore>(dir);
    if (game) {
      players_.open_existing();
      apply_save_journal(*map_store_, players_, dir);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the lock must be released here.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    throw;
  }
}

WorldFolder::~WorldFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing the descriptor ends the lock
}

}  // namespace kel
