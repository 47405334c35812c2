// Area and nearest-node searches of the map.
#include <algorithm>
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
  const int64_t volume = int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1);
  if (volume > MAX_SEARCH_VOLUME) {
    throw std::invalid_argument("find_nodes_in_area(): area volume exceeds allowed value of " +
                                std::to_string(MAX_SEARCH_VOLUME));
  }
  const std::vector<uint8_t> match = match_table(names);
  std::vector<int> per_id(match.size(), 0);
  AreaResult r;
  const bool want_ignore = match[CONTENT_IGNORE] != 0;
  for (int32_t x = lo.x; x <= hi.x; ++x) {
    for (int32_t y = lo.y; y <= hi.y; ++y) {
      for (int32_t z0 = lo.z; z0 <= hi.z;) {
        // One block's run of z at a time.
        const int32_t z1 = std::min(hi.z, (z0 | 15));
        const MapBlock* b = get_block(block_of({x, y, z0}));
        if (!b) {
          if (want_ignore && !under_air) {
            for (int32_t z = z0; z <= z1; ++z) r.positions.push_back({x, y, z});
            per_id[CONTENT_IGNORE] += z1 - z0 + 1;
          }
        } else {
          const int base = ((y & 15) << 4) | (x & 15);
          for (int32_t z = z0; z <= z1; ++z) {
            const content_t id = b->node(base | ((z & 15) << 8)).content;
            if (!match[id]) continue;
            if (under_air && get_content({x, y + 1, z}) != CONTENT_AIR) continue;
            r.positions.push_back({x, y, z});
            ++per_id[id];
          }
        }
        z0 = z1 + 1;
        if (z1 == INT32_MAX) break;
      }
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
