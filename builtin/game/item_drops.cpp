// What a dug node drops: its drop field, with rarity draws and tool filters.
#include <variant>

#include "builtin/game/item_orientation.hpp"

namespace builtin::game {

namespace {

// Whether the entry counts for the tool: no tools list passes; otherwise the first text of it
// that qualifies decides, and an absent tool qualifies for none.
bool tools_pass(const kel::DropEntry& entry, const std::optional<std::string>& toolname) {
  if (!entry.tools) return true;
  if (!toolname) return false;
  for (const std::string& text : *entry.tools)
    if (drop_tool_qualifies(text, *toolname)) return true;
  return false;
}

}  // namespace

// Plain text search, never a pattern compiled from mod data: every character of the text
// stands for itself.
bool drop_tool_qualifies(const std::string& tools_text, const std::string& toolname) {
  if (!tools_text.empty() && tools_text[0] == '~')
    return toolname.find(std::string_view(tools_text).substr(1)) != std::string::npos;
  return tools_text == toolname;
}

std::vector<std::string> get_node_drops(kel::EngineApi& api, const std::string& nodename,
                                        const std::optional<std::string>& toolname) {
  const kel::ItemDef* def = api.items.get(nodename);
  if (!def || std::holds_alternative<std::monostate>(def->node.drop)) return {nodename};
  if (const auto* text = std::get_if<std::string>(&def->node.drop)) return {*text};
  const auto& table = std::get<kel::DropTable>(def->node.drop);
  std::vector<std::string> result;
  int chosen = 0;
  for (const kel::DropEntry& entry : table.items) {
    bool pass = true;
    // Drawn for every entry with a rarity, whether or not the tool qualifies, so the
    // sequence of draws does not depend on the tool.
    if (entry.rarity && *entry.rarity >= 1) pass = api.random.next_int(1, *entry.rarity) == 1;
    if (!tools_pass(entry, toolname) || !pass) continue;
    ++chosen;
    result.insert(result.end(), entry.items.begin(), entry.items.end());
    if (table.max_items && chosen == *table.max_items) break;
  }
  return result;
}

}  // namespace builtin::game
