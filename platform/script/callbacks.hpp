#pragma once
// Callback lists: each entry remembers the mod that registered it, so an error it raises
// can be reported with that mod's name.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel {

template <class Sig>
class CallbackList {
 public:
  struct Entry {
    std::string mod;
    std::function<Sig> fn;
  };

  // The list as it was when taken; it stays as it is while callbacks register further ones.
  class Snapshot {
   public:
    explicit Snapshot(std::shared_ptr<const std::vector<Entry>> list) : list_(std::move(list)) {}
    auto begin() const { return list_->begin(); }
    auto end() const { return list_->end(); }
    size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const Entry& operator[](size_t i) const { return (*list_)[i]; }

   private:
    std::shared_ptr<const std::vector<Entry>> list_;
  };

  void add(std::string mod, std::function<Sig> fn) {
    // Copied only while a snapshot of the list is running; otherwise changed in place.
    if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<Entry>>(*entries_);
    entries_->push_back({std::move(mod), std::move(fn)});
  }
  // Shares the list: no copy unless the list changes while the snapshot is held.
  Snapshot snapshot() const { return Snapshot(entries_); }
  const std::vector<Entry>& entries() const { return *entries_; }
  size_t size() const { return entries_->size(); }

 private:
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
};

}  // namespace kel
