#pragma once
// The base world's furnace: "default:furnace" and, while something burns in it,
// "default:furnace_active".
//
// Its lists are "src" (1 slot: what cooks), "fuel" (1 slot) and "dst" (4 slots, 2 wide: what
// came out). A node timer of kTimerSeconds runs while there is something to do: it cooks the
// source by the cooking recipes (their cook time, else the craft registry's default) while
// fuel burns, lights the next fuel item (its burn time from the fuel entries) when the last
// one has burnt out and the source can cook, and stops cooking while the output does not
// fit into "dst". Only fuel goes into "fuel", nothing into "dst"; a furnace that holds
// anything cannot be dug, and a protected one refuses other players' puts and takes.
//
// Metadata: "fuel_time" and "fuel_totaltime" (seconds of the burning item), "src_time" (how
// long the source has cooked), "formspec" (the form, showing the fire and the progress) and
// "infotext".
#include <functional>
#include <map>
#include <string>

#include "platform/api/engine_api.hpp"

namespace kel::packages::furnace {

inline constexpr double kTimerSeconds = 1.0;

// What the furnace takes of the game that registers it.
struct Style {
  std::map<std::string, SimpleSound> sounds;
  // Placed directly after the form's size element (background and slot colours).
  std::string form_head;
  // The images behind the hotbar row of the player's "main" list at (x, y).
  std::function<std::string(double x, double y)> hotbar_bg;
};

void register_furnace(EngineApi& api, Style style);

// The form of a furnace: the fire burnt down to fuel_percent, the arrow filled to item_percent.
std::string furnace_form(const Style& style, int fuel_percent, int item_percent);

// One run of the furnace's timer with the seconds that passed; true keeps the timer going.
bool furnace_timer(EngineApi& api, const Style& style, NodePos pos, double elapsed);

}  // namespace kel::packages::furnace
