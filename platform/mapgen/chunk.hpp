#pragma once
// Chunk geometry: the map generator makes the world in chunks of 5 x 5 x 5 blocks (80 nodes
// on each edge), offset so that the chunk at the origin spans -32 to 47 on every axis and the
// land around sea level lies inside one chunk. While a chunk is made its nodes live in one
// array, column by column (y runs fastest).
#include <cstdint>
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
  std::vector<MapNode> nodes;  // kChunkEdge^3, index ((z * 80) + x) * 80 + y, local

  explicit ChunkData(NodePos chunk)
      : minp(chunk_minp(chunk)),
        maxp(chunk_maxp(chunk)),
        nodes(size_t(kChunkEdge) * kChunkEdge * kChunkEdge) {}
  bool contains(int32_t x, int32_t y, int32_t z) const {
    return x >= minp.x && x <= maxp.x && y >= minp.y && y <= maxp.y && z >= minp.z && z <= maxp.z;
  }
  size_t index(int32_t x, int32_t y, int32_t z) const {
    return (size_t(z - minp.z) * kChunkEdge + size_t(x - minp.x)) * kChunkEdge + size_t(y - minp.y);
  }
  MapNode& at(int32_t x, int32_t y, int32_t z) { return nodes[index(x, y, z)]; }
  // The column's nodes from minp.y up.
  MapNode* column(int32_t x, int32_t z) { return &nodes[index(x, minp.y, z)]; }
};

}  // namespace kel::mapgen
