#pragma once
// Registration of the driver commands, one function per topic; a new topic gets its own
// file with its function, declared here and called from register_driver_commands.
#include "platform/console/command_table.hpp"

namespace kel::console {

// .help, .quit, .setting, .step
void register_session_commands(CommandTable& table);
// .join, .leave, .as, .players
void register_player_commands(CommandTable& table);

// .place, .dig, .punch, .rightclick, .use, .drop, .wield, .look, .hp, .respawn
void register_action_commands(CommandTable& table);

// .node, .setnode, .meta, .objects, .give, .inv, .pos
void register_world_commands(CommandTable& table);

// .map
void register_map_commands(CommandTable& table);

// .submit, .form, .sneak, .move
void register_form_commands(CommandTable& table);

// Every topic above.
void register_driver_commands(CommandTable& table);

}  // namespace kel::console
