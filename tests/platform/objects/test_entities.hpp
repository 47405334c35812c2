#pragma once
// Small entity types for the objects tests.
#include <functional>
#include <memory>
#include <string>

#include "platform/objects/object_manager.hpp"

namespace kel::test {

// An entity whose hooks are std::functions the test fills in, plus a little own state.
struct ProbeEntity : ScriptedEntity {
  std::function<void(ProbeEntity&, const std::string&, double)> activate;
  std::function<void(ProbeEntity&, double)> step;
  std::function<bool(ProbeEntity&, Object*, double, const PunchInfo&)> punch;
  std::function<void(ProbeEntity&, Object*)> death;
  std::string data;          // written back as static data
  std::string activated_with;
  double activated_dtime = -1;
  int steps = 0;

  void on_activate(const std::string& staticdata, double dtime_s) override {
    activated_with = staticdata;
    activated_dtime = dtime_s;
    data = staticdata;
    if (activate) activate(*this, staticdata, dtime_s);
  }
  void on_step(double dtime) override {
    ++steps;
    if (step) step(*this, dtime);
  }
  bool on_punch(Object* puncher, double t, const PunchInfo& info) override {
    return punch ? punch(*this, puncher, t, info) : false;
  }
  void on_death(Object* killer) override {
    if (death) death(*this, killer);
  }
  std::string get_staticdata() override { return data; }
};

// Registers "test:probe" whose instances get their hooks from `setup` at construction.
inline void register_probe(ObjectManager& om, std::function<void(ProbeEntity&)> setup = {},
                           ObjectProperties props = {}, const std::string& name = "test:probe") {
  om.entity_types().register_entity(name, std::move(props), [setup] {
    auto e = std::make_unique<ProbeEntity>();
    if (setup) setup(*e);
    return e;
  });
}

inline ProbeEntity& probe(Object* o) { return *o->entity_as<ProbeEntity>(); }

// A physical box like a dropped item's.
inline ObjectProperties item_like() {
  ObjectProperties p;
  p.physical = true;
  p.collide_with_objects = false;
  p.collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
  return p;
}

}  // namespace kel::test
