// "teleport", "set", "emergeblocks", "deleteblocks", "mods" and "clearobjects".
#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/chatcommands_parse.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;
using kel::Vec3;

// Stands in when "map_generation_limit" yields no number.
constexpr double kDefaultMapGenerationLimit = 31000;
// Seconds between two progress messages of "emergeblocks".
constexpr double kEmergeUpdateSeconds = 2;

// ---- teleport ----

// Beside the player (x + 1, x - 1, z + 1, z - 1) where a loaded, registered node does not
// block; else the player's own position.
Vec3 free_place_near(kel::EngineApi& api, const Vec3& p) {
  for (const Vec3 d : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
    // The offset keeps the fractions of the position, while the lookup uses the rounded cell: from
    // x = 10.4 the first candidate is x = 11.4, tested in cell 11.
    const Vec3 q = p + d;
    const auto node = api.map.get_node_or_nil(kel::round_pos(q));
    // A cell that is not loaded cannot be judged, so the next side is tried.
    if (!node) continue;
    const kel::ItemDef* def = api.items.get_node_def(node->name);
    if (def && !def->node.walkable) return q;
  }
  return p;
}

// Nobody is put beyond the map's edge, whatever a command allows.
void move_player(kel::Player& player, const Vec3& to) {
  const auto edge = [](double v) {
    return std::clamp(v, -double(kel::MAP_LIMIT), double(kel::MAP_LIMIT));
  };
  player.set_pos({edge(to.x), edge(to.y), edge(to.z)});
}

// Tries the forms in order: the caller to coordinates, the caller to a player, another player to
// coordinates, another player to a player. A form that does not fit or finds no player falls
// through to the next, and the last line answers for all of them.
CmdResult teleport(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  kel::Player* self = api.get_player_by_name(caller);
  if (const auto p = three_numbers(param)) {
    const double bound =
        api.settings.get_number("map_generation_limit").value_or(kDefaultMapGenerationLimit);
    // The largest coordinate by size decides, so one axis out of range is enough to refuse. A
    // value exactly on the bound is allowed.
    if (std::max({std::abs(p->x), std::abs(p->y), std::abs(p->z)}) > bound)
      return CmdResult::failure("Cannot teleport out of map bounds!");
    // A caller may have no player object; the coordinates then have nobody to move and the later
    // forms are tried.
    if (self) {
      move_player(*self, *p);
      return CmdResult::success("Teleporting to " + kel::pos_to_string(*p));
    }
  }
  const bool one_run = !param.empty() && param.find(' ') == std::string::npos;
  if (one_run && self) {
    if (kel::Player* target = api.get_player_by_name(param)) {
      const Vec3 to = free_place_near(api, target->get_pos());
      move_player(*self, to);
      return CmdResult::success("Teleporting to " + param + " at " + kel::pos_to_string(to));
    }
  }
  // Everything below moves a player given by name, which needs "bring" on top of the command's own
  // "teleport" privilege.
  if (!api.check_player_privs(caller, {"bring"}).ok)
    return CmdResult::failure(
        "You don't have permission to teleport other players (missing bring privilege)");
  if (const auto nr = name_blanks_rest(param)) {
    // Coordinates are tried before a player name, so a rest that reads as three numbers counts as
    // a position first.
    if (const auto p = three_numbers(nr->rest)) {
      if (kel::Player* who = api.get_player_by_name(nr->name)) {
        move_player(*who, *p);
        return CmdResult::success("Teleporting " + nr->name + " to " + kel::pos_to_string(*p));
      }
    }
    // A rest with a blank in it cannot be a single player name.
    if (nr->rest.find(' ') == std::string::npos) {
      kel::Player* who = api.get_player_by_name(nr->name);
      kel::Player* to_whom = api.get_player_by_name(nr->rest);
      // Both players must be found before anyone is moved.
      if (who && to_whom) {
        const Vec3 to = free_place_near(api, to_whom->get_pos());
        move_player(*who, to);
        return CmdResult::success("Teleporting " + nr->name + " to " + nr->rest + " at " +
                                  kel::pos_to_string(to));
      }
    }
  }
  return CmdResult::failure("Invalid parameters (\"" + param +
                            "\") or player not found (see /help teleport)");
}

// ---- set ----

// Keys and values the settings file could not hold are refused, and so is the one setting
// that chooses code to run at the next menu start.
bool writable(const std::string& name, const std::string& value) {
  return name != "main_menu_script" && kel::Settings::valid_key(name) &&
         kel::Settings::valid_value(value);
}

// The last step of both writing forms of "set". Callers run writable first, as this function does
// not check the key or value itself.
CmdResult write_setting(kel::EngineApi& api, const std::string& name, const std::string& value) {
  if (!api.settings.set(name, value))
    return CmdResult::failure("Failed to save the setting " + name + ".");
  return CmdResult::success(name + " = " + value);
}

// Three forms: "-n name value" may create a setting, "name value" changes one that exists, and a
// name alone reads it.
CmdResult set(kel::EngineApi& api, const std::string& param) {
  const CmdResult invalid = CmdResult::failure("Invalid parameters (see /help set).");
  // For "-n foo bar baz" the name is "foo" and the value "bar baz": all text after the first blank
  // belongs to the value, blanks included.
  for (size_t at = param.find("-n "); at != std::string::npos; at = param.find("-n ", at + 1)) {
    const size_t start = at + 3;
    const size_t end = std::min(param.find(' ', start), param.size());
    // An empty name or a missing value does not count as this form; the search goes on to the next
    // "-n " and, failing that, to the forms below.
    if (end == start || end + 1 >= param.size()) continue;
    const std::string name = param.substr(start, end - start), value = param.substr(end + 1);
    if (!writable(name, value)) return invalid;
    return write_setting(api, name, value);
  }
  if (const auto nr = first_name_rest(param)) {
    if (!writable(nr->name, nr->rest)) return invalid;
    // Only existing settings are changed without "-n", so a mistyped name does not create a new
    // one.
    if (!api.settings.get(nr->name))
      return CmdResult::failure("Failed. Use '/set -n <name> <value>' to create a new setting.");
    return write_setting(api, nr->name, nr->rest);
  }
  if (const auto name = first_run(param))
    return CmdResult::success(*name + " = " + api.settings.get(*name).value_or("<not set>"));
  return invalid;
}

// ---- areas ----

// A corner with its coordinates rounded to one decimal place.
std::string corner_text(const Vec3& p) {
  // Halves round upwards, also below zero: 0.25 becomes 0.3 and -0.25 becomes -0.2. This is for
  // the reply text; the area itself keeps its exact corners.
  const auto r = [](double v) { return std::floor(v * 10 + 0.5) / 10; };
  return kel::pos_to_string(Vec3{r(p.x), r(p.y), r(p.z)});
}

// Gives either the area or the error text for the caller; both users test for the text before they
// take the area.
std::variant<kel::NodeArea, std::string> parse_range_str(kel::EngineApi& api,
                                                         const std::string& caller,
                                                         const std::string& param) {
  std::vector<std::string> pieces;
  // Repeated blanks produce empty pieces; dropping them lets "here   10" parse like "here 10".
  for (auto& piece : kel::split(param, " "))
    if (!piece.empty()) pieces.push_back(std::move(piece));
  if (!pieces.empty() && pieces[0] == "here") {
    // A missing radius and one that is not a number both reach the engine as no value.
    const std::optional<double> radius =
        pieces.size() > 1 ? kel::parse_number(pieces[1]) : std::nullopt;
    if (const auto area = api.get_player_radius_area(caller, radius)) return *area;
    return "Unable to get player " + caller + " position";
  }
  // The corner form is parsed from the whole text, not from the pieces.
  if (const auto area = kel::EngineApi::string_to_area(param)) return *area;
  return std::string("Incorrect area format. Expected: (x1,y1,z1) (x2,y2,z2)");
}

// Progress shared by the emerge callback, which counts, and the timer, which reports. A total of 0
// means that no block has been reported yet. Both hold it through a shared_ptr, so it lives until
// the last of them lets go.
struct EmergeProgress {
  int64_t done = 0, total = 0;
  double start_ms = 0;
  std::string name;
};

void emerge_update(kel::EngineApi& api, const std::shared_ptr<EmergeProgress>& ctx) {
  // Equal counts end the chain of updates: the work is finished, or nothing has been reported and
  // both are 0. The second case also keeps the percentage below from dividing by zero.
  if (ctx->done == ctx->total) return;
  api.chat_send_player(
      ctx->name, kel::format("emergeblocks update: %lld/%lld blocks emerged (%.1f%%)",
                             static_cast<long long>(ctx->done), static_cast<long long>(ctx->total),
                             double(ctx->done) / double(ctx->total) * 100));
  // Each update schedules the next one, so returning early above is what stops the timer.
  api.after(kEmergeUpdateSeconds, [&api, ctx] { emerge_update(api, ctx); });
}

// Returns once the work is requested; progress and completion arrive later as chat messages to the
// caller.
CmdResult emergeblocks(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  const auto range = parse_range_str(api, caller, param);
  if (const auto* error = std::get_if<std::string>(&range)) return CmdResult::failure(*error);
  const auto area = std::get<kel::NodeArea>(range);
  // The clock is read before the request, so the reported duration includes the whole emerge.
  auto ctx =
      std::make_shared<EmergeProgress>(EmergeProgress{0, 0, api.processor_clock_ms(), caller});
  api.emerge_area(
      area.pos1, area.pos2, [&api, ctx](kel::NodePos, kel::EmergeAction, int64_t calls_remaining) {
        // The size of the job is learned from the first callback: 26 calls remaining after this
        // one make a total of 27.
        if (ctx->total == 0) {
          ctx->total = calls_remaining + 1;
          ctx->done = 0;
        }
        ++ctx->done;
        // The count reaches the total on the last callback, which sends the closing message.
        if (ctx->done == ctx->total)
          api.chat_send_player(ctx->name, kel::format("Finished emerging %lld blocks in %.2fms.",
                                                      static_cast<long long>(ctx->total),
                                                      api.processor_clock_ms() - ctx->start_ms));
      });
  api.after(kEmergeUpdateSeconds, [&api, ctx] { emerge_update(api, ctx); });
  return CmdResult::success("Started emerge of area ranging from " + corner_text(area.pos1) +
                            " to " + corner_text(area.pos2));
}

CmdResult deleteblocks(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  const auto range = parse_range_str(api, caller, param);
  if (const auto* error = std::get_if<std::string>(&range)) return CmdResult::failure(*error);
  const auto area = std::get<kel::NodeArea>(range);
  // A failure may concern just some of the blocks, so others in the area can already be gone.
  if (!api.delete_area(area.pos1, area.pos2))
    return CmdResult::failure("Failed to clear one or more blocks in area");
  return CmdResult::success("Successfully cleared area ranging from " + corner_text(area.pos1) +
                            " to " + corner_text(area.pos2));
}

// ---- clearobjects ----

CmdResult clearobjects(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // No argument means "full". Any other word than the two modes is refused before anything is
  // logged, announced or cleared.
  std::string mode;
  if (param.empty() || param == "full")
    mode = "full";
  else if (param == "quick")
    mode = "quick";
  else
    return CmdResult::failure("Invalid usage, see /help clearobjects.");
  api.log.action(caller + " clears all objects (" + mode + " mode).");
  // Announced before the clearing starts, so that players are warned of the wait in advance.
  api.chat_send_all(
      "Clearing all objects.  This may take long.  You may experience a timeout.  (by " + caller +
      ")");
  api.clear_objects(mode);
  api.log.action("Object clearing done.");
  api.chat_send_all("*** Cleared all objects.");
  // The caller has seen the broadcast, so no reply is added.
  return CmdResult::none();
}

}  // namespace

// Each handler holds api by reference, so it must outlive the commands. "mods" is registered
// without a privilege; the other four require one.
void register_world_commands(kel::EngineApi& api) {
  register_chatcommand(api, "teleport",
                       {.params = "<X>,<Y>,<Z> | <to_name> | <name> <X>,<Y>,<Z> | <name> <to_name>",
                        .description = "teleport to given position",
                        .privs = {"teleport"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return teleport(api, caller, param);
                        }});
  register_chatcommand(
      api, "set",
      {.params = "[-n] <name> <value> | <name>",
       .description = "set or read server configuration setting",
       .privs = {"server"},
       .func = [&api](const std::string&, const std::string& param) { return set(api, param); }});
  register_chatcommand(
      api, "emergeblocks",
      {.params = "(here [radius]) | (<pos1> <pos2>)",
       .description = std::string("starts loading (or generating, if inexistent) map blocks ") +
                      "contained in area pos1 to pos2",
       .privs = {"server"},
       .func = [&api](const std::string& caller, const std::string& param) {
         return emergeblocks(api, caller, param);
       }});
  register_chatcommand(api, "deleteblocks",
                       {.params = "(here [radius]) | (<pos1> <pos2>)",
                        .description = "delete map blocks contained in area pos1 to pos2",
                        .privs = {"server"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return deleteblocks(api, caller, param);
                        }});
  register_chatcommand(api, "mods",
                       {.params = "",
                        .description = "List mods installed on the server",
                        .func = [&api](const std::string&, const std::string&) {
                          return CmdResult::success(kel::join(api.mods.loaded(), ", "));
                        }});
}

// "clearobjects" has its own registration call; register_world_commands does not include it.
void register_clearobjects_command(kel::EngineApi& api) {
  register_chatcommand(api, "clearobjects",
                       {.params = "[full|quick]",
                        .description = "clear all objects in world",
                        .privs = {"server"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return clearobjects(api, caller, param);
                        }});
}

}  // namespace builtin::game
