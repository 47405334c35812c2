#pragma once
// The registered ore rules, biomes and decorations, in registration order. Ores are never
// cleared; clearing biomes or decorations removes only what was registered before the call.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapgen/defs.hpp"

namespace kel::mapgen {

// A registered decoration: the record as passed, and its template once loaded.
struct RegisteredDecoration {
  DecorationDef def;
  std::optional<Schematic> schematic;  // schematic decorations only
};

class MapgenRegistry {
 public:
  // Each throws std::invalid_argument naming the field when the record cannot be used.
  void register_ore(OreDef def);
  void register_biome(BiomeDef def);
  // A schematic given as a file path is loaded here; a file that cannot be loaded raises
  // std::runtime_error with the reason (the record is not registered).
  void register_decoration(DecorationDef def);
  void clear_registered_biomes();
  void clear_registered_decorations();

  const std::vector<OreDef>& ores() const { return ores_; }
  const std::vector<BiomeDef>& biomes() const { return biomes_; }
  const std::vector<RegisteredDecoration>& decorations() const { return decorations_; }
  // Grows on every change, so resolved tables know when to be rebuilt.
  uint64_t version() const { return version_; }

 private:
  std::vector<OreDef> ores_;
  std::vector<BiomeDef> biomes_;
  std::vector<RegisteredDecoration> decorations_;
  uint64_t version_ = 0;
};

// Flags of a decoration: "place_center_x", "place_center_z", comma separated.
struct DecorationFlags {
  bool center_x = false, center_z = false;
};
std::optional<DecorationFlags> parse_decoration_flags(const std::string& flags);
// "0", "90", "180", "270" as quarter turns; "random" as -1.
std::optional<int> parse_rotation(const std::string& rotation);

}  // namespace kel::mapgen
