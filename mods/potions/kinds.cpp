// The seven potion kinds, their 42 nodes and their brewing and strength-step recipes.
#include "mods/potions/table.hpp"

namespace mods::potions {

// The effect kinds must already be in the table, otherwise this throws before any node is
// registered. For each variant and strength it asks the kind for the handler and extra fields and
// builds one node from them.
void register_potion(kel::EngineApi& api, const std::string& sname, const std::string& name,
                     const std::string& fname, double time, const KindDef& def) {
  const auto kind = table(api).effects.find(def.effect);
  if (kind == table(api).effects.end())
    throw kel::ScriptError("potions: unknown effect kind " + def.effect);
  const std::string image = def.texture.value_or(sname);
  for (const std::string variant : {"add", "sub"}) {
    const Flags flags{variant, variant == "sub"};
    for (const Strength& strength : def.types) {
      const std::string n = std::to_string(strength.type);
      kel::ItemDef d;
      // Variant and number form one suffix in the description, the overlay image and the node
      // name: the second "add" strength of speed reads "Speed Potion (type: add2)" and becomes
      // "potions:speed_add2".
      d.description = name + " Potion (type: " + variant + n + ")";
      d.inventory_image =
          "potions_bottle.png^potions_" + image + ".png^potions_" + variant + n + ".png";
      d.node.tiles = {d.inventory_image};
      d.node.drawtype = "plantlike";
      d.node.paramtype = "light";
      d.node.walkable = false;
      d.groups = {{"dig_immediate", 3}, {"attached_node", 1}};
      const EffectFields f = kind->second(sname, name, fname, time, strength, flags);
      d.on_use = f.on_use;
      // The amounts go into the definition because grant reads them from there by the node's name
      // when the potion is drunk.
      if (f.potions) set_physics_record(d, *f.potions);
      // The creature-side hook; nothing in this game calls it.
      if (f.mobs) d.extra["mobs"] = {{"on_near", true}};
      api.register_node(":" + fname + "_" + variant + n, std::move(d));
    }
  }
}

namespace {

struct KindRow {
  const char* sname;
  const char* name;
  const char* fname;
  const char* effect;
  Strength s1, s2, s3;
  const char* dye;
};

// The last two amounts, tnt and air, are 0 for every movement potion in the table below.
Strength phys(int type, double speed, double jump, double gravity) {
  Strength s;
  s.type = type;
  s.effects = {speed, jump, gravity, 0, 0};
  return s;
}
// An empty amount falls back to 3 per tick, and an empty time to a single tick. So hp(1, 20, {})
// heals 20 at once, while hp(1, {}, 60) heals 3 each second.
Strength hp(int type, std::optional<int> amount, std::optional<int> time) {
  Strength s;
  s.type = type;
  s.hp = amount;
  s.time = time;
  return s;
}
// Same defaults as hp, but the amount is breath.
Strength br(int type, std::optional<int> amount, std::optional<int> time) {
  Strength s;
  s.type = type;
  s.br = amount;
  s.time = time;
  return s;
}

// Registration order.
const KindRow kKinds[] = {
    {"speed", "Speed", "potions:speed", "phys_override", phys(1, 1, 0, 0), phys(2, 2, 0, 0),
     phys(3, 3, 0, 0), "dye:cyan"},
    {"antigrav", "Anti-Gravity", "potions:antigravity", "phys_override", phys(1, 0, 0, -0.1),
     phys(2, 0, 0, -0.2), phys(3, 0, 0, -0.3), "dye:violet"},
    {"jump", "Jumping", "potions:jumping", "phys_override", phys(1, 0, 0.5, 0), phys(2, 0, 1, 0),
     phys(3, 0, 1.5, 0), "dye:yellow"},
    {"ouhealth", "One Use Health", "potions:ouhealth", "fixhp", hp(1, 20, {}), hp(2, 40, {}),
     hp(3, 60, {}), "dye:blue"},
    {"health", "Health", "potions:health", "fixhp", hp(1, {}, 60), hp(2, {}, 120), hp(3, {}, 180),
     "dye:red"},
    {"ouair", "One Use Air", "potions:ouair", "air", br(1, 2, {}), br(2, 5, {}), br(3, 10, {}),
     "dye:brown"},
    {"air", "Air", "potions:air", "air", br(1, {}, 60), br(2, {}, 120), br(3, {}, 180),
     "dye:green"},
};

// Seconds until a movement potion wears off. The "fixhp" and "air" kinds ignore it and take their
// ticks from the strength's own time.
constexpr double kDuration = 300;

// An empty string in a row is an empty cell; the replacements name what comes back for an
// ingredient used up.
void shaped(kel::EngineApi& api, const std::string& output,
            std::vector<std::vector<std::string>> rows,
            std::vector<std::pair<std::string, std::string>> replacements = {}) {
  kel::CraftRecipe r;
  r.output = output;
  r.recipe = std::move(rows);
  r.replacements = std::move(replacements);
  api.register_craft(std::move(r));
}

// sub3 .. sub1, add1 .. add3: one dye steps a potion up, three step it down; brewing makes
// the first rung of each variant from water in a drinking glass.
void register_recipes(kel::EngineApi& api, const KindRow& k) {
  const std::string p = k.fname, d = k.dye;
  // Neighbours differ by one step, and there is no neutral rung: one dye takes sub1 straight to
  // add1. With the two brewing recipes each kind gets 5 + 1 + 5 + 1 = 12 recipes.
  const std::vector<std::string> ladder = {p + "_sub3", p + "_sub2", p + "_sub1",
                                           p + "_add1", p + "_add2", p + "_add3"};
  const std::string water = "bucket:bucket_water", glass = "vessels:drinking_glass";
  const std::vector<std::pair<std::string, std::string>> bucket_back = {
      {water, "bucket:bucket_empty"}};
  // Stops one short of the end because each round reads the next rung.
  for (size_t i = 0; i + 1 < ladder.size(); ++i)
    shaped(api, ladder[i + 1], {{"", ladder[i], d}, {"", "", ""}, {"", "", ""}});
  // Two dyes on the right brew the "add" potion, three on the left the "sub" one below, which
  // keeps the two patterns apart. The empty bucket is returned; the glass is used up.
  shaped(api, p + "_add1", {{"", water, d}, {"", glass, d}, {"", "", ""}}, bucket_back);
  // Runs down to 1, not 0: the index is unsigned, and rung 0 has nothing below it.
  for (size_t i = ladder.size() - 1; i > 0; --i)
    shaped(api, ladder[i - 1], {{d, ladder[i], ""}, {d, "", ""}, {d, "", ""}});
  shaped(api, p + "_sub1", {{d, water, ""}, {d, glass, ""}, {d, "", ""}}, bucket_back);
}

}  // namespace

void load_kinds(kel::EngineApi& api) {
  for (const KindRow& k : kKinds) {
    // The empty last field leaves the texture unset, so the image is named after the short name.
    // The nodes are registered before the recipes that use them.
    register_potion(api, k.sname, k.name, k.fname, kDuration, {k.effect, {k.s1, k.s2, k.s3}, {}});
    register_recipes(api, k);
  }
}

}  // namespace mods::potions
