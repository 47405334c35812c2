#pragma once
// The rollback journal: who changed which node when, kept in rollback.sqlite in the world
// folder, with the position and actor queries that inspecting and reverting need.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

struct RollbackNode {
  std::string name;
  uint8_t param1 = 0, param2 = 0;
  bool operator==(const RollbackNode&) const = default;
};

struct RollbackAction {
  NodePos pos;
  std::string actor;
  RollbackNode oldnode, newnode;
  int64_t time = 0;  // wall-clock seconds
  bool operator==(const RollbackAction&) const = default;
};

struct RevertResult {
  bool ok = true;
  std::vector<std::string> lines;  // one per action looked at, newest first
};

// Reads the node at a position now; nothing when it cannot be read (not loaded).
using RollbackGetNode = std::function<std::optional<RollbackNode>(NodePos)>;
// Writes a node; false when the write failed.
using RollbackSetNode = std::function<bool(NodePos, const RollbackNode&)>;

class RollbackJournal {
 public:
  // Each batch is one synced transaction; the world save writes what is pending too, so a
  // crash loses no more of the journal than of the map.
  static constexpr size_t kDefaultBatch = 4096;

  // The file is opened (and created) on first need, so a world without changes gets none.
  // Records are kept in memory and written in one transaction per `batch` records, at
  // flush() and at destruction; every query flushes first.
  explicit RollbackJournal(std::filesystem::path file, size_t batch = kDefaultBatch);
  ~RollbackJournal();
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  // Actor and node names are stored as given. False when the write this record triggered
  // failed; the store refused that batch and it is dropped, so memory stays bounded.
  bool record(std::string_view actor, NodePos pos, const RollbackNode& oldnode,
              const RollbackNode& newnode, int64_t time);
  // Writes the records kept in memory. False when the store refused them (they are dropped).
  bool flush();

  // The actions at positions within `range` of pos on every axis (a cube) whose time is
  // at least now - seconds: the newest `limit` of them, returned oldest first (equal times
  // in recording order). A negative range matches nothing. Nothing when the journal cannot
  // be read. A cube over a few map blocks costs about what its newest `limit` actions do; a
  // wider one grows with the actions in the x range of the cube.
  std::optional<std::vector<RollbackAction>> node_actions(NodePos pos, int64_t range,
                                                          int64_t seconds, size_t limit,
                                                          int64_t now);

  // Reverts the actor's actions whose time is at least now - seconds, newest first: where
  // the position still holds the action's new node (same name and param2; param1 is light,
  // which changes without an action), the old node is written back. A position changed
  // since, or unreadable, is skipped with a line saying so. ok is true when every action was
  // reverted (also when there were none); false on any skip, failed write or journal error.
  RevertResult revert(std::string_view actor, int64_t seconds, int64_t now,
                      const RollbackGetNode& get_node, const RollbackSetNode& set_node);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kel
