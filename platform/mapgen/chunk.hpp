#pragma once
// Chunk geometry: the map generator makes the world in chunks of 5 x 5 x 5 blocks (80 nodes
// on each edge), offset so that the chunk at the origin spans -32 to 47 on every axis and the
// land around sea level lies inside one chunk. While a chunk is made its nodes are written
// straight into its 125 blocks, so nothing is copied when the blocks go to the map.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/world/map_block.hpp"

namespace kel::mapgen {

constexpr int32_t kChunkBlocks = 5;
constexpr int32_t kChunkEdge = kChunkBlocks * BLOCK_SIZE;  // 80
constexpr int32_t kChunkOffset = -2 * BLOCK_SIZE;          // -32

constexpr int32_t floor_div(int32_t a, int32_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

inline NodePos chunk_of_node(NodePos p) {
  return {floor_div(p.x - kChunkOffset, kChunkEdge), floor_div(p.y - kChunkOffset, kChunkEdge),
          floor_div(p.z - kChunkOffset, kChunkEdge)};
}
inline NodePos chunk_of_block(NodePos bp) {
  constexpr int32_t off = kChunkOffset / BLOCK_SIZE;
  return {floor_div(bp.x - off, kChunkBlocks), floor_div(bp.y - off, kChunkBlocks),
          floor_div(bp.z - off, kChunkBlocks)};
}
inline NodePos chunk_minp(NodePos cp) {
  return {cp.x * kChunkEdge + kChunkOffset, cp.y * kChunkEdge + kChunkOffset,
          cp.z * kChunkEdge + kChunkOffset};
}
inline NodePos chunk_maxp(NodePos cp) { return chunk_minp(cp) + NodePos{79, 79, 79}; }
// The block at the chunk's lowest corner.
inline NodePos chunk_first_block(NodePos cp) {
  const NodePos m = chunk_minp(cp);
  return {m.x / BLOCK_SIZE, m.y / BLOCK_SIZE, m.z / BLOCK_SIZE};
}

struct ChunkData {
  NodePos minp, maxp;
  // Blocks in x, then y, then z order of their place in the chunk (z runs fastest).
  std::vector<std::unique_ptr<MapBlock>> blocks;

  explicit ChunkData(NodePos chunk) : minp(chunk_minp(chunk)), maxp(chunk_maxp(chunk)) {
    const NodePos first = chunk_first_block(chunk);
    blocks.reserve(size_t(kChunkBlocks) * kChunkBlocks * kChunkBlocks);
    for (int32_t bx = 0; bx < kChunkBlocks; ++bx)
      for (int32_t by = 0; by < kChunkBlocks; ++by)
        for (int32_t bz = 0; bz < kChunkBlocks; ++bz)
          blocks.push_back(std::make_unique<MapBlock>(first + NodePos{bx, by, bz}));
  }
  bool contains(int32_t x, int32_t y, int32_t z) const {
    return x >= minp.x && x <= maxp.x && y >= minp.y && y <= maxp.y && z >= minp.z && z <= maxp.z;
  }
  // Local coordinates (0 .. 79 on each axis).
  static size_t block_index(int32_t lx, int32_t ly, int32_t lz) {
    return (size_t(lx >> 4) * kChunkBlocks + size_t(ly >> 4)) * kChunkBlocks + size_t(lz >> 4);
  }
  static size_t node_index(int32_t lx, int32_t ly, int32_t lz) {
    return size_t(((lz & 15) << 8) | ((ly & 15) << 4) | (lx & 15));
  }
  MapNode& local(int32_t lx, int32_t ly, int32_t lz) {
    return blocks[block_index(lx, ly, lz)]->nodes()[node_index(lx, ly, lz)];
  }
  const MapNode& local(int32_t lx, int32_t ly, int32_t lz) const {
    return blocks[block_index(lx, ly, lz)]->nodes()[node_index(lx, ly, lz)];
  }
  MapNode& at(int32_t x, int32_t y, int32_t z) { return local(x - minp.x, y - minp.y, z - minp.z); }
  const MapNode& at(int32_t x, int32_t y, int32_t z) const {
    return local(x - minp.x, y - minp.y, z - minp.z);
  }
  // Writes the lowest `count` nodes of a column, from minp.y up (at most kChunkEdge).
  void set_column(int32_t x, int32_t z, const MapNode* col, int32_t count = kChunkEdge) {
    const int32_t lx = x - minp.x, lz = z - minp.z;
    const size_t base = size_t(lx >> 4) * kChunkBlocks * kChunkBlocks + size_t(lz >> 4);
    const size_t in = size_t(((lz & 15) << 8) | (lx & 15));
    for (int32_t by = 0; by * BLOCK_SIZE < count; ++by) {
      MapNode* nodes = blocks[base + size_t(by) * kChunkBlocks]->nodes().data() + in;
      const MapNode* src = col + by * BLOCK_SIZE;
      const int32_t n = std::min(BLOCK_SIZE, count - by * BLOCK_SIZE);
      for (int32_t ly = 0; ly < n; ++ly) nodes[ly << 4] = src[ly];
    }
  }
};

}  // namespace kel::mapgen
