// The ore rules of one chunk, in registration order.
//
// Where a rule's clusters lie and which of their cells it hits depend only on the seed, the
// chunk and the noise, never on the nodes; a hit puts the ore in only where the node is one
// the rule replaces when that rule comes to it. So the hits of all rules are gathered first,
// per block and in the order the rules make them, and then applied block by block: each node
// sees the rules that hit it in the same order as when the clusters are laid one after
// another, and each block is read while it is in the cache instead of once per cluster.
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/mapgen/generate.hpp"
#include "platform/mapgen/hash_random.hpp"

namespace kel::mapgen {

namespace {

constexpr size_t kBlocks = size_t(kChunkBlocks) * kChunkBlocks * kChunkBlocks;
// Room left for rounding when a bound of the noise decides a blob cell without the noise.
constexpr double kSlack = 1e-9;

// What a hit belongs to: one ore rule over one of its height ranges, or one blob cluster of
// it (at its lowest corner). Everything a hit needs when it is applied.
struct HitSource {
  const ResolvedOre* ore;
  const LatticeBox3* noise;  // blob: its noise, or none
  const double* r2;          // blob: each cube cell's squared distance from the centre, x fastest
  double sure_below;         // blob: a cell nearer than this is hit whatever the noise says
  int32_t ox, oy, oz;
};

// The hits of a chunk per block, in the order they were made: pages of entries chained per
// block. An entry holds the node's index in its block (12 bits) and its source (20 bits).
class Hits {
 public:
  static constexpr uint32_t kPageEntries = 254;

  // Room in block b's page for n more entries (n <= kPageEntries): write them at the pointer
  // returned, then commit how many were written.
  uint32_t* room(size_t b, uint32_t n) {
    Page* t = tail_[b];
    if (t == nullptr || t->count + n > kPageEntries) {
      Page& p = pages_.emplace_back();
      (t == nullptr ? head_[b] : t->next) = &p;
      tail_[b] = t = &p;
    }
    return t->e + t->count;
  }
  void commit(size_t b, uint32_t n) { tail_[b]->count += n; }
  // Gathering stops being worth its memory past this; the caller applies what it has.
  bool full(size_t sources) const { return pages_.size() >= kMaxPages || sources >= kMaxSources; }

  template <class Apply>
  void each_block(Apply&& apply) const {
    for (size_t b = 0; b < kBlocks; ++b)
      for (const Page* p = head_[b]; p != nullptr; p = p->next) apply(b, p->e, p->count);
  }
  void clear() {
    pages_.clear();
    head_.fill(nullptr);
    tail_.fill(nullptr);
  }

 private:
  static constexpr size_t kMaxPages = 16384;  // 16 MiB
  static constexpr size_t kMaxSources = size_t(1) << 20;
  struct Page {
    Page() {}  // the entries are written before they are read
    Page* next = nullptr;
    uint32_t count = 0;
    uint32_t e[kPageEntries];
  };
  std::deque<Page> pages_;  // pages keep their place as more are added
  std::array<Page*, kBlocks> head_{}, tail_{};
};

// Records the hits of a cluster's cube of cs cells a side at local (lx, ly, lz), its rows
// above local height ly_end left out: cell i (x fastest) is hit where bit i of bits is set.
void add_cluster(Hits& hits, uint32_t source, int32_t lx, int32_t ly, int32_t lz, int32_t cs,
                 int32_t ly_end, const uint64_t* bits) {
  const uint32_t tag = source << 12;
  const int32_t y_end = std::min(ly + cs, ly_end);
  // The cube in parts of one block each.
  for (int32_t z0 = lz; z0 < lz + cs; z0 = (z0 | 15) + 1) {
    const int32_t z1 = std::min(lz + cs, (z0 | 15) + 1);
    for (int32_t y0 = ly; y0 < y_end; y0 = (y0 | 15) + 1) {
      const int32_t y1 = std::min(y_end, (y0 | 15) + 1);
      for (int32_t x0 = lx; x0 < lx + cs; x0 = (x0 | 15) + 1) {
        const int32_t x1 = std::min(lx + cs, (x0 | 15) + 1);
        const size_t b = ChunkData::block_index(x0, y0, z0);
        const auto cells = uint32_t((z1 - z0) * (y1 - y0) * (x1 - x0));
        const bool whole = cells <= Hits::kPageEntries;
        uint32_t* out = whole ? hits.room(b, cells) : nullptr;
        uint32_t count = 0;
        for (int32_t z = z0; z < z1; ++z)
          for (int32_t y = y0; y < y1; ++y) {
            if (!whole) {
              out = hits.room(b, uint32_t(x1 - x0));
              count = 0;
            }
            const auto node = uint32_t(ChunkData::node_index(x0, y, z));
            auto i = uint32_t(((z - lz) * cs + (y - ly)) * cs + (x0 - lx));
            for (int32_t x = x0; x < x1; ++x, ++i) {
              out[count] = tag | (node + uint32_t(x - x0));
              count += uint32_t(bits[i >> 6] >> (i & 63)) & 1;
            }
            if (!whole) hits.commit(b, count);
          }
        if (whole) hits.commit(b, count);
      }
    }
  }
}

// Records hits at n cells along x from local (lx, ly, lz).
void add_run(Hits& hits, uint32_t source, int32_t lx, int32_t ly, int32_t lz, int32_t n) {
  const uint32_t tag = source << 12;
  while (n > 0) {
    const int32_t len = std::min(n, BLOCK_SIZE - (lx & 15));  // up to the block's edge
    const size_t b = ChunkData::block_index(lx, ly, lz);
    const auto node = uint32_t(ChunkData::node_index(lx, ly, lz));
    uint32_t* out = hits.room(b, uint32_t(len));
    for (int32_t j = 0; j < len; ++j) out[j] = tag | (node + uint32_t(j));
    hits.commit(b, uint32_t(len));
    lx += len;
    n -= len;
  }
}

// A run of a blob's cells along x that its noise can reach.
struct BallRow {
  int32_t dx, dy, dz, n;
};

// Puts the gathered hits into the nodes, block by block.
void apply_hits(const Hits& hits, const std::vector<HitSource>& sources, ChunkData& data) {
  hits.each_block([&](size_t b, const uint32_t* entries, uint32_t count) {
    MapNode* nodes = data.blocks[b]->nodes().data();
    const int32_t bx = int32_t(b) / (kChunkBlocks * kChunkBlocks);
    const int32_t by = int32_t(b) / kChunkBlocks % kChunkBlocks, bz = int32_t(b) % kChunkBlocks;
    const NodePos corner = data.minp + NodePos{bx * BLOCK_SIZE, by * BLOCK_SIZE, bz * BLOCK_SIZE};
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t e = entries[k];
      const HitSource& s = sources[e >> 12];
      const ResolvedOre& ore = *s.ore;
      MapNode& n = nodes[e & 4095];
      if (!ore.replaces(n.content)) continue;
      if (s.r2 != nullptr) {
        const int32_t x = corner.x + int32_t(e & 15), y = corner.y + int32_t((e >> 4) & 15),
                      z = corner.z + int32_t((e >> 8) & 15);
        const int32_t cs = ore.size;
        const double r2 = s.r2[size_t(((z - s.oz) * cs + (y - s.oy)) * cs + (x - s.ox))];
        if (r2 >= s.sure_below) {
          const double value = s.noise ? s.noise->at(x, y, z) : 1.0;
          if (value - r2 <= ore.threshold) continue;
        }
      }
      n.content = ore.ore.content;
      if (ore.set_param2) n.param2 = ore.ore.param2;
    }
  });
}

// The noise of each set of parameters the rules use, over the whole chunk.
class ChunkNoises {
 public:
  explicit ChunkNoises(const ChunkData& data) : data_(data) {}
  // The noise between the heights ylo and yhi of the chunk.
  const LatticeBox3& get(const SeededNoise& noise, int32_t ylo, int32_t yhi) {
    for (const Box& b : boxes_)
      if (b.params == noise.params() && b.ylo == ylo && b.yhi == yhi) return *b.box;
    boxes_.push_back({noise.params(), ylo, yhi,
                      std::make_unique<LatticeBox3>(noise, NodePos{data_.minp.x, ylo, data_.minp.z},
                                                    NodePos{data_.maxp.x, yhi, data_.maxp.z})});
    return *boxes_.back().box;
  }

 private:
  const ChunkData& data_;
  struct Box {
    NoiseParams params;
    int32_t ylo, yhi;
    std::unique_ptr<LatticeBox3> box;
  };
  std::vector<Box> boxes_;
};

}  // namespace

void place_ores(const GenContext& ctx, ChunkData& data) {
  const NodePos chunk = chunk_of_node(data.minp);
  ChunkNoises noises(data);
  std::deque<std::vector<double>> distances;  // per blob rule; sources point into them
  std::vector<HitSource> sources;
  Hits hits;
  std::vector<uint64_t> bits;
  const auto flush = [&] {
    apply_hits(hits, sources, data);
    hits.clear();
    sources.clear();
  };

  for (const ResolvedOre& ore : ctx.ores) {
    const std::optional<SeededNoise> noise =
        ore.noise ? std::optional<SeededNoise>(SeededNoise(*ore.noise, ctx.seed)) : std::nullopt;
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
      // Every value this range asks for lies in the chunk, between its heights.
      const LatticeBox3* box = noise ? &noises.get(*noise, ylo, yhi) : nullptr;
      // The cluster's cube lies inside the chunk (and inside the heights when they leave room).
      const int32_t oy_hi = std::max(ylo, yhi - cs + 1);
      const int32_t ly_end = yhi - data.minp.y + 1;

      if (ore.blob) {
        // A cell is hit where its noise less its squared distance from the centre passes the
        // threshold. Cells too far out for any noise are left out; cells near enough for every
        // noise need none.
        const double most = box ? box->most() : 1.0, least = box ? box->least() : 1.0;
        const double radius = cs / 2.0;
        std::vector<double>& r2 = distances.emplace_back(cells);
        std::vector<BallRow> ball;
        for (int32_t dz = 0; dz < cs; ++dz)
          for (int32_t dy = 0; dy < cs; ++dy)
            for (int32_t dx = 0; dx < cs; ++dx) {
              const double fx = (dx + 0.5 - radius) / radius, fy = (dy + 0.5 - radius) / radius,
                           fz = (dz + 0.5 - radius) / radius;
              const auto i = size_t((dz * cs + dy) * cs + dx);
              r2[i] = fx * fx + fy * fy + fz * fz;
              if (!(most - r2[i] >= ore.threshold - kSlack)) continue;
              BallRow* last = ball.empty() ? nullptr : &ball.back();
              if (last && last->dz == dz && last->dy == dy && last->dx + last->n == dx)
                ++last->n;
              else
                ball.push_back({dx, dy, dz, 1});
            }
        const double sure_below = least - ore.threshold - kSlack;
        for (int64_t k = 0; k < clusters; ++k) {
          if (hits.full(sources.size())) flush();
          const int32_t ox = rng.range(data.minp.x, data.maxp.x - cs + 1);
          const int32_t oy = rng.range(ylo, oy_hi);
          const int32_t oz = rng.range(data.minp.z, data.maxp.z - cs + 1);
          const auto source = uint32_t(sources.size());
          sources.push_back({&ore, box, r2.data(), sure_below, ox, oy, oz});
          for (const BallRow& row : ball)
            if (oy + row.dy <= yhi)
              add_run(hits, source, ox + row.dx - data.minp.x, oy + row.dy - data.minp.y,
                      oz + row.dz - data.minp.z, row.n);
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
        if (box && box->at(ox, oy, oz) < ore.threshold) continue;
        if (every_cell) {
          rng.skip(cells);
        } else {
          rng.below_cut_bits(keep, cells, bits.data());
        }
        if (!source) {
          source = uint32_t(sources.size());
          sources.push_back({&ore, nullptr, nullptr, 0, 0, 0, 0});
        }
        add_cluster(hits, *source, ox - data.minp.x, oy - data.minp.y, oz - data.minp.z, cs, ly_end,
                    bits.data());
      }
    }
  }
  flush();
}

}  // namespace kel::mapgen
