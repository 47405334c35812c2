// The engine's side of forms: the form each player has open, and detached inventories.
#include "platform/api/engine_api.hpp"

namespace kel {

// Records the form a connected player has open before sending it out, ignores names that are not
// connected, and creates and looks up detached inventories through one registry.
void EngineApi::show_formspec(const std::string& name, const std::string& formname,
                              std::string_view text) {
  if (!is_connected(name)) return;
  forms_.open(name, formname, text);
  out_->form(name, formname, text);
}

void EngineApi::close_formspec(const std::string& name, const std::string& formname) {
  forms_.close(name, formname);
}

Inventory& EngineApi::create_detached_inventory(const std::string& name,
                                                DetachedCallbacks callbacks,
                                                const std::string& player_name) {
  return detached_.create(name, std::move(callbacks), player_name, mods.current_origin(), &items)
      .inventory;
}

Inventory* EngineApi::get_detached_inventory(const std::string& name) {
  DetachedInventory* d = detached_.find(name);
  // An unknown name gives null, so callers must check; otherwise the pointer leads into the
  // registry's own entry, not to a copy.
  return d ? &d->inventory : nullptr;
}

}  // namespace kel
