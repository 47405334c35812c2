#include "mods/catalogue.hpp"

#include "mods/default/init.hpp"
#include "mods/protector/init.hpp"
#include "mods/testnodes/init.hpp"

namespace mods {

void register_catalogue(kel::Mods& catalogue) {
  // Each mod folder adds one line here, in any order: dependencies decide the load order.
  catalogue.add(mods::default_::mod_def());
  catalogue.add(mods::protector::mod_def());
  catalogue.add(mods::testnodes::mod_def());
}

}  // namespace mods
