/*
 * Keeps one open form per player and works out which nodes that form gives access to. Opening a
 * form reads a node position from its name and inventory locations from its text, so opens_node
 * later compares stored positions without parsing again. Each opening takes a fresh serial, so a
 * caller can close exactly the form it saw even after another of the same name has replaced it.
 * The node-name and metadata helpers touch no session state.
 */
#include "platform/api/form_session.hpp"

#include <algorithm>
#include <charconv>

#include "platform/forms/escape.hpp"
#include "platform/forms/form.hpp"
#include "platform/world/node_meta.hpp"

namespace kel {

namespace {

// from_chars stops at the first character that does not fit, so the end check is what refuses
// "12a". A value outside int32_t comes back as an error.
std::optional<int32_t> whole(std::string_view text) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The nodes whose lists a form shows.
std::vector<NodePos> listed_nodes(std::string_view text, const std::optional<NodePos>& own) {
  std::vector<NodePos> out;
  const auto add = [&out](NodePos p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  const forms::Form form = forms::parse_form(text);
  for (const auto* list : form.all<forms::InventoryList>()) {
    if (const auto p = parse_nodemeta(list->location)) {
      add(*p);
    } else if (own && (list->location == "context" || list->location == "current_name")) {
      // Relative locations count only when the form itself belongs to a node; otherwise they are
      // skipped.
      add(*own);
    }
  }
  return out;
}

}  // namespace

bool OpenForm::opens_node(NodePos pos) const {
  return node == pos || std::find(node_lists.begin(), node_lists.end(), pos) != node_lists.end();
}

const OpenForm& FormSessions::open(const std::string& player, const std::string& formname,
                                   std::string_view text) {
  OpenForm form;
  form.name = formname;
  form.text = std::string(text);
  form.node = parse_nodemeta(formname);
  // Needs form.node set first, since "context" lists resolve to it.
  form.node_lists = listed_nodes(text, form.node);
  form.serial = next_serial_++;
  return open_[player] = std::move(form);
}

void FormSessions::close(const std::string& player, const std::string& formname) {
  const auto it = open_.find(player);
  if (it != open_.end() && (formname.empty() || it->second.name == formname)) open_.erase(it);
}

void FormSessions::close_serial(const std::string& player, uint64_t serial) {
  const auto it = open_.find(player);
  if (it != open_.end() && it->second.serial == serial) open_.erase(it);
}

const OpenForm* FormSessions::find(const std::string& player) const {
  const auto it = open_.find(player);
  return it == open_.end() ? nullptr : &it->second;
}

std::string nodemeta_name(NodePos pos) {
  return "nodemeta:" + std::to_string(pos.x) + "," + std::to_string(pos.y) + "," +
         std::to_string(pos.z);
}

std::optional<NodePos> parse_nodemeta(std::string_view text) {
  constexpr std::string_view prefix = "nodemeta:";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  text.remove_prefix(prefix.size());
  const size_t c1 = text.find(',');
  // A missing first comma carries npos over, so one test covers both. With "1,2,3,4" the last part
  // is "3,4", which whole() refuses.
  const size_t c2 = c1 == std::string_view::npos ? c1 : text.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  const auto x = whole(text.substr(0, c1));
  const auto y = whole(text.substr(c1 + 1, c2 - c1 - 1));
  const auto z = whole(text.substr(c2 + 1));
  if (!x || !y || !z) return std::nullopt;
  return NodePos{*x, *y, *z};
}

// Works in one pass and never rescans inserted values, so a "${" inside a stored field stays plain
// text. An unclosed "${" ends the loop and the rest is copied unchanged.
std::string substitute_meta_fields(std::string_view formspec, const NodeMetadata& meta) {
  std::string out;
  out.reserve(formspec.size());
  size_t i = 0;
  while (i < formspec.size()) {
    const size_t start = formspec.find("${", i);
    if (start == std::string_view::npos) break;
    const size_t end = formspec.find('}', start + 2);
    if (end == std::string_view::npos) break;
    out += formspec.substr(i, start - i);
    out += forms::escape(meta.get_string(std::string(formspec.substr(start + 2, end - start - 2))));
    i = end + 1;
  }
  out += formspec.substr(i);
  return out;
}

size_t submission_size(const std::string& formname, const FormFields& fields) {
  size_t total = formname.size();
  for (const auto& [k, v] : fields) total += k.size() + v.size();
  return total;
}

}  // namespace kel
