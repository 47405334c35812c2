#pragma once
// The map generator of one engine: the registrations (ores, biomes, decorations, the
// chunk-generated callbacks), the world's generator parameters (name, seed), the climate, and
// the chunks themselves. Generator aliases ("mapgen_stone", ...) are plain aliases of the item
// registry; the layered generator reads its layer table from the setting "mg_params".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/items/registry.hpp"
#include "platform/mapgen/climate.hpp"
#include "platform/mapgen/generate.hpp"
#include "platform/mapgen/registry.hpp"
#include "platform/script/callbacks.hpp"
#include "platform/script/log.hpp"
#include "platform/script/settings.hpp"

namespace kel::mapgen {

// What a world keeps from its creation.
struct WorldParams {
  std::string mg_name = "hills";
  uint64_t seed = 0;
  int32_t flat_height = 8;  // "flat" only
};

constexpr const char* kDefaultGenerator = "hills";

class Mapgen {
 public:
  Mapgen(const ItemRegistry& items, const Settings& settings, Log& log);
  ~Mapgen();
  Mapgen(const Mapgen&) = delete;
  Mapgen& operator=(const Mapgen&) = delete;

  // ---- registration (see MapgenRegistry for the errors) ----
  void register_ore(OreDef def) { registry_.register_ore(std::move(def)); }
  void register_biome(BiomeDef def) { registry_.register_biome(std::move(def)); }
  void register_decoration(DecorationDef def) { registry_.register_decoration(std::move(def)); }
  void clear_registered_biomes() { registry_.clear_registered_biomes(); }
  void clear_registered_decorations() { registry_.clear_registered_decorations(); }
  const std::vector<OreDef>& registered_ores() const { return registry_.ores(); }
  const std::vector<BiomeDef>& registered_biomes() const { return registry_.biomes(); }
  const std::vector<RegisteredDecoration>& registered_decorations() const {
    return registry_.decorations();
  }
  // Run after a chunk is in the map: its lowest and highest corner and its own seed.
  using OnGenerated = void(NodePos minp, NodePos maxp, uint64_t blockseed);
  CallbackList<OnGenerated> on_generated;

  // ---- the world ----
  // Chooses the generator; std::invalid_argument for an unknown name.
  void open(const WorldParams& params);
  bool is_open() const { return params_.has_value(); }
  const std::optional<WorldParams>& params() const { return params_; }
  // "mg_name", "seed", "water_level" and "mg_flat_height" of the open world; before a world
  // is open, the setting of that name.
  std::optional<std::string> get_mapgen_setting(std::string_view name) const;

  // ---- climate and biomes (shared with the weather) ----
  Climate& climate() { return climate_; }
  double get_heat(NodePos p) const { return climate_.heat(p.x, p.z); }
  double get_humidity(NodePos p) const { return climate_.humidity(p.x, p.z); }
  // The biome the generator chooses at the position; nothing without biomes (or not open).
  std::optional<std::string> get_biome_at(NodePos p);

  // ---- generation (the world must be open) ----
  GeneratedChunk generate(NodePos chunk);
  // The ground height of a column as generated (before decorations); nothing when not open or
  // when the world has no ground.
  std::optional<int32_t> ground_height(int32_t x, int32_t z);
  std::optional<int32_t> water_level();
  // The current rules, resolved (resolving them first when the registrations changed).
  GenContext context();

 private:
  struct Resolved;
  Resolved& resolved();

  const ItemRegistry& items_;
  const Settings& settings_;
  Log& log_;
  MapgenRegistry registry_;
  Climate climate_;
  NameResolver names_;
  std::optional<WorldParams> params_;
  std::unique_ptr<Resolved> resolved_;
};

}  // namespace kel::mapgen
