// Driver commands for forms and inventories as a client sends them: answering a form,
// showing the open form, holding sneak, and moving items between lists. They go through the
// engine's checks and hooks like a client's actions.
#include <charconv>
#include <cmath>

#include "platform/api/form_actions.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/render.hpp"

namespace kel::console {

namespace {

// Throws instead of returning null, so handlers can use the result directly. The lookup is
// repeated for each command because the player may have left since the last one.
Player& current(Session& s) {
  Player* p = s.api.get_player_by_name(s.current_player());
  if (!p) throw CommandError(s.current_player() + " is not connected");
  return *p;
}

// The whole text must be digits: from_chars takes no sign for an unsigned type, reports overflow
// through ec, and leaves end short of the text's end at the first other character.
std::optional<uint64_t> whole_number(std::string_view text, uint64_t lo, uint64_t hi) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A double-quoted value from text[i] (the opening quote); i ends after the closing quote.
std::string quoted_value(std::string_view text, size_t& i) {
  std::string out;
  // The first ++i steps over the opening quote. After an escape, i stands on the escaped
  // character, and the loop's own ++i moves past it.
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      // Without this check a"b" style leftovers would be read as the next field: in x="a"b the b
      // is refused here.
      if (i < text.size() && !blank(text[i]))
        throw CommandError("a blank must follow the closing quote of a value");
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end has nothing to escape; leaving the loop reports it as a missing
    // closing quote.
    if (++i == text.size()) break;
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      default:
        throw CommandError(std::string("unknown escape \\") + text[i] +
                           " in a value (\\n \\t \\r \\\\ \\\" are known)");
    }
  }
  throw CommandError("a quoted value lacks its closing quote");
}

// `FORMNAME [FIELD=VALUE ...]`: the form name ("" for the empty one) and the fields.
std::pair<std::string, FormFields> submission_args(std::string_view text) {
  // The one read position, shared by the two lambdas and quoted_value, each of which moves it
  // forward past what it has read.
  size_t i = 0;
  const auto skip = [&] {
    while (i < text.size() && blank(text[i])) ++i;
  };
  const auto word = [&] {
    const size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  skip();
  // An empty line shows the command's usage, while the later errors name the exact piece that is
  // wrong.
  if (i == text.size()) throw UsageError();
  std::string formname = word();
  // Words are split at blanks, so an empty name cannot be typed as such; two quote characters
  // stand for it.
  if (formname == "\"\"") formname.clear();
  FormFields fields;
  // Blanks are skipped before the first field and again after each one, so trailing blanks end the
  // loop and do not start an empty field.
  for (skip(); i < text.size(); skip()) {
    const size_t start = i;
    while (i < text.size() && !blank(text[i]) && text[i] != '=') ++i;
    const std::string field(text.substr(start, i - start));
    if (i == text.size() || text[i] != '=' || field.empty()) {
      // Goes back to the start of the piece so that word() can quote all of it in the message,
      // such as "quit" without a value or "=x" without a name.
      i = start;
      throw CommandError("fields are written FIELD=VALUE, not " + word());
    }
    ++i;
    // Only a quote directly after the "=" starts a quoted value. Otherwise the value runs to the
    // next blank and may contain "=" or be empty: a=b=c gives the field a the value "b=c", and a=
    // gives it "".
    std::string value = i < text.size() && text[i] == '"' ? quoted_value(text, i) : word();
    // emplace does not overwrite, so its false result reveals a repeated field.
    if (!fields.emplace(field, std::move(value)).second)
      throw CommandError("the field " + field + " is given twice");
  }
  return {formname, fields};
}

// Parsing is finished before the engine is called, so a mistake in a late field sends none of the
// earlier ones.
void submit_cmd(Session& s, std::string_view args) {
  auto [formname, fields] = submission_args(args);
  const ActionResult r = client_receive_fields(s.api, s.current_player(), formname, fields);
  if (!r.ok) throw CommandError(r.refusal);
}

// The item strings of a list a form shows, as the current player may see them.
std::vector<std::string> list_items(Session& s, const std::string& location,
                                    const std::string& list) {
  Player& p = current(s);
  const auto loc = InventoryLocation::parse(location);
  // Stays null for a location that cannot be parsed, does not exist or is not this player's to
  // see; the form is then drawn with an empty list and no error.
  const Inventory* inv = nullptr;
  if (loc) {
    switch (loc->kind) {
      case InventoryLocation::Kind::current_player:
        inv = &p.inventory();
        break;
      case InventoryLocation::Kind::player:
        // Another player's inventory is not shown, even when the form names it.
        if (loc->name == p.name()) inv = &p.inventory();
        break;
      case InventoryLocation::Kind::context:
      case InventoryLocation::Kind::node: {
        const OpenForm* open = s.api.open_form(p.name());
        // A node location carries its own position, while a context location means the node whose
        // form is open. With no open form, or one that belongs to no node, there is no position
        // and so no inventory.
        const std::optional<NodePos> pos = loc->kind == InventoryLocation::Kind::node
                                               ? std::optional(loc->pos)
                                               : (open ? open->node : std::nullopt);
        if (const NodeMetadata* meta = pos ? s.api.map.get_meta(*pos) : nullptr)
          inv = &meta->inventory();
        break;
      }
      case InventoryLocation::Kind::detached:
        if (const DetachedInventory* d = s.api.find_detached_inventory(loc->name);
            d && (d->player_name.empty() || d->player_name == p.name()))
          inv = &d->inventory;
        break;
    }
  }
  std::vector<std::string> out;
  if (inv)
    for (const ItemStack& stack : inv->get_list(list)) out.push_back(stack.to_string());
  return out;
}

// Picks the text in order of preference: the node's current form, the text the form was opened
// with, then the inventory form when nothing is open. The text is parsed and rendered, with
// list_items supplying the contents of its lists.
void form_cmd(Session& s, std::string_view args) {
  expect_words(args, 0, 0);
  const Player& p = current(s);
  std::string formname, text;
  if (const OpenForm* open = s.api.open_form(p.name())) {
    formname = open->name;
    text = open->text;
    // A node form shows what the node holds now (a furnace changes its form as it burns).
    const NodeMetadata* meta = open->node ? s.api.map.get_meta(*open->node) : nullptr;
    // Fields are substituted anew from the same metadata. Without metadata or a form in it, the
    // text from the opening is kept.
    if (meta && !meta->get_string("formspec").empty())
      text = substitute_meta_fields(meta->get_string("formspec"), *meta);
  } else {
    text = p.get_inventory_formspec();
    if (text.empty()) throw CommandError(p.name() + " has no form open and no inventory form");
  }
  forms::RenderOptions options;
  // The callback holds the session by reference, so the options must not be kept beyond this call.
  options.inventory = [&s](const std::string& location, const std::string& list) {
    return list_items(s, location, list);
  };
  // The empty name is printed as two quotes, the same spelling that .submit accepts.
  const std::string shown = formname.empty() ? std::string("\"\"") : formname;
  s.out.result("open form(" + p.name() + ", " + shown + "):\n" +
               forms::render_text(forms::parse_form(text), options));
}

void sneak_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  if (w[0] != "on" && w[0] != "off") throw UsageError();
  Player& p = current(s);
  // The controls are read, changed and written back whole, so the other keys keep their state.
  PlayerControls controls = p.get_player_control();
  controls.sneak = w[0] == "on";
  p.set_player_control(controls);
  s.out.result("sneak: " + w[0]);
}

// `[INVENTORY/]LIST:SLOT`, INVENTORY being player, player:NAME, node:x,y,z or detached:NAME.
InventorySlot slot_arg(const std::string& text) {
  // The first slash ends the inventory part and the last colon starts the slot, so a list name may
  // itself contain colons. For example, "node:1,2,3/main:5" gives the inventory "node:1,2,3", the
  // list "main" and index 4.
  const size_t slash = text.find('/');
  const std::string inv = slash == std::string::npos ? "player" : text.substr(0, slash);
  const std::string rest = slash == std::string::npos ? text : text.substr(slash + 1);
  const size_t colon = rest.rfind(':');
  const auto slot =
      colon == std::string::npos ? std::nullopt : whole_number(rest.substr(colon + 1), 1, 65535);
  // A colon at position 0 means the list name is empty, which is refused like a missing slot
  // number.
  if (colon == std::string::npos || colon == 0 || !slot)
    throw CommandError("bad slot " + text + ": [INVENTORY/]LIST:SLOT, slots from 1");
  InventorySlot out;
  out.list = rest.substr(0, colon);
  out.index = int(*slot) - 1;
  // A plain "player", also assumed when there is no slash, leaves the location at its default.
  if (inv == "player") return out;
  const size_t sep = inv.find(':');
  const std::string kind = inv.substr(0, sep);
  const std::string what = sep == std::string::npos ? std::string() : inv.substr(sep + 1);
  // "player:" with no name after it matches no branch and ends in the refusal at the bottom, as
  // "detached:" does.
  if (kind == "player" && !what.empty()) {
    out.location.kind = InventoryLocation::Kind::player;
    out.location.name = what;
  } else if (kind == "detached" && !what.empty()) {
    out.location.kind = InventoryLocation::Kind::detached;
    out.location.name = what;
  } else if (kind == "node") {
    const auto v = parse_pos(what);
    // Whole numbers within the map limit are required before the casts, which would be undefined
    // for a double outside int32_t.
    const auto ok = [](double c) { return std::floor(c) == c && std::abs(c) <= MAP_LIMIT; };
    if (!v || !ok(v->x) || !ok(v->y) || !ok(v->z))
      throw CommandError("bad position in " + text + ": node:x,y,z of whole numbers");
    out.location.kind = InventoryLocation::Kind::node;
    out.location.pos = {int32_t(v->x), int32_t(v->y), int32_t(v->z)};
  } else {
    throw CommandError("bad inventory " + inv +
                       ": player, player:NAME, node:x,y,z or detached:NAME");
  }
  return out;
}

// Both slots and the count are parsed before the engine is asked, so a bad argument moves nothing.
// An absent count stays empty and is passed on, meaning the whole stack.
void move_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 2, 3);
  const InventorySlot from = slot_arg(w[0]);
  const InventorySlot to = slot_arg(w[1]);
  std::optional<uint32_t> count;
  if (w.size() == 3) {
    const auto n = whole_number(w[2], 1, 65535);
    if (!n) throw CommandError("COUNT must be a whole number from 1 to 65535");
    count = uint32_t(*n);
  }
  const InventoryActionResult r = client_inventory_move(s.api, s.current_player(), from, to, count);
  if (!r.ok) throw CommandError(r.refusal);
  // The engine may exchange the two stacks instead of moving one. The message then names only the
  // slots; otherwise it shows the stack that the engine reports as moved, which need not match the
  // count asked for.
  s.out.result(r.swapped ? "swapped " + w[0] + " and " + w[1]
                         : "moved " + r.moved.to_string() + " from " + w[0] + " to " + w[1]);
}

}  // namespace

// The argument texts here are also what a UsageError shows, so they must follow what
// submission_args and slot_arg accept.
void register_form_commands(CommandTable& table) {
  table.add({"submit", "FORMNAME [FIELD=VALUE ...]",
             "send fields for a form (\"\" the inventory form, nodemeta:x,y,z a node's; "
             "VALUE may be \"quoted\" with \\n escapes; quit=true closes it)",
             submit_cmd});
  table.add(
      {"form", "", "show the current player's open form (else the inventory form)", form_cmd});
  table.add(
      {"sneak", "on|off", "hold or release sneak for the current player's actions", sneak_cmd});
  table.add({"move", "SRC DST [COUNT]",
             "move items: [INVENTORY/]LIST:SLOT, INVENTORY player (default), player:NAME, "
             "node:x,y,z or detached:NAME; slots from 1; COUNT default all",
             move_cmd});
}

}  // namespace kel::console
