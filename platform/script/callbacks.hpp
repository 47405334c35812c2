#pragma once
// Callback lists: each entry remembers the mod that registered it, so an error it raises
// can be reported with that mod's name.
#include <functional>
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

  void add(std::string mod, std::function<Sig> fn) {
    entries_.push_back({std::move(mod), std::move(fn)});
  }
  // A copy, so callbacks may register further callbacks while the list runs.
  std::vector<Entry> snapshot() const { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace kel
