#pragma once
// Scripted entities: the C++ classes game code derives from, one per entity type, and the
// registry of entity types (name, initial properties, factory).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/objects/object.hpp"
#include "platform/objects/step_log.hpp"

namespace kel {

class ScriptedEntity {
 public:
  virtual ~ScriptedEntity() = default;

  // The object this instance belongs to (valid from before on_activate until the object is
  // erased).
  Object& object() const { return *object_; }
  // The entity type name it was spawned as.
  const std::string& type_name() const { return type_name_; }

  // Hooks. dtime_s: seconds the entity spent stored (0 for a fresh spawn).
  virtual void on_activate(const std::string& staticdata, double dtime_s) {
    (void)staticdata;
    (void)dtime_s;
  }
  virtual void on_step(double dtime) { (void)dtime; }
  // true: handled, the engine applies no damage.
  virtual bool on_punch(Object* puncher, double time_from_last_punch, const PunchInfo& info) {
    (void)puncher;
    (void)time_from_last_punch;
    (void)info;
    return false;
  }
  virtual void on_rightclick(Object* clicker) { (void)clicker; }
  // Called whenever the engine stores the entity.
  virtual std::string get_staticdata() { return ""; }
  // The hit points reached 0 (the object is removed right after).
  virtual void on_death(Object* killer) { (void)killer; }
  // A sleeping entity (ObjectManager::sleep) is brought up to date: it wakes, or it is about
  // to be stored. `slept` holds the steps it missed since it fell asleep or last came here.
  virtual void on_slept(const SleptSteps& slept) { (void)slept; }

 private:
  friend class ObjectManager;
  Object* object_ = nullptr;
  std::string type_name_;
};

using EntityFactory = std::function<std::unique_ptr<ScriptedEntity>()>;

struct EntityType {
  std::string name;
  ObjectProperties initial_properties;
  EntityFactory factory;
};

// Entity types by name. The factory and properties are looked up at each spawn, so code that
// changes a registered type (wrapping the factory with a derived class) affects later spawns.
class EntityRegistry {
 public:
  // Registers or replaces the type.
  EntityType& register_entity(const std::string& name, ObjectProperties initial_properties,
                              EntityFactory factory);
  template <class T>
  EntityType& register_entity(const std::string& name, ObjectProperties initial_properties) {
    return register_entity(name, std::move(initial_properties),
                           [] { return std::make_unique<T>(); });
  }
  EntityType* find(const std::string& name);
  const EntityType* find(const std::string& name) const;
  // Sorted by name.
  const std::map<std::string, EntityType>& all() const { return types_; }

 private:
  std::map<std::string, EntityType> types_;
};

}  // namespace kel
