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
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

struct RollbackNode {
  std::string name;
  uint8_t param1 = 0, param2 = 0;
  bool operator==(const RollbackNode&) const = default;
};

// A node as record() takes it; the name is copied before record() returns.
struct RollbackNodeRef {
  std::string_view name;
  uint8_t param1 = 0, param2 = 0;
  RollbackNodeRef(std::string_view name_, uint8_t param1_ = 0, uint8_t param2_ = 0)
      : name(name_), param1(param1_), param2(param2_) {}
  RollbackNodeRef(const RollbackNode& n) : name(n.name), param1(n.param1), param2(n.param2) {}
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
  // Records are handed to a writer thread `batch` at a time; it writes what it has been
  // handed in one synced transaction. The world save waits for everything recorded (flush),
  // so a crash loses no more of the journal than of the map.
  static constexpr size_t kDefaultBatch = 4096;
  // Batches handed over and not yet taken by the writer at most; past that, record() waits
  // for the writer, so memory stays bounded however far behind it falls.
  static constexpr size_t kMaxQueuedBatches = 16;

  // The file is opened (and created) on first need, so a world without changes gets none.
  // flush(), every query and destruction wait until all records are written.
  explicit RollbackJournal(std::filesystem::path file, size_t batch = kDefaultBatch);
  ~RollbackJournal();
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;

  // Actor and node names are stored as given. Cheap: names are kept once and records are
  // small, and no allocation is made per record once the buffers are there. False when a
  // batch written since the last report was refused by the store (it is dropped).
  bool record(std::string_view actor, NodePos pos, RollbackNodeRef oldnode, RollbackNodeRef newnode,
              int64_t time);

  // A change as a caller that names nodes by number keeps it: the position and the nodes
  // before and after, by the caller's own node ids (see set_content_names).
  struct RawChange {
    int32_t x, y, z;
    uint16_t old_id;
    uint8_t old_param1, old_param2;
    uint16_t new_id;
    uint8_t new_param1, new_param2;
  };
  // Gives the name of a node id that record_changes may be handed; asked once per id. Ids
  // name the same node for the journal's life.
  void set_content_names(std::function<std::string_view(uint16_t)> name_of) {
    content_names_ = std::move(name_of);
  }
  // Records changes made by one actor at one time, laid out as RawChange (the caller's own
  // type, same size and fields in that order), their node ids all below `node_ids` (the ids
  // not named yet are named at once). They are copied as they are, so a run of changes costs
  // about the bytes it takes. A change whose node is the same before and after is left out.
  // False as record() returns it.
  template <class Change>
  bool record_changes(std::string_view actor, int64_t time, const Change* changes, size_t count,
                      size_t node_ids) {
    static_assert(std::is_trivially_copyable_v<Change> && sizeof(Change) == sizeof(RawChange),
                  "changes are laid out as RawChange");
    return record_raw(actor, time, changes, count, node_ids);
  }
  // Room for changes laid out as RawChange, for a caller to write them in place instead of
  // into a buffer of its own: `size` of them fit (never 0). It stays the caller's until the
  // journal is used otherwise; commit_room records its first `count` as record_changes would.
  // Room not committed is left unused. Every other use of the journal calls the hand-over
  // first (set_hand_over), so a caller that holds room commits it or gives it up there.
  void* room(size_t& size);
  bool commit_room(std::string_view actor, int64_t time, size_t count, size_t node_ids);
  // Called first by flush(), every query and revert: a recorder that holds records back
  // hands them over there.
  void set_hand_over(std::function<void()> fn) { hand_over_ = std::move(fn); }

  // Waits until every record is written. False when the store refused a batch since the last
  // report (it is dropped).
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
  bool record_raw(std::string_view actor, int64_t time, const void* changes, size_t count,
                  size_t node_ids);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::function<std::string_view(uint16_t)> content_names_;
  std::function<void()> hand_over_;
  void take_held() {
    if (hand_over_) hand_over_();
  }
};

}  // namespace kel
