// The light query: sunlight from above, light sources with a falloff of 1 per node.
#include <algorithm>

#include "platform/world/map.hpp"

namespace kel {

int Map::day_night_ratio(double time_of_day) {
  // A smooth day-night ratio over a 0..24000 day.
  double t = time_of_day * 24000.0;
  t = std::fmod(t, 24000.0);
  if (t < 0) t += 24000.0;
  // The afternoon mirrors the morning: 18000 becomes 6000, halfway between the entries 5875 and
  // 6125, which gives 937.
  if (t > 12000.0) t = 24000.0 - t;
  static constexpr double values[][2] = {
      {4250 + 125, 150}, {4500 + 125, 150},  {4750 + 125, 250},
      {5000 + 125, 350}, {5250 + 125, 500},  {5500 + 125, 675},
      {5750 + 125, 875}, {6000 + 125, 1000}, {6250 + 125, 1000},
  };
  // The two early returns leave the loop only times between 4625 and 6125, where each has an entry
  // on both sides.
  if (t <= 4625) return int(values[0][1]);
  if (t >= 6125) return 1000;
  for (size_t i = 0; i < std::size(values); ++i) {
    if (values[i][0] <= t) continue;
    if (i == 0) return int(values[i][1]);
    const double td0 = values[i][0] - values[i - 1][0];
    const double f = (t - values[i - 1][0]) / td0;
    return int(f * values[i][1] + (1.0 - f) * values[i - 1][1]);
  }
  return 1000;
}

// Collects the loaded blocks above this one, then brings them up to date from the top down, as
// each takes its light from the bottom layer of the one above. The results stay in the blocks, so
// an unchanged column costs only the walk.
const std::bitset<BLOCK_VOLUME>& Map::sunlight_of(const MapBlock& block) const {
  std::vector<const MapBlock*> chain{&block};
  for (NodePos bp = block.pos();;) {
    ++bp.y;
    const MapBlock* up = get_block(bp);
    if (!up) break;
    chain.push_back(up);
  }
  // Keys for a block with nothing loaded above it. There are two, so that a change of its
  // underground flag also counts as a change above.
  constexpr uint64_t OPEN_SKY = ~uint64_t(0);
  constexpr uint64_t CLOSED = ~uint64_t(0) - 1;
  for (size_t k = chain.size(); k-- > 0;) {
    const MapBlock& b = *chain[k];
    const MapBlock* above = k + 1 < chain.size() ? chain[k + 1] : nullptr;
    const uint64_t key = above ? above->sun_epoch_ : (b.underground ? CLOSED : OPEN_SKY);
    // Still valid when its own nodes and the light coming from above are both as they were; epoch
    // 0 means never computed.
    if (b.sun_version_ == b.version_ && b.sun_above_epoch_ == key && b.sun_epoch_ != 0) continue;
    std::bitset<BLOCK_VOLUME> lit;
    for (int z = 0; z < 16; ++z) {
      for (int x = 0; x < 16; ++x) {
        // The index without y is the layer y = 0 of the block above, which touches y = 15 here.
        bool in = above ? above->sunlit_[(z << 8) | x] : !b.underground;
        for (int y = 15; y >= 0 && in; --y) {
          const int i = (z << 8) | (y << 4) | x;
          in = reg_.features(b.node(i).content).sunlight_propagates;
          if (in) lit.set(i);
        }
      }
    }
    // The epoch moves only when the bits differ, so an edit that leaves the sunlight as it was
    // does not make the blocks below recompute.
    if (lit != b.sunlit_ || b.sun_epoch_ == 0) {
      b.sunlit_ = lit;
      b.sun_epoch_ = ++sun_epoch_counter_;
    }
    b.sun_version_ = b.version_;
    b.sun_above_epoch_ = key;
  }
  return block.sunlit_;
}

// Searches breadth first outward from p for whatever could light it, in place of spreading light
// from the sources. A source found d steps away gives its strength minus d.
Map::LightBanks Map::compute_light(NodePos p, bool need_night) const {
  const ContentFeatures& f0 = reg_.features(get_content(p));
  // A node that lets no light in shows just its own glow, by day and by night.
  if (!f0.light_propagates) return {f0.light_source, f0.light_source};

  // Which kinds of light exist at all among the blocks within reach: without sources the night
  // bank is 0, and without sources or sun both are (so dark caves cost a few block checks).
  bool any_source = false, any_sun = false;
  {
    const NodePos lo = block_of(p - NodePos{14, 14, 14}), hi = block_of(p + NodePos{14, 14, 14});
    for (int32_t x = lo.x; x <= hi.x; ++x) {
      for (int32_t y = lo.y; y <= hi.y; ++y) {
        for (int32_t z = lo.z; z <= hi.z; ++z) {
          const MapBlock* b = get_block({x, y, z});
          if (!b) continue;
          if (!any_source) {
            for (const content_t c : b->contents()) {
              if (reg_.features(c).light_source > 0) {
                any_source = true;
                break;
              }
            }
          }
          if (!any_sun && sunlight_of(*b).any()) any_sun = true;
        }
      }
    }
  }
  if (!any_source && !any_sun) return {0, 0};
  // The night bank is 0 anyway, and without it the search can stop as soon as the day value is
  // settled.
  if (!any_source) need_night = false;

  constexpr int R = LIGHT_SUN - 1;  // farthest node that can still give light 1
  constexpr int W = 2 * R + 1;
  if (light_stamp_.size() != size_t(W) * W * W) light_stamp_.assign(size_t(W) * W * W, 0);
  // A node counts as visited when its stamp equals the current generation, so raising the number
  // clears the cube at no cost. When it wraps to 0, old stamps could match again and are wiped.
  if (++light_gen_ == 0) {
    std::fill(light_stamp_.begin(), light_stamp_.end(), 0);
    light_gen_ = 1;
  }
  const auto slot = [&](NodePos c) {
    return size_t((c.x - p.x + R) * W * W + (c.y - p.y + R) * W + (c.z - p.z + R));
  };

  struct Item {
    NodePos pos;
    int d;
  };
  std::vector<Item> queue;
  queue.reserve(256);
  queue.push_back({p, 0});
  light_stamp_[slot(p)] = light_gen_;

  NodePos sun_bp{};
  const std::bitset<BLOCK_VOLUME>* sun = nullptr;
  bool sun_valid = false;

  int day = 0, night = 0;
  static constexpr NodePos dirs[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                      {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (size_t head = 0; head < queue.size(); ++head) {
    const Item it = queue[head];
    // The queue runs in order of distance, so nothing from here on can beat what is already found.
    if (LIGHT_SUN - it.d <= day && (!need_night || LIGHT_MAX - it.d <= night)) break;
    const NodePos bp = block_of(it.pos);
    const MapBlock* b = get_block(bp);
    // A block that is not loaded neither gives light nor lets it through.
    if (!b) continue;
    const int li = local_index(it.pos);
    const ContentFeatures& f = reg_.features(b->node(li).content);
    int src_day = f.light_source;
    if (f.sunlight_propagates) {
      if (!sun_valid || sun_bp != bp) {
        sun = &sunlight_of(*b);
        sun_bp = bp;
        sun_valid = true;
      }
      if ((*sun)[li]) src_day = LIGHT_SUN;
    }
    day = std::max(day, src_day - it.d);
    night = std::max(night, int(f.light_source) - it.d);
    // Tested after the node's own light was counted: an opaque lamp shines but blocks what lies
    // behind it.
    if (!f.light_propagates || it.d == R) continue;
    for (const NodePos& d : dirs) {
      const NodePos n = it.pos + d;
      const int l1 = std::abs(n.x - p.x) + std::abs(n.y - p.y) + std::abs(n.z - p.z);
      if (l1 > R) continue;
      const size_t s = slot(n);
      if (light_stamp_[s] == light_gen_) continue;
      light_stamp_[s] = light_gen_;
      queue.push_back({n, it.d + 1});
    }
  }
  return {day, night};
}

std::optional<Map::LightBanks> Map::get_light_banks(NodePos p) const {
  if (!is_loaded(p)) return std::nullopt;
  return compute_light(p, true);
}

std::optional<int> Map::get_node_light(NodePos p, std::optional<double> time_of_day) const {
  if (!is_loaded(p)) return std::nullopt;
  const int ratio = day_night_ratio(time_of_day.value_or(time_of_day_));
  // At a ratio of 1000 the night bank has no weight, so it need not be complete. With ratio 150,
  // day 15 and night 0 the result is 2250 / 1000 = 2.
  const LightBanks l = compute_light(p, ratio < 1000);
  const int v = (ratio * l.day + (1000 - ratio) * l.night) / 1000;
  return std::min(v, LIGHT_SUN);
}

}  // namespace kel
