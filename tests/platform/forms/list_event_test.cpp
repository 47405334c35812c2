/*
 * Decodes the event texts of lists and tables, and encodes them again.
 */
#include "platform/forms/list_event.hpp"

#include <gtest/gtest.h>

namespace kel::forms {
namespace {

TEST(ListEvent, Decoding) {
  struct Case {
    std::string text;
    bool table;
    std::string type;
    int row, column;
  };
  // A third part is valid only for a table: CHG:2:5 read as a textlist event gives INV. Each
  // malformed text gives INV with row and column 0, never a half-read row.
  const Case cases[] = {
      {"CHG:3", false, "CHG", 3, 0},  {"DCL:12", false, "DCL", 12, 0},
      {"CHG:2:5", true, "CHG", 2, 5}, {"CHG:2:5", false, "INV", 0, 0},
      {"CHG:", false, "INV", 0, 0},   {"XYZ:1", false, "INV", 0, 0},
      {"DCL:1x", false, "INV", 0, 0}, {"", true, "INV", 0, 0},
  };
  for (const auto& c : cases) {
    const ListEvent ev = c.table ? explode_table_event(c.text) : explode_textlist_event(c.text);
    EXPECT_EQ(ev.type, c.type) << c.text;
    EXPECT_EQ(ev.row, c.row) << c.text;
    EXPECT_EQ(ev.column, c.column) << c.text;
  }
  // The flag selects a double click, DCL, over a plain change, CHG.
  EXPECT_EQ(textlist_event(true, 4), "DCL:4");
  EXPECT_EQ(table_event(false, 2, 1), "CHG:2:1");
}

}  // namespace
}  // namespace kel::forms
