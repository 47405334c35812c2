// Driver commands that look at and change the world directly: nodes, metadata, objects, the
// current player's inventory and position.
#include <cmath>

#include "builtin/game/item_entity.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace kel::console {

namespace {

constexpr double kMaxRadius = 1000;  // .objects RADIUS

// Looks the current player up afresh at each call and throws when there is none by that name, so
// callers can use the reference without a null check; run_command prints the message.
Player& current(Session& s) {
  Player* p = s.api.get_player_by_name(s.current_player());
  if (!p) throw CommandError(s.current_player() + " is not connected");
  return *p;
}

// Both limits belong to the map; NaN and the infinities do not pass.
bool inside_map(double c) { return std::isfinite(c) && std::abs(c) <= MAP_LIMIT; }

// "x,y,z" or "(x,y,z)" of whole numbers inside the map.
NodePos node_pos(const std::string& text) {
  const auto v = parse_pos(text);
  // A fraction is refused rather than rounded: for 1.5 the floor is 1, which differs. What passes
  // is whole and within the map, so the casts to int32_t below change nothing.
  const auto whole = [](double c) { return inside_map(c) && std::floor(c) == c; };
  if (!v || !whole(v->x) || !whole(v->y) || !whole(v->z))
    throw CommandError("bad position " + text + ": x,y,z are whole numbers from -" +
                       std::to_string(MAP_LIMIT) + " to " + std::to_string(MAP_LIMIT));
  return {int32_t(v->x), int32_t(v->y), int32_t(v->z)};
}

// "x,y,z" or "(x,y,z)" of numbers inside the map.
Vec3 world_pos(const std::string& text) {
  const auto v = parse_pos(text);
  if (!v || !inside_map(v->x) || !inside_map(v->y) || !inside_map(v->z))
    throw CommandError("bad position " + text + ": x,y,z are numbers from -" +
                       std::to_string(MAP_LIMIT) + " to " + std::to_string(MAP_LIMIT));
  return *v;
}

// A position as the console shows it: to a millionth of a node, so the last bits of the
// physics' arithmetic do not show.
std::string pos_text(const Vec3& p) {
  // Rounds 1.23456789 to 1.234568. A tiny negative value such as -0.0000001 rounds to negative
  // zero, which compares equal to 0 and is replaced by plain 0.0, so no "-0" is shown.
  const auto r = [](double v) {
    const double rounded = std::round(v * 1e6) / 1e6;
    return rounded == 0 ? 0.0 : rounded;
  };
  return pos_to_string(Vec3{r(p.x), r(p.y), r(p.z)});
}

std::string slot_text(const std::string& list, size_t index, const ItemStack& stack) {
  // Slots count from 1, as .wield counts them.
  return list + " " + std::to_string(index + 1) + ": " + stack.to_string();
}

// The non-empty slots of the lists, one line each.
std::vector<std::string> slot_lines(const std::map<std::string, std::vector<ItemStack>>& lists) {
  // Lists come out in name order, since the map is sorted. Skipped empty slots still count: with
  // only the first and third slots filled, the lines are numbered 1 and 3.
  std::vector<std::string> out;
  for (const auto& [list, stacks] : lists)
    for (size_t i = 0; i < stacks.size(); ++i)
      if (!stacks[i].empty()) out.push_back(slot_text(list, i, stacks[i]));
  return out;
}

void node_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  const NodePos p = node_pos(w[0]);
  const auto n = s.api.map.get_node_or_nil(p);
  // A position without a node to show is a normal answer here, not an error.
  if (!n) {
    s.out.result("node " + pos_to_string(p) + ": ignore");
    return;
  }
  s.out.result("node " + pos_to_string(p) + ": " + n->name +
               " param1=" + std::to_string(n->param1) + " param2=" + std::to_string(n->param2));
}

void light_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 2);
  const NodePos p = node_pos(w[0]);
  // Stays empty when no TIMEOFDAY is given, which asks for the light as it is now.
  std::optional<double> time_of_day;
  if (w.size() == 2) {
    time_of_day = parse_number(w[1]);
    if (!time_of_day || *time_of_day < 0 || *time_of_day > 1)
      throw CommandError("TIMEOFDAY must be a number from 0 to 1 (0.5 is noon)");
  }
  const auto light = s.api.map.get_node_light(p, time_of_day);
  s.out.result("light " + pos_to_string(p) + ": " +
               (light ? std::to_string(*light) : std::string("ignore")));
}

void setnode_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 2, 3);
  const NodePos p = node_pos(w[0]);
  const std::string& name = w[1];
  // A name without a definition is written as an unknown node, as a stored world can hold.
  const ItemDef* def = s.api.items.get(name);
  // Only a registered item that is not a node is refused by its definition; an unregistered name
  // has a null def and passes. "ignore" is refused whether or not it has a definition.
  if (name == "ignore" || (def && !def->is_node())) throw CommandError(name + " is not a node");
  uint8_t param2 = 0;
  if (w.size() == 3) {
    const auto v = parse_number(w[2]);
    // The range is checked before the cast, as a double outside 0 to 255 has no defined value as a
    // uint8_t.
    if (!v || *v < 0 || *v > 255 || std::floor(*v) != *v)
      throw CommandError("PARAM2 must be a whole number from 0 to 255");
    param2 = uint8_t(*v);
  }
  if (!s.api.map.set_node(p, Node{name, 0, param2}))
    throw CommandError("cannot write a node at " + pos_to_string(p));
  // Comes after the write, so the warning appears only when the node was really written.
  if (!def) s.out.result("warning: " + name + " is not registered: written as an unknown node");
}

void meta_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  const NodePos p = node_pos(w[0]);
  const MetaTable t = s.api.map.meta(p).to_table();
  std::vector<std::string> lines;
  for (const auto& [key, value] : t.fields) lines.push_back(key + " = " + quote_q(value));
  for (const auto& line : slot_lines(t.inventory)) lines.push_back(line);
  if (lines.empty()) {
    s.out.result("meta " + pos_to_string(p) + ": <none>");
    return;
  }
  s.out.result("meta " + pos_to_string(p) + ":\n" + join(lines, "\n"));
}

void objects_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  std::vector<Object*> found;
  // Without RADIUS no current player is needed; with it, current() supplies the centre and throws
  // when that player is not connected.
  if (w.empty()) {
    found = s.api.objects.all();
  } else {
    const auto r = parse_number(w[0]);
    if (!r || *r < 0 || *r > kMaxRadius)
      throw CommandError("RADIUS must be a number from 0 to 1000");
    found = s.api.objects.get_objects_inside_radius(current(s).get_pos(), *r);
  }
  if (found.empty()) {
    s.out.result("objects: <none>");
    return;
  }
  // Both lists come in ascending id order.
  for (const Object* o : found) {
    std::string line = std::to_string(o->id()) + " ";
    if (const Player* p = o->as_player()) {
      line += "player " + p->name() + " " + pos_text(o->get_pos());
    } else {
      line += o->entity_name() + " " + pos_text(o->get_pos());
      // A dropped item also shows what it holds, as its entity name alone would not tell one item
      // from another.
      if (const auto* item = o->entity_as<builtin::game::ItemEntity>())
        line += " " + (item->itemstring.empty() ? std::string("<empty>") : item->itemstring);
    }
    s.out.result(line);
  }
}

void give_cmd(Session& s, std::string_view args) {
  // The whole rest of the line is the item string, so it may contain blanks. It is parsed before
  // the player is looked up, so a bad item string is reported first.
  const std::string text = trim(args);
  if (text.empty()) throw UsageError();
  const ItemStack stack = ItemStack::parse(text, &s.api.items);
  if (stack.empty()) throw CommandError("bad item string: " + text);
  Player& p = current(s);
  if (!p.inventory().has_list("main")) throw CommandError(p.name() + " has no list main");
  // add_item hands back what did not fit. That part is only reported, while whatever did fit stays
  // in the list.
  const ItemStack left = p.inventory().add_item("main", stack);
  if (!left.empty()) s.out.result("leftover: " + left.to_string());
}

void inv_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  const Inventory& inv = current(s).inventory();
  // Both branches fill the same kind of map, so slot_lines serves one list as well as all of them.
  std::map<std::string, std::vector<ItemStack>> lists;
  if (w.empty()) {
    lists = inv.to_lists();
  } else {
    // Tells a list that does not exist, which is an error, from one that has no filled slots,
    // which is answered with <empty> below.
    if (!inv.has_list(w[0])) throw CommandError("no list " + w[0]);
    lists[w[0]] = inv.get_list(w[0]);
  }
  const auto lines = slot_lines(lists);
  if (lines.empty()) {
    s.out.result((w.empty() ? std::string("inventory") : w[0]) + ": <empty>");
    return;
  }
  for (const auto& line : lines) s.out.result(line);
}

void pos_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  Player& p = current(s);
  // world_pos throws on a bad position before set_pos is called, so the player is then not moved.
  // The answer reads the position back from the player instead of repeating the argument.
  if (!w.empty()) p.set_pos(world_pos(w[0]));
  s.out.result("pos: " + pos_text(p.get_pos()));
}

}  // namespace

// The argument text of each entry is what .help prints, so it has to agree with the word counts
// the handler passes to expect_words: setnode, for example, takes 2 to 3 words, the third being
// optional.
void register_world_commands(CommandTable& table) {
  table.add({"node", "x,y,z", "show the node at a position (ignore: not loaded)", node_cmd});
  table.add({"setnode", "x,y,z NAME [PARAM2]", "write a node (its hooks run)", setnode_cmd});
  table.add({"light", "x,y,z [TIMEOFDAY]",
             "show the light at a position, now or at a time of day (0.5 noon)", light_cmd});
  table.add({"meta", "x,y,z", "show the metadata of a node: fields and inventory", meta_cmd});
  table.add({"objects", "[RADIUS]", "list the objects (within RADIUS of the current player), by id",
             objects_cmd});
  table.add({"give", "ITEMSTRING", "add items to the current player's list main", give_cmd});
  table.add({"inv", "[LIST]", "show the current player's non-empty inventory slots", inv_cmd});
  table.add({"pos", "[x,y,z]", "show the current player's position, or move the player", pos_cmd});
}

}  // namespace kel::console
