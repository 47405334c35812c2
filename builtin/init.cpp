#include "builtin/init.hpp"

#include <clocale>

#include "builtin/game/init.hpp"
#include "builtin/mainmenu/entries.hpp"
#include "platform/core/text.hpp"

namespace builtin {

namespace {

void run_menu_entry(kel::EngineApi& api, const std::string& name) {
  const auto it = api.menu_entries.find(name);
  if (it == api.menu_entries.end())
    throw kel::ScriptError("No built-in main menu entry called " + kel::quote_q(name));
  // A copy: the entry may register further entries.
  const auto entry = it->second;
  entry(api);
}

// "main_menu_script" only chooses among the built-in entries: a setting never names code
// to run.
void start_main_menu(kel::EngineApi& api) {
  mainmenu::register_menu_entries(api);
  const auto script = api.settings.get("main_menu_script");
  if (script && !script->empty()) {
    run_menu_entry(api, *script);
  } else if (api.platform_name() == "Android") {
    run_menu_entry(api, "init");
  } else {
    run_menu_entry(api, "kel_init");
  }
}

}  // namespace

void init(kel::EngineApi& api) {
  // The debug line (EngineApi::debug) and the console print (EngineApi::print) are the
  // engine's. All code holds the one EngineApi, so the table needs no further names.
  if (!api.config().seed) api.random.seed(static_cast<uint64_t>(api.time_now()));
  // Numbers are written and read with a point, whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  // The common packages are the engine's; the key-value records (key_value_storage) are
  // plain functions, there in every start mode.

  const std::string& mode = api.start_mode();
  if (mode == "game") {
    game::init(api);
  } else if (mode == "mainmenu") {
    start_main_menu(api);
  } else if (mode == "async") {
    // The worker environment is the engine's: nothing to load.
  } else {
    throw kel::ScriptError(
        kel::format("Unrecognized builtin initialization type %s!", mode.c_str()));
  }
}

}  // namespace builtin
