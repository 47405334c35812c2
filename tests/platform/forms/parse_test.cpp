/*
 * Checks how form text becomes a list of typed elements. The parser keeps the order of the text,
 * so the tests pick an element by index and take its type with std::get, which throws on a
 * mismatch. Text that fits no known element is kept as Unknown instead of being dropped or raising
 * an error. Column definitions are the one state shown passing from one element to a later one.
 */
#include <gtest/gtest.h>

#include "platform/forms/form.hpp"

namespace kel::forms {
namespace {

TEST(FormParse, TypedElements) {
  // One element of each form is listed, and the indexes used below follow this order, so inserting
  // a line here shifts the ones after it.
  const Form f = parse_form(
      "size[12,5.5,true]"
      "label[0.5,1;Hello\\, world]"
      "button[1,2;3,0.8;play;Play]"
      "button_exit[1,3;3,0.8;quit;Quit]"
      "image_button[0,0;2,1;blank.png;maintab_1;;true;false]"
      "checkbox[1,4;cb_x;Creative Mode;true]"
      "field[te_name;Name;bob]"
      "field[1,1;3,1;te_seed;Seed;42]"
      "pwdfield[1,2;3,1;te_pwd;Password]"
      "textarea[1,3;5,2;;Info;some text]"
      "textlist[1,1;5,3;worlds;a,b\\,c,;2;true]"
      "dropdown[1,1;3;dd;v6,v7;2]"
      "tablecolumns[text,align=center,tooltip=Online;image,0=,1=flag.png]"
      "table[1,1;5,3;favourites;1,0,2,1;1]"
      "list[current_player;main;0,4;8,4;]");
  ASSERT_EQ(f.elements.size(), 15u);
  const auto& size = std::get<Size>(f.elements[0]);
  EXPECT_EQ(size.geom, (Geom{12, 5.5}));
  EXPECT_TRUE(size.fixed);
  EXPECT_EQ(std::get<Label>(f.elements[1]).text, "Hello, world");
  EXPECT_EQ(std::get<Button>(f.elements[2]).name, "play");
  EXPECT_TRUE(std::get<Button>(f.elements[3]).exit);
  const auto& ib = std::get<ImageButton>(f.elements[4]);
  EXPECT_EQ(ib.name, "maintab_1");
  EXPECT_EQ(ib.label, "");
  EXPECT_FALSE(ib.drawborder);
  EXPECT_TRUE(std::get<Checkbox>(f.elements[5]).selected);
  const auto& name = std::get<Field>(f.elements[6]);
  // The short form of field has no geometry, so its position stays empty; the next field has one.
  EXPECT_FALSE(name.pos);
  EXPECT_EQ(name.value, "bob");
  EXPECT_EQ(std::get<Field>(f.elements[7]).value, "42");
  // Password fields and text areas share the Field type and differ only in kind.
  EXPECT_EQ(std::get<Field>(f.elements[8]).kind, Field::Kind::password);
  EXPECT_EQ(std::get<Field>(f.elements[9]).kind, Field::Kind::area);
  const auto& list = std::get<TextList>(f.elements[10]);
  EXPECT_EQ(list.items,
            (std::vector<std::string>{"a", "b,c", ""}));  // a trailing comma: a last empty row
  EXPECT_EQ(list.selected, 2);
  EXPECT_TRUE(list.transparent);
  const auto& dd = std::get<Dropdown>(f.elements[11]);
  EXPECT_EQ(dd.items, (std::vector<std::string>{"v6", "v7"}));
  EXPECT_EQ(dd.selected, 2);
  // The index skips 12 because tablecolumns is an element of its own, though its columns are also
  // attached to the table.
  const auto& table = std::get<Table>(f.elements[13]);
  ASSERT_EQ(table.columns.size(), 2u);
  EXPECT_EQ(table.columns[0].options.at("tooltip"), "Online");
  EXPECT_EQ(table.columns[1].options.at("1"), "flag.png");
  EXPECT_EQ(table.row_count(), 2u);
  // Rows and columns count from 1. The cells 1,0,2,1 fill two columns row by row, so row 2, column
  // 1 holds the third cell.
  EXPECT_EQ(table.cell(2, 1), "2");
  EXPECT_EQ(table.selected, 1);
  const auto& inv = std::get<InventoryList>(f.elements[14]);
  EXPECT_EQ(inv.listname, "main");
  EXPECT_EQ(inv.geom, (Geom{8, 4}));
  // find returns a pointer into the form's own elements, so it must not outlive the form. It
  // matches type and name together: "play" exists, but as a Button.
  EXPECT_EQ(f.find<Field>("te_pwd"), &std::get<Field>(f.elements[8]));
  EXPECT_EQ(f.find<Field>("play"), nullptr);
}

TEST(FormParse, OnlyAnUnescapedBracketEndsAnElement) {
  // An opening bracket inside an argument does not nest, so the image modifier needs no escape and
  // the first bare closing bracket ends the element.
  const Form f = parse_form("image[0,0;1,1;a.png^[transformR90]label[0,0;x\\]y]");
  ASSERT_EQ(f.elements.size(), 2u);
  EXPECT_EQ(std::get<Image>(f.elements[0]).image, "a.png^[transformR90");
  EXPECT_EQ(std::get<Label>(f.elements[1]).text, "x]y");
}

TEST(FormParse, UnknownAndMisfitElementsAreKept) {
  struct Case {
    std::string text, name, raw;
  };
  // Each case fails differently: an unknown name, too few arguments, a position that is no number,
  // a missing closing bracket, and text with no bracket at all. The raw text stays as written.
  const Case cases[] = {
      {"hypertext[0,0;1,1;x;<b>]", "hypertext", "0,0;1,1;x;<b>"},
      {"label[only one]", "label", "only one"},
      {"button[a,b;1,1;n;l]", "button", "a,b;1,1;n;l"},
      {"label[0,0;never closed", "label", "0,0;never closed"},
      {"trailing words", "trailing words", ""},
  };
  for (const auto& c : cases) {
    const Form f = parse_form(c.text);
    ASSERT_EQ(f.elements.size(), 1u) << c.text;
    const auto* u = std::get_if<Unknown>(&f.elements[0]);
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->name, c.name);
    EXPECT_EQ(u->raw, c.raw);
  }
}

TEST(FormParse, ColumnsHoldForTheNextTableOnly) {
  const Form f =
      parse_form("tablecolumns[text;text]table[0,0;1,1;a;1,2,3,4;]table[0,0;1,1;b;1,2;]");
  // Four cells over two columns make 2 rows. The second table has no columns of its own, so its
  // two cells also make 2 rows; with the earlier columns still in force they would make 1.
  EXPECT_EQ(std::get<Table>(f.elements[1]).row_count(), 2u);
  EXPECT_EQ(std::get<Table>(f.elements[2]).row_count(), 2u);  // one text column
  EXPECT_TRUE(std::get<Table>(f.elements[2]).columns.empty());
}

}  // namespace
}  // namespace kel::forms
