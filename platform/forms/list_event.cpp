/*
 * Writes the event texts of clicked lists and tables and takes them apart again. Both readers go
 * through explode, which differs between them only in how many numbers must follow the type.
 */
#include "platform/forms/list_event.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace kel::forms {

namespace {

std::optional<int> whole(std::string_view t) {
  int v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole part must be digits: "", "+3" and "3x" fail, and "-1" parses but is refused for its
  // sign. Zero passes.
  if (ec != std::errc() || p != t.data() + t.size() || v < 0) return std::nullopt;
  return v;
}

ListEvent explode(std::string_view text, size_t numbers) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  ListEvent ev{"INV"};
  // The count is checked before parts are indexed. "CHG:3:2" has three parts, so it fits a table
  // (numbers 2) and is "INV" for a text list.
  if (parts.size() != numbers + 1 || (parts[0] != "CHG" && parts[0] != "DCL")) return ev;
  const auto row = whole(parts[1]);
  const auto column = numbers > 1 ? whole(parts[2]) : std::optional<int>(0);
  if (!row || !column) return ev;
  return {std::string(parts[0]), *row, *column};
}

}  // namespace

ListEvent explode_textlist_event(std::string_view text) { return explode(text, 1); }
ListEvent explode_table_event(std::string_view text) { return explode(text, 2); }

std::string textlist_event(bool double_click, int row) {
  return std::string(double_click ? "DCL:" : "CHG:") + std::to_string(row);
}

std::string table_event(bool double_click, int row, int column) {
  return textlist_event(double_click, row) + ":" + std::to_string(column);
}

}  // namespace kel::forms
