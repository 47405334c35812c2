#pragma once
// A hash grid of objects by position: cells of kCellSize nodes, each a list of objects.
// Insert, move and erase are O(1); a radius query visits only the cells its box touches (or
// every occupied cell when there are fewer of those).
#include <unordered_map>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

class Object;

class SpatialIndex {
 public:
  static constexpr double kCellSize = 8.0;

  static NodePos cell_of(const Vec3& p);

  void insert(Object* o);
  void erase(Object* o);
  // Call after the object's position changed.
  void moved(Object* o);
  // Objects whose position is within r of pos (distance <= r), in ascending id order.
  void query(const Vec3& pos, double r, std::vector<Object*>& out) const;
  // Objects whose position lies in the axis-aligned box [lo, hi], in ascending id order.
  void query_box(const Vec3& lo, const Vec3& hi, std::vector<Object*>& out) const;
  size_t size() const { return count_; }
  size_t cell_count() const { return cells_.size(); }
  void clear();

 private:
  template <class F>
  void visit_cells(const Vec3& lo, const Vec3& hi, F&& f) const;
  std::unordered_map<NodePos, std::vector<Object*>, NodePosHash> cells_;
  size_t count_ = 0;
};

}  // namespace kel
