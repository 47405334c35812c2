/*
 * Checks the generator's ore step against a direct reference. expect_ores_as_plain builds the same
 * landscape twice, runs place_ores on one copy and plain_place_ores on the other, then compares
 * them block by block. The random draws must be taken in the same order on both sides, so their
 * order here is part of the rules.
 */
#pragma once
// The ore rules written the plain way, cell by cell, with the noise and the draws as the rules
// state them: what the generator's ore step must equal node for node.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mapgen/generate.hpp"
#include "platform/mapgen/hash_random.hpp"
#include "platform/mapgen/noise.hpp"

namespace kel::test {

inline void plain_place_ores(const mapgen::GenContext& ctx, mapgen::ChunkData& data) {
  using namespace mapgen;
  const NodePos chunk = chunk_of_node(data.minp);
  for (const ResolvedOre& ore : ctx.ores) {
    const auto noise_at = [&](int32_t x, int32_t y, int32_t z) {
      return noise3d(*ore.noise, double(x), double(y), double(z), ctx.seed);
    };
    for (size_t r = 0; r < ore.ranges.size(); ++r) {
      const int32_t ylo = std::max(ore.ranges[r].lo, data.minp.y);
      const int32_t yhi = std::min(ore.ranges[r].hi, data.maxp.y);
      if (ylo > yhi) continue;
      // Each range of an ore seeds its own stream, so skipping one that misses the chunk shifts no
      // other range's draws.
      MapRandom rng(
          hash_seed(ctx.seed, {1, int64_t(ore.index), int64_t(r), chunk.x, chunk.y, chunk.z}));
      const double volume = double(kChunkEdge) * kChunkEdge * (yhi - ylo + 1);
      const double expected = volume / ore.scarcity;
      int64_t clusters = int64_t(expected);
      // The fraction left over becomes a chance: 2.3 expected gives 2 clusters, and a third when
      // the draw is below 0.3.
      if (rng.fraction() < expected - double(clusters)) ++clusters;
      const int32_t cs = ore.size;
      // Covers a range thinner than the cluster: with ylo 10, yhi 12 and size 5, oy is 10, and
      // cells above 12 are skipped later.
      const int32_t oy_hi = std::max(ylo, yhi - cs + 1);
      const double chance = double(ore.num_ores) / (double(cs) * cs * cs);
      for (int64_t k = 0; k < clusters; ++k) {
        const int32_t ox = rng.range(data.minp.x, data.maxp.x - cs + 1);
        const int32_t oy = rng.range(ylo, oy_hi);
        const int32_t oz = rng.range(data.minp.z, data.maxp.z - cs + 1);
        if (ore.blob) {
          const double radius = cs / 2.0;
          for (int32_t dz = 0; dz < cs; ++dz)
            for (int32_t dy = 0; dy < cs; ++dy)
              for (int32_t dx = 0; dx < cs; ++dx) {
                const int32_t x = ox + dx, y = oy + dy, z = oz + dz;
                if (y > yhi) continue;
                MapNode& n = data.at(x, y, z);
                if (!ore.replaces(n.content)) continue;
                // Offsets from the centre in radii: for size 3 the outer cells give ±0.67, so
                // without noise a corner scores 1 - 1.33 = -0.33.
                const double fx = (dx + 0.5 - radius) / radius, fy = (dy + 0.5 - radius) / radius,
                             fz = (dz + 0.5 - radius) / radius;
                const double value = ore.noise ? noise_at(x, y, z) : 1.0;
                if (value - (fx * fx + fy * fy + fz * fz) <= ore.threshold) continue;
                n.content = ore.ore.content;
                if (ore.set_param2) n.param2 = ore.ore.param2;
              }
          continue;
        }
        // One sample at the cluster's corner decides for all of it, and a rejected cluster takes
        // no cell draws.
        if (ore.noise && noise_at(ox, oy, oz) < ore.threshold) continue;
        for (int32_t dz = 0; dz < cs; ++dz)
          for (int32_t dy = 0; dy < cs; ++dy)
            for (int32_t dx = 0; dx < cs; ++dx) {
              // Drawn before the height and replace tests, so each cell costs one draw whatever
              // the terrain; testing first would shift the later draws.
              if (!(rng.fraction() < chance)) continue;
              if (oy + dy > yhi) continue;
              MapNode& n = data.at(ox + dx, oy + dy, oz + dz);
              if (!ore.replaces(n.content)) continue;
              n.content = ore.ore.content;
              if (ore.set_param2) n.param2 = ore.ore.param2;
            }
      }
    }
  }
}

// The generator's ore step against the plain rules, on the same landscape of one chunk.
inline void expect_ores_as_plain(const mapgen::GenContext& ctx, NodePos chunk) {
  const mapgen::GenContext land{ctx.land, {}, {}, ctx.replaceable, ctx.items, ctx.seed};
  mapgen::ChunkData fast(chunk), plain(chunk);
  for (mapgen::ChunkData* d : {&fast, &plain}) {
    mapgen::ColumnGrid columns(ctx.land, d->minp, mapgen::column_margin(ctx));
    mapgen::generate_nodes(land, *d, columns);
  }
  mapgen::place_ores(ctx, fast);
  plain_place_ores(ctx, plain);
  // A failed ASSERT_TRUE returns from this function only; the caller carries on.
  for (size_t b = 0; b < fast.blocks.size(); ++b)
    ASSERT_TRUE(fast.blocks[b]->nodes() == plain.blocks[b]->nodes())
        << "chunk " << chunk.x << " " << chunk.y << " " << chunk.z << " block " << b;
}

}  // namespace kel::test
