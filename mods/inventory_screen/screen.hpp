#pragma once
// The inventory screen's own pieces, shared by its files. Its operations live in the
// toolkit's table `inventory_screen` (platform/packages/inventory_toolkit), where other mods
// reach them.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/engine_api.hpp"
#include "platform/packages/inventory_toolkit/toolkit.hpp"

namespace mods::inventory_screen {

using kel::packages::inventory_toolkit::InventoryScreen;
using kel::packages::inventory_toolkit::Layout;
using kel::packages::inventory_toolkit::PageResult;
using Fields = std::map<std::string, std::string>;

inline InventoryScreen& screen(kel::EngineApi& api) { return api.table<InventoryScreen>(); }

// ---- the form builder, the filter and sorting (formspec.cpp) ----
std::string mangle_for_formspec(std::string_view text);
// Nothing when a "_<digits>_" group names a code above 255.
std::optional<std::string> demangle_for_formspec(std::string_view text);
// Puts the form builder, the filter and the helpers into the table.
void load_formspec(kel::EngineApi& api);
// Whether the filter would ever list the item (registered, with a description, not kept out
// of the creative inventory).
bool admitted_item(const kel::EngineApi& api, const std::string& name);
// "%s" and "%d" replaced in order by the values (never read as a printf format).
std::string fill(std::string_view text, std::initializer_list<std::string> values);

// ---- per-player state and the form handler (screen.cpp) ----
void load_screen(kel::EngineApi& api);
// The handling of a submission of the player's inventory form (the empty form name).
void handle_inventory_fields(kel::EngineApi& api, kel::Player& player, const std::string& formname,
                             const Fields& fields);
// The default refill: a full stack, mechanical wear repaired.
kel::ItemStack default_refill(const kel::EngineApi& api, kel::ItemStack stack);
// The refill slot's put notice: the slot then holds what the handler gave.
kel::ItemStack refill_put(kel::EngineApi& api, kel::ItemStack stack);

// ---- privileges, trash, page buttons, craft page (craft_page.cpp) ----
void load_craft_page(kel::EngineApi& api);

// ---- the craft guide (craftguide.cpp) ----
void load_craftguide(kel::EngineApi& api);
// The second form callback: the fill and give-me rows of the guide.
void handle_craftguide_fields(kel::EngineApi& api, kel::Player& player, const Fields& fields);

}  // namespace mods::inventory_screen
