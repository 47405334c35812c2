/*
 * Checks how a parsed form is drawn as lines of plain text. render gives lines with spans that
 * lead from a stretch of text back to its element and row, and render_text gives the text alone.
 * Inventory contents come from a callback in the options, since the form holds only the list's
 * name and place.
 */
#include "platform/forms/render.hpp"

#include <gtest/gtest.h>

namespace kel::forms {
namespace {

TEST(FormRender, EveryKindOfElementAsText) {
  // The empty image buttons take their captions from the labels at the same position. The
  // selected.png image shares 0,0 with the first one, and only that one is starred. te_plain has
  // no label and shows its name instead.
  const Form f = parse_form(
      "size[10,8]background[0,0;10,8;bg.png]"
      "image[0,0;1,1;/some/folder/selected.png]"
      "label[0,0;Singleplayer]image_button[0,0;2,1;blank.png;maintab_1;;true;false]"
      "label[0,1;Multiplayer]image_button[0,1;2,1;blank.png;maintab_2;;true;false]"
      "label[3,0;Two\nlines]"
      "checkbox[3,1;cb;Creative Mode;true]checkbox[3,2;cb2;Damage;false]"
      "field[3,3;2,1;te_name;Name;bob]field[te_plain;;x]pwdfield[3,4;2,1;te_pwd;Password]"
      "textarea[3,5;4,2;;;first\nsecond]"
      "dropdown[3,6;2;dd;v6,v7;2]"
      "textlist[3,7;4,2;worlds;World A \\[default\\],World B;2]"
      "textlist[3,7;4,2;empty;;0]"
      "tablecolumns[text,align=center;text;text;image,0=,1=flags/pw.png;text]"
      "table[3,8;5,2;t;3,/,10,1,Server One,?,/,?,0,x;0]"
      "list[current_player;main;0,0;2,1;1]"
      "button[1,1;1,1;a;A]button[1,2;1,1;b;B]"
      "tooltip[a;Help]"
      "item_image[0,0;1,1;default:dirt]"
      "weird[1;2]");
  RenderOptions options;
  options.inventory = [](const std::string& loc, const std::string& list) {
    EXPECT_EQ(loc, "current_player");
    EXPECT_EQ(list, "main");
    // The list shows two slots starting at index 1, so the first stack, a:x, must not appear in
    // the output.
    return std::vector<std::string>{"a:x", "default:dirt 5", "b:y"};
  };
  // The image column turns cell 1 into pw, the file name without folder and extension, and cell 0
  // into nothing. Padding keeps the last column aligned. The background and tooltip leave no line.
  EXPECT_EQ(render_text(f, options),
            "[*Singleplayer*] [ Multiplayer ]\n"
            "Two\n"
            "lines\n"
            "[x] Creative Mode\n"
            "[ ] Damage\n"
            "Name: [bob]\n"
            "te_plain: [x]\n"
            "Password: []\n"
            "first\n"
            "second\n"
            "<v7>\n"
            "  World A [default]\n"
            "> World B\n"
            "  (empty)\n"
            "  3 / 10 pw Server One\n"
            "  ? / ?     x\n"
            "[default:dirt 5] [b:y]\n"
            "[ A ] [ B ]\n"
            "[default:dirt]\n"
            "?weird[1;2]");
}

TEST(FormRender, SpansNameTheirElementsAndRows) {
  const Form f = parse_form("button[0,0;1,1;a;A]button[0,0;1,1;b;B]textlist[0,0;1,1;l;x,y;1]");
  const auto lines = render(f);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[0].spans.size(), 2u);
  // A span covers begin up to but not including end, which makes the difference its length.
  EXPECT_EQ(lines[0].text.substr(lines[0].spans[1].begin,
                                 lines[0].spans[1].end - lines[0].spans[1].begin),
            "[ B ]");
  EXPECT_EQ(lines[0].spans[1].element, 1u);
  EXPECT_EQ(lines[2].spans.at(0).element, 2u);
  // Elements count from 0 but rows from 1: the third line is row 2 of element 2.
  EXPECT_EQ(lines[2].spans.at(0).row, 2);
}

TEST(FormRender, ControlCharactersCannotReachTheTerminal) {
  const Form f = parse_form("label[0,0;red\x1b[31m bell\x07]field[f;;a\tb]");
  // Escape and bell become a question mark each, and a tab becomes a space, so the columns on
  // screen stay predictable.
  EXPECT_EQ(render_text(f), "red?[31m bell?\nf: [a b]");
}

TEST(FormRender, PasswordIsMasked) {
  Form f = parse_form("pwdfield[0,0;1,1;p;Password]");
  // A pwdfield carries no value in its text, so the test sets one after parsing. One asterisk
  // stands for each of the six characters.
  std::get<Field>(f.elements[0]).value = "secret";
  EXPECT_EQ(render_text(f), "Password: [******]");
}

}  // namespace
}  // namespace kel::forms
