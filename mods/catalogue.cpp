#include "mods/catalogue.hpp"

namespace mods {

void register_catalogue(kel::Mods& catalogue) {
  // Each mod folder adds one line here, in any order: dependencies decide the load order.
  (void)catalogue;
}

}  // namespace mods
