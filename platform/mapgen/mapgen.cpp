/*
 * Turns the registrations and the open world's parameters into one resolved rule set and answers
 * chunk, biome, height and water queries from it. open() comes first: it stores the parameters and
 * drops the old set, which the next query rebuilds through resolved(). The set is reused until the
 * registry's version or the item count changes. Without an open world the biome, height and water
 * lookups return nothing, while generate() and context() throw std::logic_error.
 */
#include "platform/mapgen/mapgen.hpp"

#include <stdexcept>

#include "platform/core/text.hpp"

namespace kel::mapgen {

// The biome-driven landscapes keep a reference to biomes, so the set stays at one heap address,
// and land, declared after biomes, is destroyed before it.
struct Mapgen::Resolved {
  uint64_t version = 0;
  size_t content_count = 0;
  std::vector<ResolvedOre> ores;
  BiomeIndex biomes;
  std::vector<ResolvedDecoration> decorations;
  std::vector<uint8_t> replaceable;
  std::unique_ptr<Landscape> land;
  bool biome_driven = false;
};

Mapgen::Mapgen(const ItemRegistry& items, const Settings& settings, Log& log)
    : items_(items), settings_(settings), log_(log), names_(items, log) {}

Mapgen::~Mapgen() = default;

// The name is checked before anything is stored, so an unknown one leaves the previous world and
// its rules in place.
void Mapgen::open(const WorldParams& params) {
  if (!is_generator_name(params.mg_name))
    throw std::invalid_argument("unknown map generator \"" + params.mg_name +
                                "\" (known: " + join(generator_names(), ", ") + ")");
  params_ = params;
  climate_.set_seed(params.seed);
  // resolved() compares only the registry version and the item count, so it would not notice a new
  // seed or generator name if the old set stayed.
  resolved_.reset();
}

std::optional<std::string> Mapgen::get_mapgen_setting(std::string_view name) const {
  if (!params_) return settings_.get(name);
  if (name == "mg_name") return params_->mg_name;
  if (name == "seed") return std::to_string(params_->seed);
  if (name == "water_level") return std::to_string(kWaterLevel);
  if (name == "mg_flat_height") return std::to_string(params_->flat_height);
  return settings_.get(name);
}

Mapgen::Resolved& Mapgen::resolved() {
  if (!params_) throw std::logic_error("the map generator has no world");
  // Registrations after the first chunk (a late mod) are picked up, as are new node types.
  if (resolved_ && resolved_->version == registry_.version() &&
      resolved_->content_count == items_.size())
    return *resolved_;
  // Built aside and moved in at the end: if a step throws, resolved_ still holds the former set.
  auto r = std::make_unique<Resolved>();
  r->version = registry_.version();
  r->content_count = items_.size();
  r->ores = resolve_ores(registry_.ores(), names_);
  const bool biome_driven = params_->mg_name == "hills" || params_->mg_name == "flat";
  r->biome_driven = biome_driven;
  if (biome_driven) r->biomes = BiomeIndex(resolve_biomes(registry_.biomes(), names_));
  // Biomes registered but unused by this generator still count as known: decorations naming
  // them are not errors, they just never find their biome.
  r->decorations = resolve_decorations(registry_.decorations(), registry_.biomes(), names_);
  LandscapeInputs in;
  in.seed = params_->seed;
  in.climate = &climate_;
  in.biomes = &r->biomes;
  in.names = &names_;
  in.flat_height = params_->flat_height;
  in.layer_table = settings_.get("mg_params").value_or("");
  r->land = make_landscape(params_->mg_name, in);
  r->replaceable = replaceable_table(items_);
  resolved_ = std::move(r);
  return *resolved_;
}

GenContext Mapgen::context() {
  Resolved& r = resolved();
  return GenContext{*r.land, r.ores, r.decorations, r.replaceable, items_, params_->seed};
}

GeneratedChunk Mapgen::generate(NodePos chunk) { return generate_chunk(context(), chunk); }

std::optional<std::string> Mapgen::get_biome_at(NodePos p) {
  if (!params_) return std::nullopt;
  Resolved& r = resolved();
  if (!r.biome_driven) return std::nullopt;
  const ClimatePoint c = climate_.at(p.x, p.z);
  const int16_t b = r.biomes.choose(p.y, c.heat, c.humidity);
  if (b < 0) return std::nullopt;
  return r.biomes.biomes()[size_t(b)].name;
}

std::optional<int32_t> Mapgen::ground_height(int32_t x, int32_t z) {
  if (!params_) return std::nullopt;
  const Landscape& land = *resolved().land;
  if (!land.has_ground()) return std::nullopt;
  return land.column(x, z).height;
}

std::optional<int32_t> Mapgen::water_level() {
  if (!params_) return std::nullopt;
  return resolved().land->water_level();
}

}  // namespace kel::mapgen
