// The ore rules of one chunk, in registration order.
//
// Where a rule's clusters lie and which of their cells it hits depend only on the seed, the
// chunk and the noise, never on the nodes; a hit puts the ore in only where the node is one
// the rule replaces when that rule comes to it. So the hits of all rules are gathered first,
// per block and in the order the rules make them, and then applied block by block: each node
// sees the rules that hit it in the same order as when the clusters are laid one after
// another, and each block is read while it is in the cache instead of once per cluster.
#include <array>
#include <optional>
#include <vector>

#include "platform/mapgen/generate.hpp"
#include "platform/mapgen/hash_random.hpp"

namespace kel::mapgen {

namespace {

constexpr size_t kBlocks = size_t(kChunkBlocks) * kChunkBlocks * kChunkBlocks;

// One ore rule over one of its height ranges, cut to the chunk.
struct RangeRule {
  const ResolvedOre* ore = nullptr;
  int32_t ylo = 0, yhi = 0;
  std::optional<LatticeBox3> noise;
  // Blob: each cell's squared distance from the cube's centre (the ball's radius is 1), x
  // fastest.
  std::vector<double> r2;
};

// What a hit belongs to: a scatter rule, or one blob cluster (its lowest corner).
struct HitSource {
  uint32_t rule;
  int32_t ox, oy, oz;
};

// The hits of a chunk per block, in the order they were made: pages of entries chained per
// block. An entry holds the node's index in its block (12 bits) and its source (20 bits).
class Hits {
 public:
  static constexpr uint32_t kMaxSources = uint32_t(1) << 20;

  Hits() { clear(); }
  // The page of block b with room for n more entries (n <= kPageEntries); write them at the
  // pointer returned, then commit how many were written. The pointer holds until the next call.
  uint32_t* room(size_t b, uint32_t n) {
    uint32_t t = tail_[b];
    if (t == kNone || pages_[t].count + n > kPageEntries) {
      const auto p = uint32_t(pages_.size());
      pages_.emplace_back();
      if (t == kNone) {
        head_[b] = p;
      } else {
        pages_[t].next = p;
      }
      tail_[b] = t = p;
    }
    Page& page = pages_[t];
    return page.e + page.count;
  }
  void commit(size_t b, uint32_t n) { pages_[tail_[b]].count += n; }
  // Gathering stops being worth its memory past this; the caller applies what it has.
  bool full(size_t sources) const { return pages_.size() >= kMaxPages || sources >= kMaxSources; }

  template <class Apply>
  void each_block(Apply&& apply) const {
    for (size_t b = 0; b < kBlocks; ++b)
      for (uint32_t p = head_[b]; p != kNone; p = pages_[p].next)
        apply(b, pages_[p].e, pages_[p].count);
  }
  void clear() {
    pages_.clear();
    head_.fill(kNone);
    tail_.fill(kNone);
  }

 private:
  static constexpr uint32_t kNone = ~uint32_t(0);
  static constexpr uint32_t kPageEntries = 254;
  static constexpr size_t kMaxPages = 16384;  // 16 MiB
  struct Page {
    Page() : next(kNone), count(0) {}  // the entries are written before they are read
    uint32_t next, count;
    uint32_t e[kPageEntries];
  };
  std::vector<Page> pages_;
  std::array<uint32_t, kBlocks> head_{}, tail_{};
};

// Records the hits of one row of a cluster: n cells from local (lx, ly, lz) along x, cell j
// hit where bit (first + j) of bits is set.
void add_row(Hits& hits, uint32_t source, int32_t lx, int32_t ly, int32_t lz, int32_t n,
             const uint64_t* bits, uint32_t first) {
  const uint32_t tag = source << 12;
  while (n > 0) {
    const int32_t len = std::min(n, BLOCK_SIZE - (lx & 15));  // up to the block's edge
    const size_t b = ChunkData::block_index(lx, ly, lz);
    const auto base = uint32_t(ChunkData::node_index(lx, ly, lz));
    uint32_t* out = hits.room(b, uint32_t(len));
    uint32_t count = 0;
    for (int32_t j = 0; j < len; ++j) {
      const uint32_t i = first + uint32_t(j);
      out[count] = tag | (base + uint32_t(j));
      count += uint32_t(bits[i >> 6] >> (i & 63)) & 1;
    }
    hits.commit(b, count);
    lx += len;
    first += uint32_t(len);
    n -= len;
  }
}

// Puts the gathered hits into the nodes, block by block.
void apply_hits(const Hits& hits, const std::vector<RangeRule>& rules,
                const std::vector<HitSource>& sources, ChunkData& data) {
  hits.each_block([&](size_t b, const uint32_t* entries, uint32_t count) {
    MapNode* nodes = data.blocks[b]->nodes().data();
    const int32_t bx = int32_t(b) / (kChunkBlocks * kChunkBlocks);
    const int32_t by = int32_t(b) / kChunkBlocks % kChunkBlocks, bz = int32_t(b) % kChunkBlocks;
    const NodePos corner =
        data.minp + NodePos{bx * BLOCK_SIZE, by * BLOCK_SIZE, bz * BLOCK_SIZE};
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t e = entries[k];
      const HitSource& s = sources[e >> 12];
      const RangeRule& r = rules[s.rule];
      const ResolvedOre& ore = *r.ore;
      MapNode& n = nodes[e & 4095];
      if (!ore.replaces(n.content)) continue;
      if (ore.blob) {
        const int32_t x = corner.x + int32_t(e & 15), y = corner.y + int32_t((e >> 4) & 15),
                      z = corner.z + int32_t((e >> 8) & 15);
        const int32_t cs = ore.size;
        const double r2 = r.r2[size_t(((z - s.oz) * cs + (y - s.oy)) * cs + (x - s.ox))];
        const double value = r.noise ? r.noise->at(x, y, z) : 1.0;
        if (value - r2 <= ore.threshold) continue;
      }
      n.content = ore.ore.content;
      if (ore.set_param2) n.param2 = ore.ore.param2;
    }
  });
}

// A run of a blob's cells along x that its noise can reach.
struct BallRow {
  int32_t dx, dy, dz, n;
  uint32_t first;  // the index of its first cell in the cube, x fastest
};

}  // namespace

void place_ores(const GenContext& ctx, ChunkData& data) {
  const NodePos chunk = chunk_of_node(data.minp);
  size_t range_count = 0;
  for (const ResolvedOre& ore : ctx.ores) range_count += ore.ranges.size();
  std::vector<RangeRule> rules;
  rules.reserve(range_count);
  std::vector<HitSource> sources;
  Hits hits;
  std::vector<uint64_t> bits;
  const auto flush = [&] {
    apply_hits(hits, rules, sources, data);
    hits.clear();
    sources.clear();
  };

  for (const ResolvedOre& ore : ctx.ores) {
    const std::optional<SeededNoise> noise =
        ore.noise ? std::optional<SeededNoise>(SeededNoise(*ore.noise, ctx.seed)) : std::nullopt;
    const double most = noise ? noise->max3() : 1.0;
    const int32_t cs = ore.size;
    const auto cells = uint32_t(cs * cs * cs);
    for (size_t r = 0; r < ore.ranges.size(); ++r) {
      const int32_t ylo = std::max(ore.ranges[r].lo, data.minp.y);
      const int32_t yhi = std::min(ore.ranges[r].hi, data.maxp.y);
      if (ylo > yhi) continue;
      MapRandom rng(
          hash_seed(ctx.seed, {1, int64_t(ore.index), int64_t(r), chunk.x, chunk.y, chunk.z}));
      const double volume = double(kChunkEdge) * kChunkEdge * (yhi - ylo + 1);
      const double expected = volume / ore.scarcity;
      int64_t clusters = int64_t(expected);
      if (rng.fraction() < expected - double(clusters)) ++clusters;
      if (clusters == 0) continue;
      // The cluster's cube lies inside the chunk (and inside the heights when they leave room).
      const int32_t oy_hi = std::max(ylo, yhi - cs + 1);

      const auto rule = uint32_t(rules.size());
      RangeRule& rr = rules.emplace_back();
      rr.ore = &ore;
      rr.ylo = ylo;
      rr.yhi = yhi;
      // Every value this range asks for lies in the chunk, between its heights.
      if (noise) rr.noise.emplace(*noise, NodePos{data.minp.x, ylo, data.minp.z},
                                  NodePos{data.maxp.x, yhi, data.maxp.z});

      if (ore.blob) {
        // The cells the noise can reach: one farther out of the ball stays as it is whatever
        // the noise says. Every cell reached is hit; the noise is asked only where the node is
        // one the blob may replace.
        const double radius = cs / 2.0;
        rr.r2.resize(cells);
        std::vector<BallRow> ball;
        for (int32_t dz = 0; dz < cs; ++dz)
          for (int32_t dy = 0; dy < cs; ++dy)
            for (int32_t dx = 0; dx < cs; ++dx) {
              const double fx = (dx + 0.5 - radius) / radius, fy = (dy + 0.5 - radius) / radius,
                           fz = (dz + 0.5 - radius) / radius;
              const uint32_t i = uint32_t((dz * cs + dy) * cs + dx);
              rr.r2[i] = fx * fx + fy * fy + fz * fz;
              if (!(most - rr.r2[i] >= ore.threshold - 1e-9)) continue;
              if (!ball.empty() && ball.back().dz == dz && ball.back().dy == dy &&
                  ball.back().dx + ball.back().n == dx)
                ++ball.back().n;
              else
                ball.push_back({dx, dy, dz, 1, i});
            }
        bits.assign((cells + 63) / 64, ~uint64_t(0));
        for (int64_t k = 0; k < clusters; ++k) {
          if (hits.full(sources.size())) flush();
          const int32_t ox = rng.range(data.minp.x, data.maxp.x - cs + 1);
          const int32_t oy = rng.range(ylo, oy_hi);
          const int32_t oz = rng.range(data.minp.z, data.maxp.z - cs + 1);
          const auto source = uint32_t(sources.size());
          sources.push_back({rule, ox, oy, oz});
          for (const BallRow& row : ball) {
            if (oy + row.dy > yhi) continue;
            add_row(hits, source, ox + row.dx - data.minp.x, oy + row.dy - data.minp.y,
                    oz + row.dz - data.minp.z, row.n, bits.data(), row.first);
          }
        }
        continue;
      }

      // Scatter: every cell of a cluster whose noise passes takes a draw, so a cluster's shape
      // does not depend on what lies around it. A chance of one needs no draws.
      const double chance = double(ore.num_ores) / (double(cs) * cs * cs);
      const MapRandom::Cut keep = MapRandom::cut_below(chance);
      const bool every_cell = keep.bound == MapRandom::cut_below(1).bound;
      bits.assign((cells + 63) / 64, every_cell ? ~uint64_t(0) : 0);
      std::optional<uint32_t> source;
      for (int64_t k = 0; k < clusters; ++k) {
        if (hits.full(sources.size())) {
          flush();
          source.reset();
        }
        const int32_t ox = rng.range(data.minp.x, data.maxp.x - cs + 1);
        const int32_t oy = rng.range(ylo, oy_hi);
        const int32_t oz = rng.range(data.minp.z, data.maxp.z - cs + 1);
        if (rr.noise && rr.noise->at(ox, oy, oz) < ore.threshold) continue;
        if (every_cell) {
          rng.skip(cells);
        } else {
          rng.below_cut_bits(keep, cells, bits.data());
        }
        if (!source) {
          source = uint32_t(sources.size());
          sources.push_back({rule, 0, 0, 0});
        }
        for (int32_t dz = 0; dz < cs; ++dz)
          for (int32_t dy = 0; dy < cs && oy + dy <= yhi; ++dy)
            add_row(hits, *source, ox - data.minp.x, oy + dy - data.minp.y, oz + dz - data.minp.z,
                    cs, bits.data(), uint32_t((dz * cs + dy) * cs));
      }
    }
  }
  flush();
}

}  // namespace kel::mapgen
