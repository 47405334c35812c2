/*
 * Compares worlds by all their fields and orders them for display. Sorting rearranges the caller's
 * vector, so its positions are then no longer raw indices for the host.
 */
#include "platform/menu/menu_common.hpp"

#include <algorithm>

#include "platform/core/text.hpp"

namespace kel::menu {

bool compare_worlds(const WorldInfo& a, const WorldInfo& b) { return a == b; }

void sort_worlds_alphabetic(std::vector<WorldInfo>& worlds) {
  std::stable_sort(worlds.begin(), worlds.end(), [](const WorldInfo& a, const WorldInfo& b) {
    return to_lower_ascii(a.name) < to_lower_ascii(b.name);
  });
}

}  // namespace kel::menu
