#pragma once
// The main menu's common functions: the world comparison and the alphabetical world order.
#include <vector>

#include "platform/menu/menu_host.hpp"

namespace kel::menu {

// The same world: the same name, game and folder.
bool compare_worlds(const WorldInfo& a, const WorldInfo& b);
// By name, ignoring the case of ASCII letters; equal names keep their order.
void sort_worlds_alphabetic(std::vector<WorldInfo>& worlds);

}  // namespace kel::menu
