/*
 * Builds the form in which a protector's members are listed, added and removed, and carries out
 * what players submit in it. The form text comes from the protector's metadata; each remove button
 * carries its member's name, encoded, in the button's own field name. On submission the handler
 * takes the position from the form name, checks the node and the player's rights, decodes the
 * fields and changes the list. It then shows the form again, built from the changed metadata,
 * unless the player closed it.
 */
#include <cmath>

#include "mods/default/table.hpp"
#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace mods::protector {

namespace {

// Three rows of four, at heights 3 to 5, which end above the close button at 6.2.
constexpr size_t kShownMembers = 12;
constexpr const char* kDelPrefix = "protector_del_member_";

// The percent sign is not among these, so del_field encodes it as well and the decoding stays
// unambiguous.
bool plain_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A member's remove button: player names stand as they are; any other byte is written as
// "%XX", so no stored name can break the form or name another member.
std::string del_field(const std::string& member) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = kDelPrefix;
  for (const char c : member) {
    if (plain_name_char(c)) {
      out += c;
    } else {
      // Without the cast a byte above 127 could be negative and index outside the digits. A space,
      // 0x20, becomes "%20".
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Reverses del_field on the part after the prefix. A cut-off group such as "%4" at the end, or one
// with other digits than 0-9 and A-F, rejects the whole field.
std::optional<std::string> member_of_del_field(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(field[i + 1]), lo = hex(field[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop itself steps over the percent sign.
    i += 2;
  }
  return out;
}

std::string n(double v) { return kel::fmt_num(v); }

}  // namespace

namespace {

std::string build_member_form(kel::EngineApi& api, kel::MetaRef meta) {
  const Table& t = table(api);
  const default_::Table& d = default_::table(api);
  const auto esc = [](const std::string& s) { return kel::forms::escape(s); };
  std::string f = "size[8,7]" + d.gui_bg + d.gui_bg_img + d.gui_slots;
  f += "label[2.5,0;" + esc(t.S("-- Protector interface --")) + "]";
  f += "label[0,1;" + esc(t.S("PUNCH node to show protected area or USE for area check")) + "]";
  f += "label[0,2;" + esc(t.S("Members:")) + "]";
  f += "button_exit[2.5,6.2;3,0.5;close_me;" + esc(t.S("Close")) + "]";
  const std::vector<std::string> members = t.get_member_list(meta);
  size_t i = 0;
  for (; i < members.size() && i < kShownMembers; ++i) {
    // Column and row of the cell: member 5, counted from 0, has column 1 and row 1, so its button
    // stands at 2,4 and its X at 3.25,4.
    const double c = double(i % 4), k = double(i / 4);
    f += "button[" + n(2 * c) + "," + n(k + 3) + ";1.5,0.5;protector_member;" + esc(members[i]) +
         "]";
    f += "button[" + n(2 * c + 1.25) + "," + n(k + 3) + ";0.75,0.5;" + esc(del_field(members[i])) +
         ";X]";
  }
  // The counter now points to the first free cell, where the entry field goes. With 12 or more
  // members there is none, and the form offers no way to add.
  if (i < kShownMembers) {
    const double c = double(i % 4), k = double(i / 4);
    f += "field[" + n(2 * c + 1.0 / 3) + "," + n(k + 3 + 1.0 / 3) +
         ";1.433,0.5;protector_add_member;;]";
    f += "button[" + n(2 * c + 1.25) + "," + n(k + 3) + ";0.75,0.5;protector_submit;+]";
  }
  return f;
}

}  // namespace

void load_form(kel::EngineApi& api, Table& t) {
  // Kept in the table because on_member_form also builds the form through this function.
  t.generate_formspec = [&api](kel::MetaRef meta) { return build_member_form(api, meta); };
}

namespace {

// Registered where the engine routes form submissions to callbacks (it hands over only
// those of the form the player has open).
template <class Api>
void register_member_form_callback(Api& api) {
  using Callback = std::function<bool(const std::string&, const std::string&,
                                      const std::map<std::string, std::string>&)>;
  // The test depends on the template parameter, so an engine type without this call makes the
  // function empty instead of failing to compile.
  if constexpr (requires { api.register_on_player_receive_fields(Callback{}); }) {
    api.register_on_player_receive_fields(
        [&api](const std::string& player, const std::string& formname, const auto& fields) {
          return on_member_form(api, player, formname, fields);
        });
  }
}

}  // namespace

void load_form_callback(kel::EngineApi& api) { register_member_form_callback(api); }

bool on_member_form(kel::EngineApi& api, const std::string& player, const std::string& formname,
                    const std::map<std::string, std::string>& fields) {
  const std::string_view prefix = kFormPrefix;
  if (!std::string_view(formname).starts_with(prefix)) return false;
  // The rest of the form name is the protector's position; if it does not parse, the submission is
  // ignored.
  const auto at = kel::parse_pos(std::string_view(formname).substr(prefix.size()));
  if (!at) return false;
  const kel::NodePos pos = kel::round_pos(*at);
  // Only a protector standing in a loaded block has a member list to change.
  const auto node = api.map.get_node_or_nil(pos);
  if (!node || !api.map.protectors().find(pos)) return false;
  const Table& t = table(api);
  // Asked at every submission, because the player's rights may have changed while the form was
  // open.
  if (!t.can_dig(1, pos.to_vec(), player, true, kRefusal)) return false;

  const kel::MetaRef meta = api.map.meta(pos);
  if (const auto add = fields.find("protector_add_member"); add != fields.end())
    for (const std::string& name : split_names(add->second)) t.add_member(meta, name);
  for (const auto& [field, value] : fields) {
    if (!field.starts_with(kDelPrefix)) continue;
    if (const auto member = member_of_del_field(
            std::string_view(field).substr(std::string_view(kDelPrefix).size())))
      t.del_member(meta, *member);
  }
  // Shown under the same form name, so the next submission carries the position again.
  if (!fields.count("close_me")) api.show_formspec(player, formname, t.generate_formspec(meta));
  return false;
}

}  // namespace mods::protector
