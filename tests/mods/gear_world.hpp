#pragma once
// The base world with the gear mods (dyes, buckets, vessels, potions, bones, armour) loaded,
// and players p1 and p2 standing on stone near the origin with "interact".
#include "builtin/game/item_entity.hpp"
#include "tests/mods/default/base_world.hpp"

namespace kel::test {

class GearWorld : public BaseWorld {
 protected:
  void SetUp() override {
    w.init();
    mods::register_catalogue(api().mods);
    api().mods.load_all(api());
    api().map.emerge_area({-32, -32, -32}, {47, 47, 47});
    for (int x = -3; x <= 3; ++x)
      for (int z = -4; z <= 3; ++z) set({x, 0, z}, "default:stone");
    ASSERT_TRUE(w.join("p1").ok);
    ASSERT_TRUE(w.join("p2").ok);
    player = api().get_player_by_name("p1");
    player->set_pos({0, 1, -3});
    other = api().get_player_by_name("p2");
    other->set_pos({1, 1, -3});
  }
  // Runs whole steps of `dt` seconds.
  void run(double seconds, double dt = 1.0) {
    for (double t = 0; t < seconds - 1e-9; t += dt) api().step(dt);
  }
  std::vector<std::string> chat_of(const std::string& name) { return w.received(name); }
  void clear_chat(const std::string& name) { w.received(name).clear(); }
  bool use(const std::string& name = "p1") { return client_use(api(), name, PointedThing{}).ok; }

  size_t count_log(LogLevel level, std::string_view text) {
    size_t n = 0;
    for (const auto& l : w.logs())
      if (l.level == level && l.text == text) ++n;
    return n;
  }
  void grant(const std::string& name, const std::string& priv) {
    PrivSet all = api().get_player_privs(name);
    all.insert(priv);
    api().get_auth_handler()->set_privileges(name, all);
  }

  Player* other = nullptr;
};

}  // namespace kel::test
