// Area and nearest-node searches of the map.
#include <algorithm>
#include <bit>
#include <stdexcept>

#include "platform/world/map.hpp"

namespace kel {

std::vector<uint8_t> Map::match_table(const std::vector<std::string>& names) const {
  const std::vector<content_t> ids = reg_.content_ids_for(names);  // may add ids
  std::vector<uint8_t> match(reg_.content_count(), 0);
  for (const content_t id : ids) match[id] = 1;
  return match;
}

Map::AreaResult Map::area_search(NodePos a, NodePos c, const std::vector<std::string>& names,
                                 bool under_air) const {
  const NodePos lo{std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)};
  const NodePos hi{std::max(a.x, c.x), std::max(a.y, c.y), std::max(a.z, c.z)};
  const int64_t dx = int64_t(hi.x) - lo.x + 1, dy = int64_t(hi.y) - lo.y + 1,
                dz = int64_t(hi.z) - lo.z + 1;
  const int64_t volume = dx * dy * dz;
  if (volume > MAX_SEARCH_VOLUME) {
    throw std::invalid_argument("find_nodes_in_area(): area volume exceeds allowed value of " +
                                std::to_string(MAX_SEARCH_VOLUME));
  }
  const std::vector<uint8_t> match = match_table(names);
  std::vector<int> per_id(match.size(), 0);
  const bool want_ignore = match[CONTENT_IGNORE] != 0;

  // Pass 1 reads each block in its storage order (x innermost) and sets one bit per match in
  // a bitmap laid out in the result order (x, then y, then z); pass 2 reads the bitmap out.
  std::vector<uint64_t> found(size_t((volume + 63) / 64), 0);
  const auto bit_of = [&](int32_t x, int32_t y, int32_t z) {
    return uint64_t(((int64_t(x) - lo.x) * dy + (int64_t(y) - lo.y)) * dz + (int64_t(z) - lo.z));
  };
  const uint64_t x_stride = uint64_t(dy * dz);
  const NodePos blo = block_of(lo), bhi = block_of(hi);
  for (int32_t bz = blo.z; bz <= bhi.z; ++bz) {
    for (int32_t by = blo.y; by <= bhi.y; ++by) {
      for (int32_t bx = blo.x; bx <= bhi.x; ++bx) {
        const NodePos o = block_origin({bx, by, bz});
        const int32_t x0 = std::max(lo.x, o.x), x1 = std::min(hi.x, o.x + 15);
        const int32_t y0 = std::max(lo.y, o.y), y1 = std::min(hi.y, o.y + 15);
        const int32_t z0 = std::max(lo.z, o.z), z1 = std::min(hi.z, o.z + 15);
        const MapBlock* b = get_block({bx, by, bz});
        // An unloaded place is never under air.
        if (!b && (!want_ignore || under_air)) continue;
        const MapNode* nodes = b ? b->nodes().data() : nullptr;
        for (int32_t z = z0; z <= z1; ++z) {
          for (int32_t y = y0; y <= y1; ++y) {
            uint64_t bit = bit_of(x0, y, z);
            if (!nodes) {
              for (int32_t x = x0; x <= x1; ++x, bit += x_stride)
                found[bit >> 6] |= 1ull << (bit & 63);
              per_id[CONTENT_IGNORE] += x1 - x0 + 1;
              continue;
            }
            // The row's matches as a mask first: most rows have none, and a row with some
            // pays only for those (no store per node).
            const MapNode* row = nodes + (((z & 15) << 8) | ((y & 15) << 4));
            uint32_t mask = 0;
            if (x0 == o.x && x1 == o.x + 15) {
              for (int i = 0; i < BLOCK_SIZE; ++i) mask |= uint32_t(match[row[i].content]) << i;
            } else {
              for (int32_t x = x0; x <= x1; ++x)
                mask |= uint32_t(match[row[x & 15].content]) << (x & 15);
            }
            bit -= uint64_t(x0 - o.x) * x_stride;  // the bit of the row's first node
            for (; mask != 0; mask &= mask - 1) {
              const int i = std::countr_zero(mask);
              const uint64_t at = bit + uint64_t(i) * x_stride;
              found[at >> 6] |= 1ull << (at & 63);
              if (!under_air) ++per_id[row[i].content];
            }
          }
        }
      }
    }
  }

  AreaResult r;
  for (size_t w = 0; w < found.size(); ++w) {
    for (uint64_t word = found[w]; word != 0; word &= word - 1) {
      const int64_t bit = int64_t(w) * 64 + std::countr_zero(word);
      const NodePos p{int32_t(lo.x + bit / (dy * dz)), int32_t(lo.y + (bit / dz) % dy),
                      int32_t(lo.z + bit % dz)};
      if (under_air) {
        if (get_content({p.x, p.y + 1, p.z}) != CONTENT_AIR) continue;
        ++per_id[get_content(p)];
      }
      r.positions.push_back(p);
    }
  }
  for (const auto& n : names) {
    if (n.rfind("group:", 0) != 0) r.counts[reg_.resolve_alias(n)] += 0;
  }
  for (size_t id = 0; id < per_id.size(); ++id) {
    if (per_id[id]) r.counts[reg_.content_name(static_cast<content_t>(id))] = per_id[id];
  }
  return r;
}

Map::AreaResult Map::find_nodes_in_area(NodePos a, NodePos b,
                                        const std::vector<std::string>& names) const {
  return area_search(a, b, names, false);
}

Map::AreaResult Map::find_nodes_in_area_under_air(NodePos a, NodePos b,
                                                  const std::vector<std::string>& names) const {
  return area_search(a, b, names, true);
}

std::optional<NodePos> Map::find_node_near(NodePos pos, int radius,
                                           const std::vector<std::string>& names,
                                           bool search_center) const {
  if (radius < 0) return std::nullopt;
  const std::vector<uint8_t> match = match_table(names);
  std::optional<NodePos> best;
  int64_t best_d2 = 0;
  const auto consider = [&](int dx, int dy, int dz) {
    const NodePos p{pos.x + dx, pos.y + dy, pos.z + dz};
    if (!match[get_content(p)]) return;
    const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
    if (!best || d2 < best_d2 || (d2 == best_d2 && p < *best)) {
      best = p;
      best_d2 = d2;
    }
  };
  // Shells of equal Chebyshev distance k: a match in shell k is at least k away, so once
  // k * k exceeds the best squared distance no later shell can win.
  for (int k = search_center ? 0 : 1; k <= radius; ++k) {
    if (best && int64_t(k) * k > best_d2) break;
    if (k == 0) {
      consider(0, 0, 0);
      continue;
    }
    for (int dx = -k; dx <= k; ++dx) {
      for (int dy = -k; dy <= k; ++dy) {
        if (dx == -k || dx == k || dy == -k || dy == k) {
          for (int dz = -k; dz <= k; ++dz) consider(dx, dy, dz);
        } else {
          consider(dx, dy, -k);
          consider(dx, dy, k);
        }
      }
    }
  }
  return best;
}

}  // namespace kel
