/*
 * Keeps entity types in a map by name, so that a type can be registered, replaced or looked up for
 * changing in place.
 */
#include "platform/objects/scripted_entity.hpp"

namespace kel {

EntityType& EntityRegistry::register_entity(const std::string& name,
                                            ObjectProperties initial_properties,
                                            EntityFactory factory) {
  // A repeated name overwrites the entry where it stands, so pointers from earlier find calls now
  // see the new properties and factory.
  EntityType& t = types_[name];
  t.name = name;
  t.initial_properties = std::move(initial_properties);
  t.factory = std::move(factory);
  return t;
}

EntityType* EntityRegistry::find(const std::string& name) {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

const EntityType* EntityRegistry::find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

}  // namespace kel
