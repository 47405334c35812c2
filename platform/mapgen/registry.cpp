/*
 * Checks ore, biome and decoration definitions and keeps the accepted ones in registration order.
 * Each register call runs its checks first and throws at the first that fails; only after them
 * does it move the definition into its list and raise version_, so a refused definition leaves
 * both unchanged. Clearing biomes or decorations raises version_ too instead of resetting it. The
 * flag and rotation parsers serve both as checks here and as functions other code can call.
 */
#include "platform/mapgen/registry.hpp"

#include <cmath>
#include <stdexcept>

#include "platform/core/text.hpp"

namespace kel::mapgen {

namespace {

constexpr int32_t kChunkEdge = 80;
// In a chunk 80 nodes wide, a cube of this edge still has 80 - 32 + 1 = 49 starting places along
// an axis.
constexpr int32_t kMaxClusterEdge = 32;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// Spreads divide the coordinates in the noise code, so zero must not get through. NaN fails the ">
// 0" tests by itself; infinity passes them and needs the isfinite tests.
void check_noise(const NoiseParams& np, const std::string& what) {
  require(std::isfinite(np.offset) && std::isfinite(np.scale) && std::isfinite(np.persistence) &&
              std::isfinite(np.lacunarity),
          what + ": noise values must be finite numbers");
  require(np.spread.x > 0 && np.spread.y > 0 && np.spread.z > 0 && std::isfinite(np.spread.x) &&
              std::isfinite(np.spread.y) && std::isfinite(np.spread.z),
          what + ": the noise spread must be above 0 on every axis");
  require(np.octaves >= 1 && np.octaves <= 16, what + ": octaves must be 1 to 16");
}

// Words are trimmed and empty ones dropped, so "a, ,b," gives "a" and "b", and a blank string
// gives no words.
std::vector<std::string> flag_words(const std::string& flags) {
  std::vector<std::string> out;
  for (const std::string& w : split(flags, ",")) {
    const std::string t = trim(w);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace

// One unknown word makes the whole string invalid. Without words both flags keep their defaults,
// and repeating a word changes nothing.
std::optional<DecorationFlags> parse_decoration_flags(const std::string& flags) {
  DecorationFlags f;
  for (const std::string& w : flag_words(flags)) {
    if (w == "place_center_x") {
      f.center_x = true;
    } else if (w == "place_center_z") {
      f.center_z = true;
    } else {
      return std::nullopt;
    }
  }
  return f;
}

// Gives quarter turns, so "270" becomes 3. Random is -1, a valid result distinct from nullopt,
// which means the text was not recognised. The match is exact: " 90" with a space is refused.
std::optional<int> parse_rotation(const std::string& rotation) {
  if (rotation == "0" || rotation.empty()) return 0;
  if (rotation == "90") return 1;
  if (rotation == "180") return 2;
  if (rotation == "270") return 3;
  if (rotation == "random") return -1;
  return std::nullopt;
}

void MapgenRegistry::register_ore(OreDef def) {
  const std::string what = "ore " + def.ore;
  require(def.ore_type == "scatter" || def.ore_type == "blob",
          what + ": ore_type must be \"scatter\" or \"blob\"");
  require(!def.ore.empty(), "an ore rule needs an ore node");
  require(def.clust_scarcity >= 1, what + ": clust_scarcity must be at least 1");
  require(def.clust_size >= 1 && def.clust_size <= kMaxClusterEdge,
          what + ": clust_size must be 1 to " + std::to_string(kMaxClusterEdge));
  // Only scatter rules derive a per-cell chance from this count, so a blob may leave it below 1.
  require(def.ore_type != "scatter" || def.clust_num_ores >= 1,
          what + ": clust_num_ores must be at least 1");
  require(def.y_min <= def.y_max, what + ": y_min lies above y_max");
  for (const std::string& f : flag_words(def.flags))
    require(f == "absheight", what + ": unknown flag " + f);
  if (def.noise_params) check_noise(*def.noise_params, what);
  require(std::isfinite(def.noise_threshold), what + ": the noise threshold must be a number");
  ores_.push_back(std::move(def));
  ++version_;
}

void MapgenRegistry::register_biome(BiomeDef def) {
  require(!def.name.empty(), "a biome needs a name");
  const std::string what = "biome " + def.name;
  require(def.depth_top >= 0 && def.depth_filler >= 0 && def.depth_water_top >= 0 &&
              def.depth_riverbed >= 0,
          what + ": depths must not be negative");
  require(def.y_min <= def.y_max, what + ": y_min lies above y_max");
  require(std::isfinite(def.heat_point) && std::isfinite(def.humidity_point),
          what + ": heat and humidity points must be numbers");
  biomes_.push_back(std::move(def));
  ++version_;
}

void MapgenRegistry::register_decoration(DecorationDef def) {
  const std::string what = "decoration on " + join(def.place_on, ", ");
  require(def.deco_type == "simple" || def.deco_type == "schematic",
          what + ": deco_type must be \"simple\" or \"schematic\"");
  // The squares must tile the chunk edge exactly: 16 fits five times, while 32 leaves 16 over and
  // is refused. Testing for at least 1 first also keeps the remainder from dividing by zero.
  require(def.sidelen >= 1 && def.sidelen <= kChunkEdge && kChunkEdge % def.sidelen == 0,
          what + ": sidelen must divide " + std::to_string(kChunkEdge));
  require(def.y_min <= def.y_max, what + ": y_min lies above y_max");
  require(std::isfinite(def.fill_ratio), what + ": fill_ratio must be a number");
  if (def.noise_params) check_noise(*def.noise_params, what);
  require(parse_decoration_flags(def.flags).has_value(), what + ": unknown flags " + def.flags);
  require(parse_rotation(def.rotation).has_value(), what + ": unknown rotation " + def.rotation);
  RegisteredDecoration reg;
  if (def.deco_type == "simple") {
    require(!def.decoration.empty(), what + ": a simple decoration needs a node");
    require(def.height >= 1 && def.height <= 64, what + ": height must be 1 to 64");
    require(def.height_max <= 64, what + ": height_max must be at most 64");
  } else if (const auto* path = std::get_if<std::string>(&def.schematic)) {
    auto loaded = load_schematic_file(*path);
    if (const auto* err = std::get_if<std::string>(&loaded)) throw std::runtime_error(*err);
    reg.schematic = std::get<Schematic>(std::move(loaded));
  } else if (const auto* inline_schematic = std::get_if<Schematic>(&def.schematic)) {
    require(schematic_is_valid(*inline_schematic),
            what + ": the template's cells do not fit its size");
    reg.schematic = *inline_schematic;
  } else {
    throw std::invalid_argument(what + ": a schematic decoration needs a template");
  }
  // Moved last, since the checks and the template copy above still read def.
  reg.def = std::move(def);
  decorations_.push_back(std::move(reg));
  ++version_;
}

void MapgenRegistry::clear_registered_biomes() {
  biomes_.clear();
  ++version_;
}

void MapgenRegistry::clear_registered_decorations() {
  decorations_.clear();
  ++version_;
}

}  // namespace kel::mapgen
