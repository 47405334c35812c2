#pragma once
// The ground a generator makes before ores and decorations: per column a surface height and
// the nodes from the bottom of the world up. A landscape is a pure function of the world seed
// and the position, so any chunk can ask about the columns around it (decorations reaching
// over a border, neighbour tests) and get what that chunk's own generation gives.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/items/registry.hpp"
#include "platform/mapgen/biome_index.hpp"
#include "platform/mapgen/climate.hpp"
#include "platform/mapgen/resolved.hpp"
#include "platform/world/map_block.hpp"

namespace kel::mapgen {

// Nodes from first up to last set to n, as whole words (a loop over the struct's fields
// does not vectorise).
inline void fill_nodes(MapNode* first, MapNode* last, MapNode n) {
  static_assert(sizeof(MapNode) == sizeof(uint32_t) && std::is_trivially_copyable_v<MapNode>);
  uint32_t bits;
  std::memcpy(&bits, &n, sizeof bits);
  for (; first != last; ++first) std::memcpy(static_cast<void*>(first), &bits, sizeof bits);
}

// Nodes of one kind from `lo` up to below the run above it (the first run up to the range's top).
struct NodeRun {
  int32_t lo;
  MapNode node;
};

// Water fills every column up to this height.
constexpr int32_t kWaterLevel = 1;

struct Column {
  int32_t height = 0;  // the ground: the highest solid node
  float heat = 50, humidity = 50;
  int16_t biome = -1;  // the biome at the ground, -1 none
  uint8_t region = 0;  // a generator's own surface kind (bit index for decoration masks)
  content_t ground = CONTENT_IGNORE;  // the node at `height`
  content_t dust = CONTENT_IGNORE;    // laid on the ground when the cell above is air
  BiomeIndex::Near near;  // the biome choice's nearest climate points for heat and humidity
};

class Landscape {
 public:
  virtual ~Landscape() = default;
  virtual Column column(int32_t x, int32_t z) const = 0;
  // column(x0 + i, z) into out[i] for i in [0, n); a landscape may work out a row faster.
  virtual void column_row(int32_t x0, int32_t n, int32_t z, Column* out) const;
  // The column's nodes from y0 up to y1 (both included) into out[0 .. y1 - y0].
  virtual void fill(const Column& c, int32_t y0, int32_t y1, MapNode* out) const = 0;
  // The same nodes as runs from the top down into out (room for y1 - y0 + 1), the last one's
  // lo == y0; returns how many.
  virtual int32_t runs(const Column& c, int32_t y0, int32_t y1, NodeRun* out) const;
  content_t node_at(const Column& c, int32_t y) const;
  // Nothing: no sea (the layered world).
  virtual std::optional<int32_t> water_level() const { return kWaterLevel; }
  // Decorations of the generator's own (v6 trees), placed before the registered ones.
  const std::vector<ResolvedDecoration>& own_decorations() const { return own_decorations_; }
  // False when the terrain's nodes are unknown and the world is all air.
  bool has_ground() const { return has_ground_; }

 protected:
  std::vector<ResolvedDecoration> own_decorations_;
  bool has_ground_ = true;
};

// What a landscape is made from.
struct LandscapeInputs {
  uint64_t seed = 0;
  const Climate* climate = nullptr;
  const BiomeIndex* biomes = nullptr;
  NameResolver* names = nullptr;
  int32_t flat_height = 8;
  std::string layer_table;  // the layered generator's JSON ("mg_params")
};

// Known generator names: the default ("hills") first, then the others by name.
const std::vector<std::string>& generator_names();
bool is_generator_name(const std::string& name);
std::unique_ptr<Landscape> make_landscape(const std::string& mg_name, const LandscapeInputs& in);

// Biome-driven landscapes ("hills", "flat"): the surface biome gives dust, top, filler and
// water top; the biome at each height gives the stone. Without biomes a default surface of
// grass over dirt, sand under water and on the shore.
std::unique_ptr<Landscape> make_hills_landscape(const LandscapeInputs& in);
std::unique_ptr<Landscape> make_flat_landscape(const LandscapeInputs& in);
// "v6": its own surface by climate region, no biomes, its own trees.
std::unique_ptr<Landscape> make_v6_landscape(const LandscapeInputs& in);
// "layered": the layer table stacked downwards from height 0.
std::unique_ptr<Landscape> make_layered_landscape(const LandscapeInputs& in);

}  // namespace kel::mapgen
