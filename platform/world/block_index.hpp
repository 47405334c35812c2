#pragma once
// Which node contents a block holds, and where: the sorted list of content ids, and for each
// the local indices of its nodes. Periodic node actions read it, so a block without a matching
// node costs one lookup and a rule visits only the nodes it matches. The block rebuilds it on
// the first read after a node changed (one pass over the node array for the contents, a second
// for the positions, each only when asked for).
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
  template <class Nodes>
  std::span<const uint16_t> positions_of(content_t c, uint64_t version, const Nodes& nodes) {
    if (positions_version_ != version) build_positions(nodes, version);
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), c);
    if (it == ids_.end() || *it != c) return {};
    const size_t k = size_t(it - ids_.begin());
    return {positions_.data() + start_[k], size_t(start_[k + 1] - start_[k])};
  }

 private:
  // The slot of content c in ids_ (which holds it), remembering the last one found: runs of
  // one content are the common case.
  size_t slot_of(content_t c, content_t& last_c, size_t& last_k) const {
    if (c != last_c) {
      last_c = c;
      last_k = size_t(std::lower_bound(ids_.begin(), ids_.end(), c) - ids_.begin());
    }
    return last_k;
  }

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

  template <class Nodes>
  void build_positions(const Nodes& nodes, uint64_t version) {
    if (contents_version_ != version) build_contents(nodes, version);
    start_.assign(ids_.size() + 1, 0);
    content_t last_c = ids_[0];
    size_t last_k = 0;
    for (const auto& n : nodes) ++start_[slot_of(n.content, last_c, last_k) + 1];
    for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    cursor_.assign(start_.begin(), start_.end() - 1);
    positions_.resize(nodes.size());
    last_c = ids_[0];
    last_k = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
      positions_[cursor_[slot_of(nodes[i].content, last_c, last_k)]++] = uint16_t(i);
    positions_version_ = version;
  }

  uint64_t contents_version_ = 0;
  uint64_t positions_version_ = 0;
  std::vector<content_t> ids_;       // sorted
  std::vector<uint32_t> start_;      // positions_[start_[k], start_[k + 1]) hold ids_[k]'s nodes
  std::vector<uint32_t> cursor_;     // scratch of build_positions
  std::vector<uint16_t> positions_;  // local indices, ascending within each content
};

}  // namespace kel
