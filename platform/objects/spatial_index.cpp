/*
 * Files objects into hash cells by position and answers radius and box queries from those cells.
 * Each object carries its own bookkeeping (indexed_, cell_, cell_slot_), which must agree with
 * cells_; insert, erase and moved keep the two in step. Queries gather whole cells through
 * visit_cells, then test each object's exact position.
 */
#include "platform/objects/spatial_index.hpp"

#include <algorithm>
#include <cmath>

#include "platform/objects/object.hpp"

namespace kel {
namespace {
// The clamp keeps the cast in range: 1e10 / 8 is 1.25e9, which fits an int32_t. Floor, not
// truncation, puts -0.5 in cell -1 instead of sharing cell 0 with 0.5.
int32_t cell_coord(double v) {
  const double c = std::floor(std::clamp(v, -1.0e10, 1.0e10) / SpatialIndex::kCellSize);
  return static_cast<int32_t>(c);
}
// Sorts just the part a query appended, so what the caller already had in out keeps its place.
// Hash order would otherwise leak into the results.
void sort_by_id(std::vector<Object*>& out, size_t from) {
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
            [](const Object* a, const Object* b) { return a->id() < b->id(); });
}
}  // namespace

NodePos SpatialIndex::cell_of(const Vec3& p) {
  return {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)};
}

void SpatialIndex::insert(Object* o) {
  if (o->indexed_) return;
  o->cell_ = cell_of(o->get_pos());
  auto& list = cells_[o->cell_];
  o->cell_slot_ = list.size();
  list.push_back(o);
  o->indexed_ = true;
  ++count_;
}

// Fills the gap with the list's last object and corrects that object's slot, which avoids a search
// or a shift. When o is itself the last, this just rewrites its own slot.
void SpatialIndex::erase(Object* o) {
  if (!o->indexed_) return;
  auto it = cells_.find(o->cell_);
  auto& list = it->second;
  Object* last = list.back();
  list[o->cell_slot_] = last;
  last->cell_slot_ = o->cell_slot_;
  list.pop_back();
  // Empty cells are dropped, so cells_.size() counts occupied cells, which visit_cells relies on.
  if (list.empty()) cells_.erase(it);
  o->indexed_ = false;
  --count_;
}

void SpatialIndex::moved(Object* o) {
  if (!o->indexed_) return;
  // A move within one cell needs no work, since the queries read the current position.
  if (cell_of(o->get_pos()) == o->cell_) return;
  erase(o);
  insert(o);
}

template <class F>
void SpatialIndex::visit_cells(const Vec3& lo, const Vec3& hi, F&& f) const {
  const NodePos a = cell_of(lo), b = cell_of(hi);
  // Counted in double because the product can overflow an integer. A box from -8 to 8 on each axis
  // spans cells -1 to 1, so 27 cells; with fewer than 27 occupied, walking the map is cheaper.
  const double n = (double(b.x) - a.x + 1) * (double(b.y) - a.y + 1) * (double(b.z) - a.z + 1);
  if (n > double(cells_.size())) {
    for (const auto& [key, list] : cells_)
      if (key.x >= a.x && key.x <= b.x && key.y >= a.y && key.y <= b.y && key.z >= a.z &&
          key.z <= b.z)
        f(list);
    return;
  }
  for (int32_t x = a.x; x <= b.x; ++x)
    for (int32_t y = a.y; y <= b.y; ++y)
      for (int32_t z = a.z; z <= b.z; ++z) {
        auto it = cells_.find({x, y, z});
        if (it != cells_.end()) f(it->second);
      }
}

void SpatialIndex::query(const Vec3& pos, double r, std::vector<Object*>& out) const {
  // Written as !(r >= 0) so that a NaN radius is turned away along with a negative one.
  if (!(r >= 0) || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return;
  const size_t from = out.size();
  const double r2 = r * r;
  const Vec3 d{r, r, r};
  visit_cells(pos - d, pos + d, [&](const std::vector<Object*>& list) {
    for (Object* o : list) {
      const Vec3 q = o->get_pos() - pos;
      if (q.x * q.x + q.y * q.y + q.z * q.z <= r2) out.push_back(o);
    }
  });
  sort_by_id(out, from);
}

void SpatialIndex::query_box(const Vec3& lo, const Vec3& hi, std::vector<Object*>& out) const {
  const size_t from = out.size();
  visit_cells(lo, hi, [&](const std::vector<Object*>& list) {
    for (Object* o : list) {
      const Vec3 p = o->get_pos();
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z)
        out.push_back(o);
    }
  });
  sort_by_id(out, from);
}

void SpatialIndex::clear() {
  // The objects outlive the index entries, so each is unmarked; otherwise a later insert would
  // return early.
  for (auto& [key, list] : cells_)
    for (Object* o : list) o->indexed_ = false;
  cells_.clear();
  count_ = 0;
}

}  // namespace kel
