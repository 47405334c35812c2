#include <cmath>

#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::protector {

namespace {

constexpr int kDefaultRadius = 5;
// A cube wider than this could not be searched or shown; no server means one.
constexpr double kMaxRadius = 1000;

int read_radius(kel::EngineApi& api) {
  const auto text = api.settings.get("protector_radius");
  if (!text) return kDefaultRadius;
  const auto v = api.settings.get_number("protector_radius");
  if (!v) return kDefaultRadius;
  // Below 0 the cube would be empty and nothing protected: count it as unset.
  if (*v < 0 || *v > kMaxRadius) {
    api.log.warning("protector_radius " + kel::escape_control(*text) +
                    " is out of range (0 to 1000); using " + std::to_string(kDefaultRadius));
    return kDefaultRadius;
  }
  // Whole nodes only, so the cube does not depend on how half-way corners round.
  return static_cast<int>(std::floor(*v));
}

}  // namespace

void load_settings(kel::EngineApi& api, Table& t) {
  t.radius = read_radius(api);
  t.drop = api.settings.get_bool_or("protector_drop", false);
  t.flip = api.settings.get_bool_or("protector_flip", false);
  t.hurt = api.settings.get_number("protector_hurt").value_or(0);
}

}  // namespace mods::protector
