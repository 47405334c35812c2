// The engine API's map generation: the world's generator parameters (world.mt), chunks made
// when a block is first needed, the chunk-generated callbacks, and the spawn on the ground.
#include <chrono>
#include <cmath>
#include <random>

#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"
#include "platform/world/world_meta.hpp"

namespace kel {

namespace {

// Settles the world's generator parameters once, then fills the map on demand. Enabling generation
// opens the generator and hooks the map's missing-block callback, so a lookup that misses a block
// makes its whole chunk. The spawn search relies on that hook: it asks the generator for ground
// heights, then loads real nodes to check them. Its result is cached until generation is enabled
// again.
constexpr Vec3 kSpawnWithoutGenerator{0, 0.5, 0};
constexpr int32_t kNearSpawnRadius = 64;   // columns searched one by one around the origin
constexpr int32_t kFarSpawnRadius = 4000;  // then every kFarSpawnStep-th column up to here
constexpr int32_t kFarSpawnStep = 16;
constexpr int kMaxSpawnProbes = 64;  // columns whose nodes are looked at

uint64_t random_seed() {
  std::random_device rd;
  const uint64_t t = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  return (uint64_t(rd()) << 32 ^ rd()) ^ t;
}

}  // namespace

// Values in world.mt win over settings and the command line; whatever is absent is chosen here and
// written back, so later starts generate the same terrain even if the settings change. Bad values
// throw before the generator is opened.
void EngineApi::enable_map_generation() {
  const auto file = config_.world / WorldMeta::file_name;
  std::error_code exists_error;
  const bool present = std::filesystem::exists(file, exists_error);
  std::optional<WorldMeta> read = read_world_meta(config_.world);
  // A missing file means a new world, but one that exists and cannot be read must stop here, or
  // fresh defaults would overwrite its seed.
  if (present && !read) throw std::runtime_error("cannot read " + file.string());
  WorldMeta meta = read.value_or(WorldMeta{});
  mapgen::WorldParams params;
  bool changed = false;

  if (const auto name = meta.get("mg_name")) {
    params.mg_name = *name;
    if (!mapgen::is_generator_name(params.mg_name))
      throw std::runtime_error("world.mt names an unknown map generator \"" + params.mg_name +
                               "\" (known: " + join(mapgen::generator_names(), ", ") + ")");
  } else {
    params.mg_name = settings.get("mg_name").value_or(mapgen::kDefaultGenerator);
    if (!mapgen::is_generator_name(params.mg_name))
      throw std::runtime_error("the setting mg_name names an unknown map generator \"" +
                               params.mg_name +
                               "\" (known: " + join(mapgen::generator_names(), ", ") + ")");
    meta.set("mg_name", params.mg_name);
    changed = true;
  }

  if (const auto text = meta.get("seed")) {
    const auto seed = meta.seed();
    if (!seed)
      throw std::runtime_error("world.mt: the seed \"" + *text + "\" is not a whole number");
    params.seed = *seed;
    if (config_.seed && *config_.seed != *seed)
      log.warning("The world keeps its map seed " + *text + "; --seed applies to new worlds");
  } else {
    params.seed = config_.seed.value_or(random_seed());
    meta.set("seed", std::to_string(params.seed));
    changed = true;
  }

  if (params.mg_name == "flat") {
    if (const auto text = meta.get("mg_flat_height")) {
      const auto h = parse_number(*text);
      // Checked before the cast to int32_t: "12.5" fails the floor test and "30001" the range,
      // while "-30000" passes.
      if (!h || *h != std::floor(*h) || std::abs(*h) > 30000)
        throw std::runtime_error("world.mt: mg_flat_height \"" + *text +
                                 "\" is not a height from -30000 to 30000");
      params.flat_height = int32_t(*h);
    } else {
      if (const auto setting = settings.get("mg_flat_height")) {
        const auto h = parse_number(*setting);
        if (!h || *h != std::floor(*h) || std::abs(*h) > 30000)
          throw std::runtime_error("the setting mg_flat_height \"" + *setting +
                                   "\" is not a height from -30000 to 30000");
        params.flat_height = int32_t(*h);
      }
      meta.set("mg_flat_height", std::to_string(params.flat_height));
      changed = true;
    }
  }

  // Saved before the generator opens, so no chunk is made from parameters that failed to reach
  // disk.
  if (changed) {
    if (const auto err = write_world_meta(config_.world, meta))
      throw std::runtime_error("cannot write " + file.string() + ": " + err.message());
  }
  mapgen.open(params);
  spawn_.reset();
  map.on_block_missing = [this](NodePos bp) { generate_chunk_of(bp); };
}

void EngineApi::generate_chunk_of(NodePos bp) {
  const NodePos cp = mapgen::chunk_of_block(bp);
  mapgen::GeneratedChunk chunk;
  try {
    chunk = mapgen.generate(cp);
  } catch (const std::exception& e) {
    log.error("Could not generate the chunk at " + pos_to_string(mapgen::chunk_minp(cp)) + ": " +
              escape_control(e.what()));
    return;
  }
  for (auto& block : chunk.blocks) {
    const NodePos p = block->pos();
    // Blocks already there (stored, or changed before) are kept as they are.
    if (map.is_block_loaded(p)) continue;
    // The requested block bp is exempt from the store check, since the map has just reported it
    // missing; its neighbours in the chunk must not replace stored versions.
    if (p != bp && map.store() && map.store()->has_block(p)) continue;
    if (map.add_block(std::move(block))) generated_blocks_.push_back(p);
  }
  // Runs after the blocks are in the map, so callbacks can work on the new terrain; a failed
  // generation returns earlier and never gets here.
  for (const auto& cb : mapgen.on_generated.snapshot())
    run_callback(cb.mod, [&] { cb.fn(chunk.minp, chunk.maxp, chunk.blockseed); });
}

Vec3 EngineApi::spawn_pos() {
  // An operator's fixed spawn point wins over the one found on the ground.
  if (const auto fixed = settings.get_pos("static_spawnpoint")) return *fixed;
  if (!mapgen.is_open()) return kSpawnWithoutGenerator;
  // The fallback is cached too, so a failed search is not repeated on each call.
  if (!spawn_) spawn_ = find_spawn_pos().value_or(kSpawnWithoutGenerator);
  return *spawn_;
}

std::optional<Vec3> EngineApi::find_spawn_pos() {
  if (!mapgen.ground_height(0, 0)) return std::nullopt;  // an empty world
  const std::optional<int32_t> water = mapgen.water_level();
  int probes = 0;
  const auto walkable = [this](NodePos p) {
    map.emerge_block(block_of(p));
    const MapNode n = map.get_raw(p);
    // Ignored content counts as walkable, so a column with unloaded nodes above its ground is
    // rejected.
    return n.content == CONTENT_IGNORE || items.features(n.content).walkable;
  };
  // A dry column whose ground holds the player with two free nodes above.
  const auto try_column = [&](int32_t x, int32_t z) -> std::optional<Vec3> {
    const auto h = mapgen.ground_height(x, z);
    if (!h || (water && *h < *water)) return std::nullopt;
    // Only dry columns count as probes, because the node checks below may generate chunks while a
    // height lookup does not load blocks.
    ++probes;
    if (!walkable({x, *h, z}) || walkable({x, *h + 1, z}) || walkable({x, *h + 2, z}))
      return std::nullopt;
    // Nodes are centred on whole coordinates, so ground at height 8 puts the feet on its top face
    // at 8.5, with nodes 9 and 10 free.
    return Vec3{double(x), *h + 0.5, double(z)};
  };
  // Rings around the origin, each in a fixed order, until a column holds or the probes run out.
  for (const auto& [max_radius, step] :
       {std::pair{kNearSpawnRadius, 1}, std::pair{kFarSpawnRadius, kFarSpawnStep}}) {
    for (int32_t r = 0; r <= max_radius; r += step) {
      std::vector<std::pair<int32_t, int32_t>> ring;
      if (r == 0) ring.push_back({0, 0});
      for (int32_t x = -r; r > 0 && x <= r; x += step) {
        ring.push_back({x, -r});
        ring.push_back({x, r});
      }
      // Starts and ends one step in, as the x loop already added the corners: radius 1 gives six
      // columns there and two here.
      for (int32_t z = -r + step; r > 0 && z <= r - step; z += step) {
        ring.push_back({-r, z});
        ring.push_back({r, z});
      }
      for (const auto& [x, z] : ring) {
        if (probes >= kMaxSpawnProbes) return std::nullopt;
        if (auto p = try_column(x, z)) return p;
      }
    }
  }
  return std::nullopt;
}

}  // namespace kel
