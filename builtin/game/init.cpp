#include "builtin/game/init.hpp"

#include "builtin/game/auth.hpp"
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/falling.hpp"
#include "builtin/game/item_entity.hpp"
#include "builtin/game/item_interactions.hpp"
#include "builtin/game/item_orientation.hpp"
#include "builtin/game/kel_auth.hpp"
#include "builtin/game/mod_debugging.hpp"
#include "builtin/game/privileges.hpp"
#include "builtin/game/stat.hpp"

namespace builtin::game {

namespace {

// Read once, at the start; a change takes effect at the next start.
struct LoadOptions {
  bool profiler;
  bool auth_kv;
  bool mod_debugging;
};

LoadOptions read_options(const kel::Settings& settings) {
  return {settings.get_bool_or("profiler.load", false), settings.get_bool_or("auth_kv", false),
          settings.get_bool_or("mod_debugging", false)};
}

}  // namespace

void init(kel::EngineApi& api) {
  const LoadOptions options = read_options(api.settings);

  // Vector operations, the engine's constants: the engine's own.
  // Item and node interaction defaults, before anything registers a definition.
  install_item_orientation_and_drops(api);
  load_item(api);
  // Registration layer: the engine's.
  if (options.profiler) {
    // No profiling package exists: nothing to load, and nothing to clear at the end.
  }
  load_item_entity(api);
  // Deprecated names, miscellaneous engine functions (the default protection query): the
  // engine's.
  load_privileges(api);
  if (options.auth_kv)
    load_kv_auth(api);
  else
    load_file_auth(api);
  load_stat(api);
  load_chatcommands(api);
  // Static spawn, detached inventories: the engine's.
  load_falling(api);
  // Feature flags, voxel areas, force-loading, status bars: the engine's.
  if (options.mod_debugging) load_mod_debugging(api);
}

}  // namespace builtin::game
