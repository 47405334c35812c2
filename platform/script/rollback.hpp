#pragma once
// The rollback journal: who changed which node when, kept in rollback.sqlite in the world
// folder, with the position and actor queries that inspecting and reverting need.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

  // The same with names given as ids of the journal's name table (name_id), for a caller that
  // records the same few names over and over and keeps their ids: no name is looked at. Ids
  // stay valid while names_epoch() is unchanged (the table starts again once it holds many
  // names); a record with an id the table does not hold is refused (false).
  struct NodeIds {
    uint32_t name = 0;
    uint8_t param1 = 0, param2 = 0;
  };
  uint32_t name_id(std::string_view name);
  uint64_t names_epoch() const { return names_epoch_; }
  bool record(uint32_t actor, NodePos pos, NodeIds oldnode, NodeIds newnode, int64_t time) {
    if (next_ == nullptr || actor >= names_known_ || oldnode.name >= names_known_ ||
        newnode.name >= names_known_) [[unlikely]]
      return record_slow(actor, pos, oldnode, newnode, time);
    put(*next_++, actor, pos, oldnode, newnode, time);
    if (next_ == end_) [[unlikely]]
      hand_off();
    return !(failed_.load(std::memory_order_relaxed) && failed_.exchange(false));
  }
  // Called first by flush(), every query and revert: a recorder that holds records back
  // hands them over there.
  void set_hand_over(std::function<void()> fn) { hand_over_ = std::move(fn); }

  // Records a run of changes made by one actor at one time, get(k, change) giving the k-th
  // (false leaves it out) for k from `from` on, below `to`: the same records as one record()
  // each, without a call per record. Returns where it stopped: `to`, or earlier when a full
  // batch started the name table again (names_epoch moved, so the ids the caller keeps are
  // void: it asks name_id again and records the rest). `ok` turns false as record() would.
  struct Change {
    NodePos pos;
    NodeIds oldnode, newnode;
  };
  template <class Get>
  size_t record_run(uint32_t actor, int64_t time, size_t from, size_t to, Get&& get, bool& ok) {
    const uint64_t epoch = names_epoch_;
    Record* next = next_;
    Record* end = end_;
    size_t known = names_known_;
    size_t k = from;
    while (k < to) {
      Change c;
      if (!get(k++, c)) continue;
      if (next == nullptr || actor >= known || c.oldnode.name >= known || c.newnode.name >= known)
          [[unlikely]] {
        next_ = next;
        ok &= record_slow(actor, c.pos, c.oldnode, c.newnode, time);
      } else {
        put(*next++, actor, c.pos, c.oldnode, c.newnode, time);
        if (next != end) [[likely]]
          continue;
        next_ = next;
        hand_off();
      }
      next = next_;
      end = end_;
      known = names_known_;
      if (names_epoch_ != epoch) return k;
    }
    next_ = next;
    if (failed_.load(std::memory_order_relaxed) && failed_.exchange(false)) ok = false;
    return k;
  }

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
  // One action as it waits for the writer: names are ids into the journal's name table.
  struct Record {
    int32_t x, y, z;
    uint32_t actor, old_name, new_name;
    int64_t time;
    uint8_t old_param1, old_param2, new_param1, new_param2;
  };
  // Field by field into the batch: a record built aside and copied in whole stalls on
  // reading back its narrow stores.
  [[gnu::always_inline]] static void put(Record& r, uint32_t actor, NodePos pos, NodeIds oldnode,
                                         NodeIds newnode, int64_t time) {
    r.x = pos.x;
    r.y = pos.y;
    r.z = pos.z;
    r.actor = actor;
    r.old_name = oldnode.name;
    r.new_name = newnode.name;
    r.time = time;
    r.old_param1 = oldnode.param1;
    r.old_param2 = oldnode.param2;
    r.new_param1 = newnode.param1;
    r.new_param2 = newnode.param2;
  }
  bool record_slow(uint32_t actor, NodePos pos, NodeIds oldnode, NodeIds newnode, int64_t time);
  void hand_off();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  // The recording thread's own: the room left in the batch being filled ([next_, end_), no
  // batch yet when null) and how many names the table holds.
  Record* next_ = nullptr;
  Record* end_ = nullptr;
  size_t names_known_ = 0;
  uint64_t names_epoch_ = 0;
  std::atomic<bool> failed_{false};  // the writer had a batch refused since the last report
  std::function<void()> hand_over_;
  void take_held() {
    if (hand_over_) hand_over_();
  }
};

}  // namespace kel
