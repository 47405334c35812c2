/*
 * Gathers the compiled-in mods by calling the mod_def of each one and adding the returned
 * definition to the catalogue the caller passes in. The definitions carry the load functions, so a
 * mod's items and recipes come later, when the engine runs them.
 */
#include "mods/catalogue.hpp"

#include "mods/armor/armor/init.hpp"
#include "mods/armor/armor_stand/init.hpp"
#include "mods/armor/hazmat_suit/init.hpp"
#include "mods/armor/metal_armor/init.hpp"
#include "mods/beds/init.hpp"
#include "mods/bones/init.hpp"
#include "mods/bucket/init.hpp"
#include "mods/default/init.hpp"
#include "mods/give_initial_stuff/init.hpp"
#include "mods/inventory_screen/init.hpp"
#include "mods/potions/init.hpp"
#include "mods/protector/init.hpp"
#include "mods/testnodes/init.hpp"
#include "mods/vessels/init.hpp"
#include "platform/packages/armor_core/armor_core.hpp"
#include "platform/packages/dye/dye.hpp"

namespace mods {

// A mod needs both its header above and its line here to be known to the engine. The namespace
// default_ ends in an underscore because default is a C++ keyword.
void register_catalogue(kel::Mods& catalogue) {
  // Each mod folder adds one line here, in any order: dependencies decide the load order.
  catalogue.add(mods::default_::mod_def());
  catalogue.add(mods::protector::mod_def());
  catalogue.add(mods::testnodes::mod_def());
  catalogue.add(mods::inventory_screen::mod_def());
  catalogue.add(mods::give_initial_stuff::mod_def());
  catalogue.add(mods::beds::mod_def());
  catalogue.add(kel::packages::dye::mod_def());
  catalogue.add(mods::bucket::mod_def());
  catalogue.add(mods::vessels::mod_def());
  catalogue.add(mods::potions::mod_def());
  catalogue.add(mods::bones::mod_def());
  catalogue.add(mods::armor::mod_def());
  // Like dye above, the shields come from a platform package rather than a mod folder, but they
  // are added in the same way.
  catalogue.add(kel::packages::armor_core::shields_mod_def());
  catalogue.add(mods::armor_stand::mod_def());
  catalogue.add(mods::hazmat_suit::mod_def());
  catalogue.add(mods::metal_armor::mod_def());
}

}  // namespace mods
