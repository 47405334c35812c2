/*
 * Fills a chunk's nodes and turns them into finished blocks. One ColumnGrid is shared by the
 * landscape, the decorations and the final cover test, so a column inside its margin is worked out
 * once. Nodes flow from columns into ChunkData, where ores and then decorations change them, and
 * make_blocks comes last because it moves the blocks out and leaves the ChunkData empty.
 * Decoration sites are judged on columns, not on nodes already written, and drawn from streams
 * seeded by world position, so neighbouring chunks repeat the same draws and each writes its own
 * share.
 */
#include "platform/mapgen/generate.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "platform/mapgen/hash_random.hpp"

namespace kel::mapgen {

// The grid is a square with the margin on all four sides: a margin of 4 gives a width of 80 + 8 =
// 88. width_ sizes both vectors, so it must stay declared before them in the class.
ColumnGrid::ColumnGrid(const Landscape& land, NodePos minp, int32_t margin)
    : land_(land),
      x0_(minp.x - margin),
      z0_(minp.z - margin),
      width_(kChunkEdge + 2 * margin),
      columns_(size_t(width_) * size_t(width_)),
      known_(size_t(width_) * size_t(width_), 0) {
  // The chunk's own columns are all needed: worked out a row at a time.
  for (int32_t z = 0; z < kChunkEdge; ++z) {
    // Rows run along x. With a margin of 4, the chunk's first row starts at 4 * 88 + 4 = 356.
    const size_t at = size_t(z + margin) * size_t(width_) + size_t(margin);
    land_.column_row(minp.x, kChunkEdge, minp.z + z, &columns_[at]);
    std::fill_n(known_.begin() + std::ptrdiff_t(at), kChunkEdge, uint8_t(1));
  }
}

const Column& ColumnGrid::work_out(int32_t x, int32_t z) {
  const int32_t i = x - x0_, k = z - z0_;
  // Outside the grid there is no slot to cache in, so the result lives in scratch_ and the
  // returned reference holds only until the next such request. References into columns_ stay good,
  // since that vector never grows.
  if (i < 0 || k < 0 || i >= width_ || k >= width_) {
    scratch_ = land_.column(x, z);
    return scratch_;
  }
  const size_t at = size_t(k) * size_t(width_) + size_t(i);
  if (!known_[at]) {
    columns_[at] = land_.column(x, z);
    known_[at] = 1;
  }
  return columns_[at];
}

namespace {

// The widest reach of any decoration plus one, because a site at the very edge of that reach still
// has its neighbours tested. A reach of 3 gives 4; with no decorations it is 1.
int32_t decoration_margin(const GenContext& ctx) {
  int32_t m = 1;  // neighbour tests look one column aside
  for (const auto* list : {&ctx.land.own_decorations(), &ctx.decorations})
    for (const ResolvedDecoration& d : *list) m = std::max(m, d.reach() + 1);
  return m;
}

// The landscape goes into the blocks a row of 16 nodes along x at a time (a block's nodes
// run fastest along x), going up through 16 columns at once: a row changes only where one of
// its columns starts a new run of nodes.
void lay_landscape_and_dust(const GenContext& ctx, ChunkData& data, ColumnGrid& columns) {
  const int32_t y0 = data.minp.y, y1 = data.maxp.y;
  NodeRun runs[kChunkEdge];
  MapNode change[kChunkEdge][BLOCK_SIZE];
  uint16_t changed[kChunkEdge];
  for (int32_t lz = 0; lz < kChunkEdge; ++lz) {
    const int32_t z = data.minp.z + lz;
    for (int32_t bx = 0; bx < kChunkBlocks; ++bx) {
      // Only the masks are cleared for each group of 16 columns. Old entries stay in change, so an
      // entry may be read only when its bit in changed is set.
      std::fill_n(changed, kChunkEdge, uint16_t(0));
      for (int32_t i = 0; i < BLOCK_SIZE; ++i) {
        const Column& c = columns.get(data.minp.x + bx * BLOCK_SIZE + i, z);
        const int32_t n = ctx.land.runs(c, y0, y1, runs);
        const uint16_t bit = uint16_t(1u << i);
        for (int32_t k = 0; k < n; ++k) {
          const int32_t at = runs[k].lo - y0;
          change[at][i] = runs[k].node;
          changed[at] |= bit;
        }
        // Dust on the ground where the cell above is air.
        const int32_t dy = c.height + 1;
        if (c.dust == CONTENT_IGNORE || dy < y0 || dy > y1) continue;
        // Runs go from the top down and the last one starts at y0, which is not above dy, so this
        // search always ends inside the filled part of runs.
        int32_t k = 0;
        while (runs[k].lo > dy) ++k;
        if (runs[k].node.content != CONTENT_AIR) continue;
        const int32_t at = dy - y0;
        // Dust is one node thick, so the air has to start again above it. In a chunk from -32 with
        // ground at 5, dust goes to index 38 and air to 39; without the second entry the dust
        // would be carried up to the next change. A run that already starts there is kept.
        if (dy + 1 <= y1 && !(changed[at + 1] & bit)) {
          change[at + 1][i] = runs[k].node;  // the air above the dust
          changed[at + 1] |= bit;
        }
        change[at][i] = MapNode{c.dust, 0, 0};
        changed[at] |= bit;
      }
      // The row is carried from one height to the next, and only columns with a set bit are
      // updated. Every column has a run starting at y0, so the first height sets all 16.
      MapNode row[BLOCK_SIZE] = {};
      uint16_t solid = 0;  // columns whose node in the row is not air
      for (int32_t ly = 0; ly < kChunkEdge; ++ly) {
        for (uint32_t m = changed[ly]; m != 0; m &= m - 1) {
          const int i = std::countr_zero(m);
          row[i] = change[ly][i];
          if (row[i] == MapNode{})
            solid &= uint16_t(~(1u << i));
          else
            solid |= uint16_t(1u << i);
        }
        // A new chunk is all air: rows of air need no writing.
        if (solid == 0) continue;
        // The low four bits of a node index are x, so the 16 nodes of a row are adjacent and one
        // copy writes them.
        MapNode* to = data.blocks[ChunkData::block_index(bx * BLOCK_SIZE, ly, lz)]->nodes().data() +
                      ChunkData::node_index(0, ly, lz);
        std::memcpy(static_cast<void*>(to), row, sizeof row);
      }
    }
  }
}

}  // namespace

int32_t column_margin(const GenContext& ctx) { return decoration_margin(ctx); }

// The order matters: decorations fill only air or replaceable nodes, so the terrain must be there
// first.
void generate_nodes(const GenContext& ctx, ChunkData& data, ColumnGrid& columns) {
  lay_landscape_and_dust(ctx, data, columns);
  place_ores(ctx, data);
  place_decorations(ctx, data, columns);
}

std::vector<std::unique_ptr<MapBlock>> make_blocks(const GenContext& ctx, ChunkData& data,
                                                   ColumnGrid& columns) {
  // Cover above the chunk's top comes from the landscape (the chunk above is not made yet);
  // asked only until a column is found open.
  const auto covered_above = [&](int32_t x, int32_t z) {
    // This sees the landscape alone, so ores and decorations of the chunk above do not count as
    // cover.
    const Column& c = columns.get(data.minp.x + x, data.minp.z + z);
    return !ctx.items.features(ctx.land.node_at(c, data.maxp.y + 1)).sunlight_propagates;
  };
  std::vector<std::unique_ptr<MapBlock>> blocks;
  blocks.reserve(data.blocks.size());
  // by must run upwards: the cover test reads the block above, which has to be still in
  // data.blocks. Going downwards, it would already have been moved out and its pointer would be
  // null.
  for (int32_t bx = 0; bx < kChunkBlocks; ++bx) {
    for (int32_t by = 0; by < kChunkBlocks; ++by) {
      for (int32_t bz = 0; bz < kChunkBlocks; ++bz) {
        auto& block =
            data.blocks[ChunkData::block_index(bx * BLOCK_SIZE, by * BLOCK_SIZE, bz * BLOCK_SIZE)];
        // A block outside the limits is not moved, so it can still be read as cover for the one
        // below, and it is freed by the clear at the end.
        if (!block_in_limits(block->pos())) continue;
        // Holds only if all 256 nodes directly above the block stop sunlight; the first open one
        // ends both loops.
        bool underground = true;
        for (int32_t lz = 0; lz < BLOCK_SIZE && underground; ++lz) {
          for (int32_t lx = 0; lx < BLOCK_SIZE && underground; ++lx) {
            const int32_t cx = bx * BLOCK_SIZE + lx, cz = bz * BLOCK_SIZE + lz;
            underground =
                by + 1 < kChunkBlocks
                    ? !ctx.items.features(data.local(cx, (by + 1) * BLOCK_SIZE, cz).content)
                           .sunlight_propagates
                    : covered_above(cx, cz);
          }
        }
        block->underground = underground;
        blocks.push_back(std::move(block));
      }
    }
  }
  data.blocks.clear();
  return blocks;
}

GeneratedChunk generate_chunk(const GenContext& ctx, NodePos chunk) {
  ChunkData data(chunk);
  ColumnGrid columns(ctx.land, data.minp, column_margin(ctx));
  generate_nodes(ctx, data, columns);
  GeneratedChunk out;
  out.chunk = chunk;
  out.minp = data.minp;
  out.maxp = data.maxp;
  out.blockseed = hash_seed(ctx.seed, {3, chunk.x, chunk.y, chunk.z});
  out.blocks = make_blocks(ctx, data, columns);
  return out;
}

// ---- decorations ----

namespace {

// Places a single node or a column on ground that is free of dust and has air above it in the
// landscape, so nothing grows under water.
void place_simple(const GenContext& ctx, ChunkData& data, ColumnGrid& columns,
                  const ResolvedDecoration& d, int32_t px, int32_t pz, const Column& c,
                  MapRandom& rng) {
  const int32_t gy = c.height;
  if (c.dust != CONTENT_IGNORE || ctx.land.node_at(c, gy + 1) != CONTENT_AIR) return;
  // Counts matches at ground height and one above in the eight surrounding columns, so at most 16.
  // A negative num_spawn_by switches the test off.
  if (d.spawn_by != CONTENT_IGNORE && d.num_spawn_by >= 0) {
    int found = 0;
    for (int32_t dz = -1; dz <= 1; ++dz)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const Column& n = columns.get(px + dx, pz + dz);
        for (const int32_t y : {gy, gy + 1})
          if (ctx.land.node_at(n, y) == d.spawn_by) ++found;
      }
    if (found < d.num_spawn_by) return;
  }
  // Drawn before any bounds check, so chunks stacked on each other agree on the height of a column
  // that crosses their border.
  const int32_t height = d.height_max > d.height ? rng.range(d.height, d.height_max) : d.height;
  for (int32_t k = 1; k <= height; ++k) {
    const int32_t y = gy + k;
    if (!data.contains(px, y, pz)) continue;
    MapNode& n = data.at(px, y, pz);
    if (n.content == CONTENT_AIR) n = MapNode{d.node, 0, 0};
  }
}

// Writes the part of a turned template that falls inside this chunk. The prng belongs to this
// placement alone, so leaving early does not disturb later placements.
void place_schematic(const GenContext& ctx, ChunkData& data, const ResolvedDecoration& d,
                     int32_t px, int32_t pz, const Column& c, MapRandom& rng) {
  const int turns = d.rotation < 0 ? int(rng.below(4)) : d.rotation;
  const NodePos s = d.tmpl.size;
  // Quarter and three-quarter turns swap the footprint's sides. The centre offset is taken from
  // the turned size, so a width of 5 moves the origin back by 2.
  const int32_t wx = turns % 2 ? s.z : s.x, wz = turns % 2 ? s.x : s.z;
  const int32_t ox = px - (d.center_x ? wx / 2 : 0);
  const int32_t oz = pz - (d.center_z ? wz / 2 : 0);
  const int32_t oy = c.height;  // the bottom layer lies at the ground's own height
  if (ox > data.maxp.x || ox + wx - 1 < data.minp.x || oz > data.maxp.z ||
      oz + wz - 1 < data.minp.z || oy > data.maxp.y || oy + s.y - 1 < data.minp.y)
    return;
  // i advances with x even when a cell is skipped, which keeps it in step with the cells' storage
  // order: x fastest, then z, then y.
  size_t i = 0;
  for (int32_t y = 0; y < s.y; ++y) {
    for (int32_t z = 0; z < s.z; ++z) {
      for (int32_t x = 0; x < s.x; ++x, ++i) {
        const ResolvedCell& cell = d.tmpl.cells[i];
        if (cell.content == CONTENT_IGNORE) continue;
        // Drawn for every chance cell, in cell order: the same in every chunk it spans.
        if (cell.chance >= 0 && int(rng.below(255)) >= cell.chance) continue;
        int32_t rx = x, rz = z;
        // With size 3 in x and 5 in z, one turn gives a 5 by 3 footprint, and cell x = 0, z = 4
        // lands at rx = 4, rz = 2.
        switch (turns) {
          case 1:
            rx = z, rz = s.x - 1 - x;
            break;
          case 2:
            rx = s.x - 1 - x, rz = s.z - 1 - z;
            break;
          case 3:
            rx = s.z - 1 - z, rz = x;
            break;
          default:
            break;
        }
        const int32_t wxp = ox + rx, wyp = oy + y, wzp = oz + rz;
        if (!data.contains(wxp, wyp, wzp)) continue;
        MapNode& n = data.at(wxp, wyp, wzp);
        // An id beyond the end of the table counts as not replaceable.
        if (n.content >= ctx.replaceable.size() || !ctx.replaceable[n.content]) continue;
        n = MapNode{cell.content, 0,
                    cell.facedir ? rotate_facedir(cell.param2, turns) : cell.param2};
      }
    }
  }
}

void place_decoration(const GenContext& ctx, ChunkData& data, ColumnGrid& columns,
                      const ResolvedDecoration& d) {
  const int32_t reach = d.reach();
  const int32_t lo_x = data.minp.x - reach, hi_x = data.maxp.x + reach;
  const int32_t lo_z = data.minp.z - reach, hi_z = data.maxp.z + reach;
  const int32_t side = d.sidelen;
  const double area = double(side) * side;
  // Divisions are counted from the chunk offset, not from zero. With side 8, -35 gives
  // floor_div(-3, 8) = -1 and so -40; rounding towards zero would start at -32 and miss the
  // placements between.
  const auto first_div = [side](int32_t v) {
    return floor_div(v - kChunkOffset, side) * side + kChunkOffset;
  };
  const std::optional<SeededNoise> noise =
      d.noise ? std::optional<SeededNoise>(SeededNoise(*d.noise, ctx.seed)) : std::nullopt;
  for (int32_t dz = first_div(lo_z); dz <= hi_z; dz += side) {
    for (int32_t dx = first_div(lo_x); dx <= hi_x; dx += side) {
      double count = noise ? noise->at2(dx + side / 2, dz + side / 2) * area : d.fill_ratio * area;
      // Negative noise places nothing; more than one per column is one per draw.
      count = std::clamp(count, 0.0, area);
      MapRandom rng(hash_seed(ctx.seed, {2, d.key, dx, dz}));
      // The fractional part becomes a chance of one more: a ratio of 0.02 on 8 x 8 columns is
      // 1.28, so one placement and a 28% chance of a second.
      int64_t n = int64_t(count);
      if (rng.fraction() < count - double(n)) ++n;
      for (int64_t k = 0; k < n; ++k) {
        // All three draws come before any test. The bounds differ between chunks, so rejecting a
        // site earlier would shift the stream and neighbours would disagree on later placements.
        const int32_t px = dx + int32_t(rng.below(uint32_t(side)));
        const int32_t pz = dz + int32_t(rng.below(uint32_t(side)));
        MapRandom prng(rng.next());
        if (px < lo_x || px > hi_x || pz < lo_z || pz > hi_z) continue;
        const Column& c = columns.get(px, pz);
        if (c.height < d.y_min || c.height > d.y_max || !d.on(c.ground)) continue;
        // A column without a biome fails a rule that names biomes, while an empty list accepts it.
        // Likewise, a zero region mask accepts every region.
        if (!d.biomes.empty() && (c.biome < 0 || !d.biomes[size_t(c.biome)])) continue;
        if (d.regions && !(d.regions & (1u << c.region))) continue;
        if (d.schematic) {
          place_schematic(ctx, data, d, px, pz, c, prng);
        } else {
          const Column copy = c;  // place_simple looks at neighbours through the same grid
          place_simple(ctx, data, columns, d, px, pz, copy, prng);
        }
      }
    }
  }
}

}  // namespace

void place_decorations(const GenContext& ctx, ChunkData& data, ColumnGrid& columns) {
  for (const ResolvedDecoration& d : ctx.land.own_decorations())
    place_decoration(ctx, data, columns, d);
  for (const ResolvedDecoration& d : ctx.decorations) place_decoration(ctx, data, columns, d);
}

}  // namespace kel::mapgen
