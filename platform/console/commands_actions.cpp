// Driver commands for what a client does with the world: placing, digging, punching,
// right-clicking, using and dropping with the wielded item, the hotbar, the look direction,
// hit points and respawning. The current player acts; the engine's refusals are errors.
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/api/client_actions.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace kel::console {

namespace {

// The player is looked up by name on each call, since the session's current player may have
// disconnected in the meantime. The refusal then reaches the user as an ordinary command error.
Player& current(Session& s) {
  Player* p = s.api.get_player_by_name(s.current_player());
  if (!p) throw CommandError(s.current_player() + " is not connected");
  return *p;
}

// "x,y,z" or "(x,y,z)" of whole numbers inside the map.
NodePos node_pos(const std::string& text) {
  const auto v = parse_pos(text);
  // The limit is tested before the casts to int32_t below, because converting a double that does
  // not fit is undefined. NaN fails the first comparison and infinity the second, so neither gets
  // through.
  const auto whole = [](double c) { return std::floor(c) == c && std::abs(c) <= MAP_LIMIT; };
  if (!v || !whole(v->x) || !whole(v->y) || !whole(v->z))
    throw CommandError("bad position " + text + ": x,y,z are whole numbers from -" +
                       std::to_string(MAP_LIMIT) + " to " + std::to_string(MAP_LIMIT));
  return {int32_t(v->x), int32_t(v->y), int32_t(v->z)};
}

// A whole number from lo to hi, digits only.
std::optional<uint64_t> whole_number(const std::string& text, uint64_t lo, uint64_t hi) {
  uint64_t v = 0;
  // For an unsigned type from_chars takes no sign and no leading blank, and reports overflow
  // through ec. Comparing end with the end of the text refuses trailing characters, so "12x" gives
  // no number.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// Tells the two argument forms of .punch and .rightclick apart: "12" is an object ID, while
// "1,2,3" has commas and is read as a position.
bool is_object_id(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The upper bound makes the cast to uint32_t lossless. An ID of 0, one too large and one that no
// object has all end in the same refusal.
Object& object_arg(Session& s, const std::string& text) {
  const auto id = whole_number(text, 1, std::numeric_limits<uint32_t>::max());
  Object* o = id ? s.api.objects.get(uint32_t(*id)) : nullptr;
  if (!o) throw CommandError("no object " + text);
  return *o;
}

// Turns an engine refusal into the exception by which a handler reports failure, so the code after
// a check runs only for an accepted action.
void check(const ActionResult& r) {
  if (!r.ok) throw CommandError(r.refusal);
}

// An action the engine took but that changed nothing: the engine's own account of why (its
// latest log line, otherwise shown only at --log-level info) becomes the error.
void refuse_unchanged(Session& s, const std::string& what) {
  const auto why = s.out.take_latest_log();
  throw CommandError(what + (why ? ": " + *why : std::string()));
}

// What a place or a dig could change: the wielded stack and the nodes at two positions.
struct Footprint {
  // Taken before and after an action and compared as a whole: a difference in the stack or in
  // either node counts as an effect. A position with no node to report stays empty and equals
  // another empty one.
  ItemStack wielded;
  std::optional<Node> a, b;
  bool operator==(const Footprint&) const = default;
};

// Looks the player up directly instead of through current, because the second footprint is taken
// after the action, when a callback may have removed the player. An empty stack then stands in and
// no error is thrown.
Footprint footprint(Session& s, NodePos a, NodePos b) {
  const Player* p = s.api.get_player_by_name(s.current_player());
  return {p ? p->get_wielded_item() : ItemStack{}, s.api.map.get_node_or_nil(a),
          s.api.map.get_node_or_nil(b)};
}

void require_wielded(Session& s, const char* what, const char* instead) {
  if (current(s).get_wielded_item().empty())
    throw CommandError(s.current_player() + " wields nothing to " + what + " (" + instead + ")");
}

// The node's face comes from the player's position unless ABOVE is given, which must then touch
// UNDER by a face. All arguments and the wielded item are checked before the engine is asked to
// act.
void place_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 2);
  const NodePos under = node_pos(w[0]);
  PointedThing pt = pointed_node_from(current(s), under);
  if (w.size() == 2) {
    pt.above = node_pos(w[1]);
    if (!is_face_neighbour(under, pt.above))
      throw CommandError("ABOVE must be a face neighbour of UNDER");
  }
  require_wielded(s, "place", ".rightclick right-clicks with the hand");
  const Footprint before = footprint(s, pt.under, pt.above);
  // The result is dropped on purpose: a line logged before this action must not be quoted by
  // refuse_unchanged as the reason for its outcome.
  s.out.take_latest_log();
  check(client_place(s.api, s.current_player(), pt));
  if (footprint(s, pt.under, pt.above) == before) refuse_unchanged(s, "nothing placed");
}

void dig_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  const NodePos pos = node_pos(w[0]);
  // The name is read before the dig, since afterwards the position may hold another node.
  const std::string name = s.api.map.get_node(pos).name;
  // A dig concerns one node, so the same position fills both places of the footprint.
  const Footprint before = footprint(s, pos, pos);
  s.out.take_latest_log();
  const ActionResult r = client_dig(s.api, s.current_player(), pos);
  check(r);
  if (footprint(s, pos, pos) == before) refuse_unchanged(s, "nothing dug at " + pos_to_string(pos));
  // The time is shown as 0 when the engine gives none.
  s.out.result("dug " + name + " in " + fmt_num(r.dig_time.value_or(0)) + " s");
}

void punch_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  if (is_object_id(w[0])) {
    const Object& target = object_arg(s, w[0]);
    check(client_punch_object(s.api, s.current_player(), target.id()));
    return;
  }
  const NodePos pos = node_pos(w[0]);
  const auto node = s.api.map.get_node_or_nil(pos);
  // def stays null when there is no node or no definition for it; the punch then goes on to the
  // engine, which decides. Only a known node that cannot be pointed at is refused here.
  const ItemDef* def = node ? s.api.items.get_node_def(node->name) : nullptr;
  if (def && !def->node.pointable)
    throw CommandError("nothing to punch at " + pos_to_string(pos) + " (" + node->name + ")");
  check(client_punch_node(s.api, s.current_player(), pointed_node_from(current(s), pos)));
}

void rightclick_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  // The object is looked up before the engine call, so a wrong ID is reported as "no object" and
  // no click is sent.
  if (is_object_id(w[0])) {
    check(client_rightclick(s.api, s.current_player(), PointedThing::object(&object_arg(s, w[0]))));
    return;
  }
  const NodePos pos = node_pos(w[0]);
  check(client_rightclick(s.api, s.current_player(), pointed_node_from(current(s), pos)));
}

void use_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  require_wielded(s, "use", ".punch punches with the hand");
  // Left as constructed when no position is given, which is the case of pointing at nothing.
  PointedThing pt;
  if (!w.empty()) pt = pointed_node_from(current(s), node_pos(w[0]));
  check(client_use(s.api, s.current_player(), pt));
}

void drop_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  // An absent count is passed on as such and means the whole stack; 0 is refused, not taken as
  // "all".
  std::optional<uint32_t> count;
  if (!w.empty()) {
    const auto n = whole_number(w[0], 1, 65535);
    if (!n) throw CommandError("COUNT must be a whole number from 1 to 65535");
    count = uint32_t(*n);
  }
  check(client_drop(s.api, s.current_player(), count));
}

void wield_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  Player& p = current(s);
  // The upper bound is this player's own hotbar size, so the player must be looked up before the
  // number is checked.
  const auto slot = whole_number(w[0], 1, uint64_t(p.hotbar_size()));
  if (!slot)
    throw CommandError("SLOT must be a hotbar slot from 1 to " + std::to_string(p.hotbar_size()));
  // Slots are counted from 1 for the user and from 0 in the engine: "3" selects index 2.
  p.set_wield_index(int(*slot) - 1);
  const ItemStack stack = p.get_wielded_item();
  s.out.result("wielded: " + (stack.empty() ? std::string("<empty>") : stack.to_string()));
}

void look_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 2, 2);
  const auto yaw = parse_number(w[0]);
  const auto pitch = parse_number(w[1]);
  // Only the pitch has a range; any yaw is taken. Both are checked before the player is turned.
  if (!yaw || !pitch || *pitch < -90 || *pitch > 90)
    throw CommandError("YAW must be a number and PITCH a number from -90 to 90 (degrees)");
  Player& p = current(s);
  // The player takes radians: 90 degrees becomes pi / 2, about 1.571.
  p.set_look_horizontal(*yaw * std::numbers::pi / 180);
  p.set_look_vertical(*pitch * std::numbers::pi / 180);
}

// Reads the hit points back after setting them, so the line shows what the player really has,
// which need not be N. The reference p is not used after set_hp, because the player may no longer
// exist.
void hp_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  Player& p = current(s);
  if (!w.empty()) {
    const auto hp = whole_number(w[0], 0, 65535);
    if (!hp) throw CommandError("N must be a whole number from 0 to 65535");
    p.set_hp(int(*hp));
  }
  // The player may be gone when a death callback disconnected them.
  if (const Player* after = s.api.get_player_by_name(s.current_player()))
    s.out.result("hp: " + std::to_string(after->get_hp()));
}

void respawn_cmd(Session& s, std::string_view args) {
  // Called only for its exception when arguments are given; the empty word list is not needed.
  expect_words(args, 0, 0);
  check(client_respawn(s.api, s.current_player()));
}

}  // namespace

// Each entry gives the name, arguments, summary and handler in the order of DriverCommand's
// members.
void register_action_commands(CommandTable& table) {
  table.add({"place", "x,y,z [x,y,z]",
             "place against UNDER, on its face ABOVE (default: the player's side)", place_cmd});
  table.add({"dig", "x,y,z", "dig a node with the wielded tool or the hand (shows the dig time)",
             dig_cmd});
  table.add({"punch", "x,y,z|ID", "punch a node, or the object ID", punch_cmd});
  table.add({"rightclick", "x,y,z|ID", "right-click a node, or the object ID", rightclick_cmd});
  table.add({"use", "[x,y,z]", "use the wielded item, pointing at a node or at nothing", use_cmd});
  table.add({"drop", "[COUNT]", "drop COUNT of the wielded stack (default: all)", drop_cmd});
  table.add({"wield", "SLOT", "select hotbar slot SLOT (1 to 8) and show its item", wield_cmd});
  table.add(
      {"look", "YAW PITCH", "turn, in degrees (yaw 0 faces +z, 90 -x; pitch > 0 down)", look_cmd});
  table.add({"hp", "[N]", "show the hit points, or set them to N (0 kills)", hp_cmd});
  table.add({"respawn", "", "bring the dead current player back", respawn_cmd});
}

}  // namespace kel::console
