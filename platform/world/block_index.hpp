#pragma once
// Which node contents a block holds, and where: the sorted list of content ids, and for each
// the local indices of its nodes. Periodic node actions read it, so a block without a matching
// node costs one lookup and a rule visits only the nodes it matches. The block rebuilds it on
// the first read after a node changed: the contents alone in one pass over the node array, or,
// when positions are asked for, both in one pass and a scatter.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/items/registry.hpp"

namespace kel {

class BlockIndex {
 public:
  // `nodes` is a block's node array (anything with a `content` member per element).
  template <class Nodes>
  const std::vector<content_t>& contents(uint64_t version, const Nodes& nodes) {
    if (contents_version_ != version) build_contents(nodes, version);
    return ids_;
  }
  // Brings the positions up to date (with the contents, in one pass when both are stale).
  template <class Nodes>
  void prepare_positions(uint64_t version, const Nodes& nodes) {
    if (positions_version_ != version) build_positions(nodes, version);
  }
  template <class Nodes>
  std::span<const uint16_t> positions_of(content_t c, uint64_t version, const Nodes& nodes) {
    if (positions_version_ != version) build_positions(nodes, version);
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), c);
    if (it == ids_.end() || *it != c) return {};
    const size_t k = size_t(it - ids_.begin());
    return {positions_.data() + start_[k], size_t(start_[k + 1] - start_[k])};
  }

 private:
  template <class Nodes>
  void build_contents(const Nodes& nodes, uint64_t version) {
    ids_.clear();
    content_t last = nodes[0].content;
    ids_.push_back(last);
    for (const auto& n : nodes) {
      if (n.content == last) continue;
      last = n.content;
      if (std::find(ids_.begin(), ids_.end(), last) == ids_.end()) ids_.push_back(last);
    }
    std::sort(ids_.begin(), ids_.end());
    contents_version_ = version;
  }

  // Contents and positions in one pass over the runs of equal content (so no counter is
  // touched per node), then the runs are scattered by rank of content id.
  template <class Nodes>
  void build_positions(const Nodes& nodes, uint64_t version) {
    found_.clear();
    count_.clear();
    runs_.clear();
    content_t last = nodes[0].content;
    uint32_t slot = 0, run_start = 0;
    found_.push_back(last);
    count_.push_back(0);
    const auto close_run = [&](uint32_t end) {
      runs_.push_back({run_start, end - run_start, slot});
      count_[slot] += end - run_start;
    };
    for (uint32_t i = 1; i < uint32_t(nodes.size()); ++i) {
      const content_t c = nodes[i].content;
      if (c == last) continue;
      close_run(i);
      last = c;
      run_start = i;
      const auto it = std::find(found_.begin(), found_.end(), c);
      slot = uint32_t(it - found_.begin());
      if (it == found_.end()) {
        found_.push_back(c);
        count_.push_back(0);
      }
    }
    close_run(uint32_t(nodes.size()));
    ids_ = found_;
    std::sort(ids_.begin(), ids_.end());
    rank_.resize(found_.size());
    for (size_t k = 0; k < found_.size(); ++k)
      rank_[k] = uint32_t(std::lower_bound(ids_.begin(), ids_.end(), found_[k]) - ids_.begin());
    start_.assign(ids_.size() + 1, 0);
    for (size_t k = 0; k < found_.size(); ++k) start_[rank_[k] + 1] = count_[k];
    for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    cursor_.resize(found_.size());  // by slot, not rank
    for (size_t k = 0; k < found_.size(); ++k) cursor_[k] = start_[rank_[k]];
    positions_.resize(nodes.size());
    for (const Run& r : runs_) {
      uint16_t* out = positions_.data() + cursor_[r.slot];
      for (uint32_t j = 0; j < r.length; ++j) out[j] = uint16_t(r.start + j);
      cursor_[r.slot] += r.length;
    }
    contents_version_ = version;
    positions_version_ = version;
  }

  uint64_t contents_version_ = 0;
  uint64_t positions_version_ = 0;
  std::vector<content_t> ids_;       // sorted
  std::vector<uint32_t> start_;      // positions_[start_[k], start_[k + 1]) hold ids_[k]'s nodes
  std::vector<uint16_t> positions_;  // local indices, ascending within each content
  // Scratch of build_positions: contents in the order found with their counts, ranks and
  // write cursors, and the runs of equal content.
  struct Run {
    uint32_t start, length, slot;
  };
  std::vector<content_t> found_;
  std::vector<uint32_t> count_, rank_, cursor_;
  std::vector<Run> runs_;
};

}  // namespace kel
