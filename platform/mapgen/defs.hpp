#pragma once
// The records that mods register with the map generator: ore rules, biomes and decorations.
// Node names stay names here; they are resolved (aliases followed) when the first chunk is
// generated, after every mod has loaded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/mapgen/noise.hpp"
#include "platform/mapgen/schematic.hpp"

namespace kel::mapgen {

// An ore rule. "scatter": clusters of single ore nodes strewn in a cube of clust_size;
// "blob": rough balls of diameter clust_size. Only `wherein` nodes are replaced.
struct OreDef {
  std::string ore_type = "scatter";  // "scatter" or "blob"
  std::string ore;                   // the node placed
  std::optional<uint8_t> ore_param2;
  std::vector<std::string> wherein;
  int32_t clust_scarcity = 8 * 8 * 8;  // one cluster per this many nodes
  int32_t clust_num_ores = 1;          // scatter: ore nodes per cluster
  int32_t clust_size = 3;              // edge of the cluster's cube
  int32_t y_min = -31000;
  int32_t y_max = 31000;
  // "absheight": the rule also holds at the mirrored heights (-y_max to -y_min).
  std::string flags;
  // A cluster is laid only where this noise reaches noise_threshold (scatter: at the
  // cluster's origin; blob: per node, shaping the ball).
  std::optional<NoiseParams> noise_params;
  double noise_threshold = 0;
};

// A biome: the ground's layers by climate and height.
struct BiomeDef {
  std::string name;
  std::optional<std::string> node_dust;  // laid on the surface when the cell above is air
  std::optional<std::string> node_top;
  int32_t depth_top = 0;
  std::optional<std::string> node_filler;
  int32_t depth_filler = 0;
  std::optional<std::string> node_stone;  // in place of the terrain's stone
  std::optional<std::string> node_water_top;
  int32_t depth_water_top = 0;
  std::optional<std::string> node_river_water;
  std::optional<std::string> node_riverbed;
  int32_t depth_riverbed = 0;
  int32_t y_min = -31000;
  int32_t y_max = 31000;
  double heat_point = 50;
  double humidity_point = 50;
};

// A decoration: "simple" (a node, or a column of it) or "schematic" (a structure template),
// placed on the ground of the columns it picks. Each sidelen x sidelen division of a chunk
// gets fill_ratio (or the noise at its centre, when given) times its area placements.
struct DecorationDef {
  std::string deco_type = "simple";  // "simple" or "schematic"
  std::vector<std::string> place_on;
  int32_t sidelen = 8;
  std::optional<NoiseParams> noise_params;
  double fill_ratio = 0.02;
  std::vector<std::string> biomes;  // empty: every biome (and worlds without biomes)
  int32_t y_min = -31000;
  int32_t y_max = 31000;
  // simple
  std::string decoration;
  int32_t height = 1;
  int32_t height_max = 0;  // above height: a column height drawn from height..height_max
  std::optional<std::string> spawn_by;
  int32_t num_spawn_by = -1;  // at least this many spawn_by nodes among the neighbours
  // schematic: a file path (loaded when registered) or the template itself
  std::variant<std::monostate, std::string, Schematic> schematic;
  std::string flags;           // "place_center_x" and/or "place_center_z", separated by commas
  std::string rotation = "0";  // "0", "90", "180", "270" or "random"
};

}  // namespace kel::mapgen
