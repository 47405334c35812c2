/*
 * Fills one table from the topics' registration functions; a later topic's entry replaces an
 * earlier one of the same name.
 */
#include "platform/console/commands.hpp"

namespace kel::console {

void register_driver_commands(CommandTable& table) {
  register_session_commands(table);
  register_player_commands(table);
  register_world_commands(table);
  register_action_commands(table);
  register_map_commands(table);
  register_form_commands(table);
}

}  // namespace kel::console
