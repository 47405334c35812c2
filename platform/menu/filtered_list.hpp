#pragma once
// A list shown through a filter and a sort over a list that a fetch function gives. The
// raw list keeps the fetch's order (raw indices from 1 are positions in it); the shown list
// (rows from 1) is filtered and sorted, and only it.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::menu {

template <class T>
class FilteredList {
 public:
  using Fetch = std::function<std::vector<T>()>;
  using Compare = std::function<bool(const T&, const T&)>;  // same element
  using UidCompare = std::function<bool(const T&, std::string_view uid)>;
  using Filter = std::function<bool(const T&, const std::string& criterion)>;
  using Sort = std::function<void(std::vector<T>&)>;

  FilteredList(Fetch fetch, Compare compare, UidCompare uid_compare, Filter filter)
      : fetch_(std::move(fetch)),
        compare_(std::move(compare)),
        uid_compare_(std::move(uid_compare)),
        filter_(std::move(filter)) {
    refresh();
  }

  void add_sort_mechanism(std::string name, Sort sort) {
    sorts_[std::move(name)] = std::move(sort);
  }
  void set_sortmode(std::string name) {
    sortmode_ = std::move(name);
    process();
  }
  void set_filtercriteria(std::optional<std::string> criterion) {
    criterion_ = std::move(criterion);
    process();
  }
  void refresh() {
    raw_ = fetch_();
    process();
  }

  const std::vector<T>& get_list() const { return shown_; }
  const std::vector<T>& get_raw_list() const { return raw_; }
  size_t size() const { return shown_.size(); }

  // The raw index of a shown row; 0 when the row is not shown.
  int get_raw_index(int row) const {
    if (row < 1 || size_t(row) > shown_.size()) return 0;
    for (size_t i = 0; i < raw_.size(); ++i)
      if (compare_(raw_[i], shown_[size_t(row) - 1])) return int(i) + 1;
    return 0;
  }
  // The shown row of a raw index; 0 when it is not shown.
  int get_current_index(int raw_index) const {
    if (raw_index < 1 || size_t(raw_index) > raw_.size()) return 0;
    for (size_t i = 0; i < shown_.size(); ++i)
      if (compare_(shown_[i], raw_[size_t(raw_index) - 1])) return int(i) + 1;
    return 0;
  }
  // The raw element at a raw index; nothing when there is none.
  const T* get_raw_element(int raw_index) const {
    return raw_index >= 1 && size_t(raw_index) <= raw_.size() ? &raw_[size_t(raw_index) - 1]
                                                              : nullptr;
  }
  // The raw index of the element with that unique id; 0 when there is none.
  int raw_index_by_uid(std::string_view uid) const {
    for (size_t i = 0; i < raw_.size(); ++i)
      if (uid_compare_(raw_[i], uid)) return int(i) + 1;
    return 0;
  }
  bool uid_exists_raw(std::string_view uid) const { return raw_index_by_uid(uid) != 0; }

 private:
  void process() {
    shown_.clear();
    for (const auto& e : raw_)
      if (!criterion_ || filter_(e, *criterion_)) shown_.push_back(e);
    if (const auto it = sorts_.find(sortmode_); it != sorts_.end()) it->second(shown_);
  }

  Fetch fetch_;
  Compare compare_;
  UidCompare uid_compare_;
  Filter filter_;
  std::map<std::string, Sort> sorts_;
  std::string sortmode_;
  std::optional<std::string> criterion_;
  std::vector<T> raw_, shown_;
};

}  // namespace kel::menu
