// "give", "giveme", "spawnentity" and "pulverize".
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/chatcommands_parse.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

// Shared by "give" and "giveme"; cmd only labels the log line. The replies depend on whether giver
// and receiver are the same name.
CmdResult handle_give_command(kel::EngineApi& api, const std::string& cmd, const std::string& giver,
                              const std::string& receiver, const std::string& stackstring) {
  // Logged before anything is checked, so attempts that fail below leave a trace too. The item
  // text is escaped because it is still raw input at this point.
  api.log.action(giver + " invoked " + cmd + ", stackstring=\"" + kel::escape_control(stackstring) +
                 "\"");
  const kel::ItemStack stack = kel::ItemStack::parse(stackstring, &api.items);
  // An empty stack is sorted out before the registry test, so it gets its own message and is not
  // reported as unknown.
  if (stack.empty()) return CmdResult::failure("Cannot give an empty item");
  if (!stack.is_known(api.items)) return CmdResult::failure("Cannot give an unknown item");
  kel::Player* player = api.get_player_by_name(receiver);
  if (!player) return CmdResult::failure(receiver + " is not a known player");
  // What does not fit is not dropped: the command only fills the inventory.
  const kel::ItemStack leftover = player->inventory().add_item("main", stack);
  // Compares what was left over with what was offered. For a stack of 99 with room for 40, the
  // leftover is 59 and the text reads "partially added"; a leftover of 99 reads "could not be
  // added"; an empty one adds no words. The emptiness test goes first so that a complete fit is
  // never judged by its count.
  const char* partiality = leftover.empty()                ? ""
                           : leftover.count == stack.count ? "could not be "
                                                           : "partially ";
  const std::string item = kel::quote_q(stack.to_string());
  // The command succeeds even if nothing fitted; only the wording tells. The item shown is the
  // full requested stack, not the part that was added.
  if (giver == receiver) return CmdResult::success(item + " " + partiality + "added to inventory.");
  api.chat_send_player(receiver, item + " " + partiality + "added to inventory.");
  return CmdResult::success(item + " " + partiality + "added to " + receiver + "'s inventory.");
}

CmdResult spawnentity(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // The minimum turns a missing blank into the end of the text, so "mob" alone is a name with an
  // empty rest. "mob  1,2,3" gives "mob" and "1,2,3". A parameter that is empty or starts with a
  // blank gives 0 and is refused.
  const size_t name_end = std::min(param.find(' '), param.size());
  if (name_end == 0) return CmdResult::failure("EntityName required");
  const std::string entityname = param.substr(0, name_end);
  const std::string rest =
      param.substr(std::min(param.find_first_not_of(' ', name_end), param.size()));
  api.log.action(caller + " invokes /spawnentity, entityname=" + kel::quote_q(entityname));
  const kel::Player* player = api.get_player_by_name(caller);
  // The caller's player object is required even when coordinates are given, since the position
  // below starts from it.
  if (!player) {
    api.log.error("Unable to spawn entity, player is nil");
    return CmdResult::failure("Unable to spawn entity, player is nil");
  }
  kel::Vec3 p = player->get_pos();
  if (!rest.empty()) {
    const auto parsed = kel::parse_pos(rest);
    // A place beyond the map is no place for an entity.
    const auto inside = [](double v) { return std::abs(v) <= kel::MAP_LIMIT; };
    // parsed must be tested first, as the other tests read through it. The limit itself is allowed
    // on each axis, and a NaN coordinate is refused because its comparison is false.
    if (!parsed || !inside(parsed->x) || !inside(parsed->y) || !inside(parsed->z))
      return CmdResult::failure("Invalid parameters ('" + param + "')");
    p = *parsed;
  }
  // Applies to a given position as well as to the caller's own: "1,2,3" spawns at 1,3,3.
  p.y += 1;
  // A spawn can fail (an unknown name, an entity that removes itself): say so.
  if (!api.add_entity(p, entityname))
    return CmdResult::failure(kel::quote_q(entityname) + " could not be spawned.");
  return CmdResult::success(kel::quote_q(entityname) + " spawned.");
}

CmdResult pulverize(kel::EngineApi& api, const std::string& caller) {
  kel::Player* player = api.get_player_by_name(caller);
  if (!player) {
    api.log.error("Unable to pulverize, no player.");
    return CmdResult::failure("Unable to pulverize, no player.");
  }
  // Without this test an empty hand would be reported as a destroyed item.
  if (player->get_wielded_item().empty())
    return CmdResult::failure("Unable to pulverize, no item in hand.");
  // Overwriting the slot with an empty stack destroys everything in the hand, not a single item of
  // the stack.
  player->set_wielded_item(kel::ItemStack{});
  return CmdResult::success("An item was pulverized.");
}

}  // namespace

void register_item_commands(kel::EngineApi& api) {
  register_chatcommand(api, "give",
                       {.params = "<name> <ItemString>",
                        .description = "give item to player",
                        .privs = {"give"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          // Any number of blanks may stand between name and item, and the rest
                          // keeps its own blanks: "sam default:dirt 5" gives "sam" and
                          // "default:dirt 5". A leading blank or a missing item gives nothing.
                          const auto nr = name_blanks_rest(param);
                          if (!nr) return CmdResult::failure("Name and ItemString required");
                          return handle_give_command(api, "/give", caller, nr->name, nr->rest);
                        }});
  register_chatcommand(api, "giveme",
                       {.params = "<ItemString>",
                        .description = "give item to yourself",
                        .privs = {"give"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          if (param.empty()) return CmdResult::failure("ItemString required");
                          // Counted before the item is parsed, so requests that fail afterwards
                          // are included. Only an empty parameter is left out.
                          api.stats.add("giveme", caller);
                          return handle_give_command(api, "/giveme", caller, caller, param);
                        }});
  register_chatcommand(api, "spawnentity",
                       {.params = "<EntityName> [<X>,<Y>,<Z>]",
                        .description = "Spawn entity at given (or your) position",
                        .privs = {"give", "interact"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return spawnentity(api, caller, param);
                        }});
  register_chatcommand(api, "pulverize",
                       {.params = "",
                        .description = "Destroy item in hand",
                        .func = [&api](const std::string& caller, const std::string&) {
                          // Any parameter is ignored; only the caller's own hand is ever affected.
                          return pulverize(api, caller);
                        }});
}

}  // namespace builtin::game
