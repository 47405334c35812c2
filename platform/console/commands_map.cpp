// The driver's top-down view of the land around the current player.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace kel::console {

namespace {

constexpr int32_t kDefaultRadius = 16;
constexpr int32_t kMaxRadius = 64;
constexpr int32_t kLookUp = 32;    // the surface is looked for this far above the player
constexpr int32_t kLookDown = 48;  // and this far below

// What a column's top node shows as, by its groups; the first kind that fits.
struct Kind {
  char symbol;
  const char* label;
  const char* group;  // nullptr: anything
};
constexpr Kind kKinds[] = {
    {'~', "water", "water"},
    {'!', "lava", "lava"},
    {'T', "tree", "tree"},
    {'%', "leaves", "leaves"},
    {'*', "snow and ice", "slippery"},
    {':', "sand", "sand"},
    {'"', "grass", "spreading_dirt_type"},
    {'.', "dirt", "soil"},
    {',', "plants", "flora"},
    {',', "plants", "attached_node"},
    {'#', "stone", "stone"},
    {'#', "stone", "cracky"},
    {'?', "other", nullptr},
};
constexpr char kNothing = ' ';

const Kind& kind_of(const ItemDef* def) {
  for (const Kind& k : kKinds) {
    if (!k.group) return k;
    if (def && def->groups.count(k.group) && def->groups.at(k.group) != 0) return k;
  }
  return kKinds[std::size(kKinds) - 1];
}

void map_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  int32_t radius = kDefaultRadius;
  if (!w.empty()) {
    const auto r = parse_number(w[0]);
    if (!r || *r != std::floor(*r) || *r < 1 || *r > kMaxRadius)
      throw CommandError("RADIUS must be a whole number from 1 to " + std::to_string(kMaxRadius));
    radius = int32_t(*r);
  }
  const Player* player = s.api.get_player_by_name(s.current_player());
  if (!player) throw CommandError(s.current_player() + " is not connected");
  const NodePos c = round_pos(player->get_pos());
  const int32_t top = std::min(c.y + kLookUp, MAP_LIMIT),
                bottom = std::max(c.y - kLookDown, -MAP_LIMIT);
  // Brings in (generating where needed) what the view shows.
  s.api.map.emerge_area({c.x - radius, bottom, c.z - radius}, {c.x + radius, top, c.z + radius});

  std::map<char, std::set<std::string>> shown;  // the names behind each symbol
  std::vector<std::string> rows;
  for (int32_t z = c.z + radius; z >= c.z - radius; --z) {  // north (+z) up
    std::string row;
    for (int32_t x = c.x - radius; x <= c.x + radius; ++x) {
      if (x == c.x && z == c.z) {
        row += '@';
        continue;
      }
      char symbol = kNothing;
      for (int32_t y = top; y >= bottom; --y) {
        const MapNode n = s.api.map.get_raw({x, y, z});
        if (n.content == CONTENT_AIR || n.content == CONTENT_IGNORE) continue;
        const Kind& k = kind_of(s.api.items.node_def(n.content));
        symbol = k.symbol;
        shown[symbol].insert(s.api.items.content_name(n.content));
        break;
      }
      row += symbol;
    }
    rows.push_back(std::move(row));
  }
  s.out.result("map around " + pos_to_string(c) + ", radius " + std::to_string(radius) +
               ", north up:");
  for (const auto& r : rows) s.out.result("|" + r + "|");
  s.out.result("legend: @ " + s.current_player());
  for (const Kind& k : kKinds) {
    const auto it = shown.find(k.symbol);
    if (it == shown.end()) continue;  // also the second kind of a shared symbol
    s.out.result(std::string("  ") + k.symbol + " " + k.label + ": " +
                 join(std::vector<std::string>(it->second.begin(), it->second.end()), ", "));
    shown.erase(it);
  }
}

}  // namespace

void register_map_commands(CommandTable& table) {
  table.add({"map", "[RADIUS]",
             "show the land around the current player from above, north up (RADIUS 1 to 64)",
             map_cmd});
}

}  // namespace kel::console
