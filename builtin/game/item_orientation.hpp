#pragma once
// The orientation conversions between directions and the param2 encodings of nodes (facedir,
// wallmounted), the inventory-cube texture text, the position of a pointed thing and the drops
// of a dug node. They are installed into the engine API's slots, and callers go through the
// slots, so a replacement reaches everyone.
#include <optional>
#include <string>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

// 0 to 3 (horizontal); with is6d also 4, 6, 8, 10, 13, 15, 17 or 19 for mainly vertical
// directions.
int dir_to_facedir(kel::Vec3 dir, bool is6d = false);
// The axis direction of a facedir value; nothing outside 0 to 23.
std::optional<kel::Vec3> facedir_to_dir(int facedir);
int dir_to_wallmounted(kel::Vec3 dir);
// Nothing outside 0 to 5.
std::optional<kel::Vec3> wallmounted_to_dir(int wallmounted);
// "[inventorycube{a{b{c", each image with "^" turned into "&"; b and c default to a.
std::string inventorycube(const std::string& img1, std::optional<std::string> img2 = {},
                          std::optional<std::string> img3 = {});
// Node: above (with the flag) or under; object: its position; otherwise nothing.
std::optional<kel::Vec3> get_pointed_thing_position(const kel::PointedThing& pt,
                                                    bool above = false);

// Whether a "tools" text of a drop entry qualifies the tool: "~" followed by a text that occurs
// anywhere in the tool name (every character stands for itself), or the exact tool name.
bool drop_tool_qualifies(const std::string& tools_text, const std::string& toolname);
// What the node drops when dug with the tool (nothing: no tool); rarity draws come from the
// engine's random numbers.
std::vector<std::string> get_node_drops(kel::EngineApi& api, const std::string& nodename,
                                        const std::optional<std::string>& toolname);

// Installs the seven functions into their slots (part of step 3 of the server load order).
void install_item_orientation_and_drops(kel::EngineApi& api);

}  // namespace builtin::game
