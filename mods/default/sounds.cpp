// The nine node sound-table builders.
#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

struct Entry {
  const char* kind;  // "footstep", "dig", "dug", "place"
  const char* name;
  double gain;
};

// Fills the builder's own entries where the record lacks them; each call makes new entries.
NodeSounds fill(NodeSounds sounds, const std::vector<Entry>& own) {
  // try_emplace leaves a key that is already there alone, so whoever writes an entry first wins.
  // The record came in by value, and the caller's copy does not change.
  for (const Entry& e : own) sounds.try_emplace(e.kind, kel::SimpleSound{e.name, e.gain});
  return sounds;
}

// A material builder: its own entries, then node_sound_defaults as the table holds it when
// the builder runs.
SoundBuilder material(kel::EngineApi& api, std::vector<Entry> own) {
  // The entries move into the closure and are reused on every call, while the engine is held by
  // reference and must outlive the builder.
  return [&api, own = std::move(own)](NodeSounds sounds) {
    // The material's entries must go in before the general ones. In the other order the general
    // "dug" at gain 0.25 would be there first and the material's own would be dropped.
    return table(api).node_sound_defaults(fill(std::move(sounds), own));
  };
}

}  // namespace

// Replaces all nine builders in the table. Only their closures are made here; the lookup of
// node_sound_defaults waits until a material builder is called.
void install_sound_builders(kel::EngineApi& api) {
  Table& t = table(api);
  // The end of the chain: it fills from its own list and calls no other builder, so the material
  // builders can call it without looping.
  t.node_sound_defaults = [](NodeSounds sounds) {
    return fill(std::move(sounds), {{"footstep", "", 1.0},
                                    {"dug", "default_dug_node", 0.25},
                                    {"place", "default_place_node_hard", 1.0}});
  };
  // With no "place" entry here, an empty record ends with three: footstep 0.5 and dug 1.0 from
  // this list, then default_place_node_hard at 1.0 from the general builder.
  t.node_sound_stone_defaults = material(
      api, {{"footstep", "default_hard_footstep", 0.5}, {"dug", "default_hard_footstep", 1.0}});
  // Names all three kinds the general builder knows, so the general builder shown above adds
  // nothing to it.
  t.node_sound_dirt_defaults = material(api, {{"footstep", "default_dirt_footstep", 1.0},
                                              {"dug", "default_dirt_footstep", 1.5},
                                              {"place", "default_place_node", 1.0}});
  t.node_sound_sand_defaults = material(api, {{"footstep", "default_sand_footstep", 0.12},
                                              {"dug", "default_sand_footstep", 0.24},
                                              {"place", "default_place_node", 1.0}});
  t.node_sound_gravel_defaults = material(api, {{"footstep", "default_gravel_footstep", 0.5},
                                                {"dug", "default_gravel_footstep", 1.0},
                                                {"place", "default_place_node", 1.0}});
  t.node_sound_wood_defaults = material(
      api, {{"footstep", "default_wood_footstep", 0.5}, {"dug", "default_wood_footstep", 1.0}});
  // "dig" has no general entry, so only a builder that lists it, or the caller, puts one in the
  // record.
  t.node_sound_leaves_defaults = material(api, {{"footstep", "default_grass_footstep", 0.35},
                                                {"dig", "default_dig_crumbly", 0.4},
                                                {"dug", "default_grass_footstep", 0.7},
                                                {"place", "default_place_node", 1.0}});
  t.node_sound_glass_defaults = material(
      api, {{"footstep", "default_glass_footstep", 0.5}, {"dug", "default_break_glass", 1.0}});
  t.node_sound_metal_defaults = material(api, {{"footstep", "default_metal_footstep", 0.5},
                                               {"dig", "default_dig_metal", 0.5},
                                               {"dug", "default_dug_metal", 0.5},
                                               {"place", "default_place_node_metal", 0.5}});
}

}  // namespace mods::default_
