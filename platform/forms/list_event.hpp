#pragma once
// The event texts a clicked text list or table sends: "CHG:ROW" for a changed selection,
// "DCL:ROW" for a double click; a table adds the column ("CHG:ROW:COLUMN"). Rows and
// columns count from 1.
#include <string>
#include <string_view>

namespace kel::forms {

struct ListEvent {
  std::string type;  // "CHG", "DCL", or "INV" for a text that is no event
  int row = 0;
  int column = 0;  // tables only
};

ListEvent explode_textlist_event(std::string_view text);
ListEvent explode_table_event(std::string_view text);

std::string textlist_event(bool double_click, int row);
std::string table_event(bool double_click, int row, int column);

}  // namespace kel::forms
