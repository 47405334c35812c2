#include "builtin/game/init.hpp"

#include "builtin/game/auth.hpp"
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/privileges.hpp"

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
  // Item and node interaction defaults: not built yet.
  // Registration layer: the engine's.
  if (options.profiler) {
    // No profiling package exists: nothing to load, and nothing to clear at the end.
  }
  // Dropped-item entity: not built yet.
  // Deprecated names, miscellaneous engine functions (the default protection query): the
  // engine's.
  load_privileges(api);
  if (options.auth_kv)
    // Refused rather than quietly using the account file, so nobody gets the wrong store.
    throw kel::ScriptError("The key-value authentication back end is not available");
  load_file_auth(api);
  // Player statistics: not built yet.
  load_chatcommands(api);
  // Static spawn, detached inventories: the engine's.
  // Falling nodes and the neighbour update walk: not built yet.
  // Feature flags, voxel areas, force-loading, status bars: the engine's.
  if (options.mod_debugging) {
    // The recipe checker: not built yet.
  }
}

}  // namespace builtin::game
