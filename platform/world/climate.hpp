#pragma once
// Heat and humidity of a place: smooth noise over x and z from a seed, so neighbouring places
// have similar climates and one seed always gives the same map of them. Tests and map
// generators may put their own functions in place of either.
#include <cstdint>
#include <functional>

#include "platform/core/vector.hpp"

namespace kel {

class Climate {
 public:
  explicit Climate(uint64_t seed = 0) : seed_(seed) {}
  void set_seed(uint64_t seed) { seed_ = seed; }
  uint64_t seed() const { return seed_; }

  // Roughly 0 (frozen) to 100 (hot), 50 on average; humidity likewise.
  double get_heat(NodePos p) const;
  double get_humidity(NodePos p) const;

  // When set, these answer instead of the noise.
  std::function<double(NodePos)> heat_override;
  std::function<double(NodePos)> humidity_override;

 private:
  double noise(NodePos p, uint64_t salt) const;

  uint64_t seed_;
};

}  // namespace kel
