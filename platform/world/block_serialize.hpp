#pragma once
// Compact binary form of a map block (all numbers little-endian):
//   u8 version (1), u8 flags (bit 0: underground), f64 timestamp
//   u16 name count, then per name: u16 length, bytes     (local id -> node name)
//   u16 run count, then per run: u16 length, u16 local id, u8 param1, u8 param2
//       (runs over the 4096 nodes in index order z*256 + y*16 + x)
//   u32 metadata count, per entry: u16 index, u32 field count, (str key, str value)...,
//       u32 list count, per list: str name, u32 width, u32 size, str itemstring per slot
//   u32 timer count, per entry: u16 index, f64 timeout, f64 elapsed
//   u32 object count, per entry: str name, str staticdata, f64 x, f64 y, f64 z
//   u32 lbm count, per entry: str name
// where str is u32 length + bytes. Node names are stored per block, so content ids may change
// between runs; names are read back through the registry with aliases resolved.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/world/map_block.hpp"

namespace kel {

struct BlockFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string serialize_block(const MapBlock& block, const ItemRegistry& reg);
// Throws BlockFormatError on a malformed blob.
std::unique_ptr<MapBlock> deserialize_block(std::string_view blob, NodePos bp,
                                            const ItemRegistry& reg);

}  // namespace kel
