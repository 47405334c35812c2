// The `trees` file: the platform's tree growth, reached through the table.
#include "platform/packages/trees/trees.hpp"

#include "mods/default/loader.hpp"

namespace mods::default_ {

void load_trees(kel::EngineApi& api) {
  Table& t = table(api);
  t.grow_sapling = [&api](kel::NodePos pos, double) {
    return kel::packages::trees::grow_sapling(api, pos);
  };
  t.sapling_on_place = [&api](kel::ItemStack& itemstack, kel::Object* placer, kel::PointedThing pt,
                              const std::string& sapling_name, kel::NodePos minp_rel,
                              kel::NodePos maxp_rel, double interval) {
    // The box test as the table holds it when a sapling is placed.
    const auto box_protected = [&api](kel::Vec3 minp, kel::Vec3 maxp, const std::string& name,
                                      double step) {
      return table(api).intersects_protection(minp, maxp, name, step);
    };
    return kel::packages::trees::sapling_on_place(api, itemstack, placer, pt, sapling_name,
                                                  minp_rel, maxp_rel, interval, box_protected);
  };
}

}  // namespace mods::default_
