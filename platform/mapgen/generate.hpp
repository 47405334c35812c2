#pragma once
// One chunk, in a fixed order that depends only on the world seed and the chunk's place:
//   1. the landscape (terrain and biome layers, column by column);
//   2. dust on the ground where the cell above is air;
//   3. the ore rules in registration order; clusters lie inside the chunk;
//   4. the generator's own decorations, then the registered ones, in registration order.
//      Their placements are drawn per division of the world, and a chunk also runs the
//      placements of neighbouring divisions that reach into it, writing only its own part;
//      where a placement goes is judged on the landscape alone, so every chunk a
//      template spans agrees on it;
//   5. the 125 blocks, those wholly under cover marked underground (no sunlight enters them
//      from an unloaded block above).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/items/registry.hpp"
#include "platform/mapgen/chunk.hpp"
#include "platform/mapgen/landscape.hpp"
#include "platform/mapgen/resolved.hpp"

namespace kel::mapgen {

struct GenContext {
  const Landscape& land;
  const std::vector<ResolvedOre>& ores;
  const std::vector<ResolvedDecoration>& decorations;
  const std::vector<uint8_t>& replaceable;  // by content id: what a template cell may replace
  const ItemRegistry& items;
  uint64_t seed;
};

struct GeneratedChunk {
  NodePos chunk, minp, maxp;
  uint64_t blockseed = 0;
  // The blocks within the map limits, in (x, y, z) order of block positions.
  std::vector<std::unique_ptr<MapBlock>> blocks;
};

// Columns of the chunk and, computed on first use, of a margin around it.
class ColumnGrid {
 public:
  ColumnGrid(const Landscape& land, NodePos minp, int32_t margin);
  const Column& get(int32_t x, int32_t z) {
    const int32_t i = x - x0_, k = z - z0_;
    if (i >= 0 && k >= 0 && i < width_ && k < width_) {
      const size_t at = size_t(k) * size_t(width_) + size_t(i);
      if (known_[at]) return columns_[at];
    }
    return work_out(x, z);
  }

 private:
  const Column& work_out(int32_t x, int32_t z);

  const Landscape& land_;
  int32_t x0_, z0_, width_;
  std::vector<Column> columns_;
  std::vector<uint8_t> known_;
  Column scratch_;
};

GeneratedChunk generate_chunk(const GenContext& ctx, NodePos chunk);

// The steps one by one, for tests and benchmarks.
int32_t column_margin(const GenContext& ctx);  // how far around the chunk columns are needed
// Steps 1 to 4, into the chunk's blocks.
void generate_nodes(const GenContext& ctx, ChunkData& data, ColumnGrid& columns);
void place_ores(const GenContext& ctx, ChunkData& data);
void place_decorations(const GenContext& ctx, ChunkData& data, ColumnGrid& columns);
// Step 5: hands the chunk's blocks over (the chunk is left without blocks).
std::vector<std::unique_ptr<MapBlock>> make_blocks(const GenContext& ctx, ChunkData& data,
                                                   ColumnGrid& columns);

}  // namespace kel::mapgen
