// Driver commands for crafting: the current player crafts from their "craft" grid.
#include <charconv>

#include "platform/api/crafting.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"

namespace kel::console {

namespace {

// A grid cell holds at most a stack, so more crafts than a stack's maximum make nothing more.
constexpr uint32_t kMaxCrafts = 99;

bool same_kind(const ItemStack& a, const ItemStack& b) {
  return a.name == b.name && a.wear == b.wear && a.metadata == b.metadata;
}

void craft_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  uint32_t times = 1;
  if (!w.empty()) {
    const std::string& t = w[0];
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), times);
    if (ec != std::errc() || end != t.data() + t.size() || times < 1 || times > kMaxCrafts)
      throw CommandError("COUNT must be a whole number from 1 to " + std::to_string(kMaxCrafts));
  }
  const CraftActionResult r = client_craft(s.api, s.current_player(), times);
  if (!r.ok) throw CommandError(r.refusal);
  // One line for each run of equal stacks: "crafted default:wood 16" for two trees.
  std::vector<ItemStack> lines;
  for (const ItemStack& made : r.crafted) {
    if (!lines.empty() && same_kind(lines.back(), made) &&
        uint32_t(lines.back().count) + made.count <= 65535)
      lines.back().count = uint16_t(lines.back().count + made.count);
    else
      lines.push_back(made);
  }
  for (const ItemStack& made : lines)
    s.out.result("crafted " + (made.empty() ? std::string("nothing") : made.to_string()));
}

}  // namespace

void register_craft_commands(CommandTable& table) {
  table.add({"craft", "[COUNT]",
             "craft COUNT times (default 1) from the craft grid; the output goes to main",
             craft_cmd});
}

}  // namespace kel::console
