#include "platform/forms/escape.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/forms/form.hpp"

namespace kel::forms {
namespace {

TEST(FormEscape, EscapesEveryCharacterWithAMeaning) {
  EXPECT_EQ(escape(R"(a\b[c]d;e,f)"), R"(a\\b\[c\]d\;e\,f)");
  EXPECT_EQ(escape("plain text: 1.5 ^ # %"), "plain text: 1.5 ^ # %");
  EXPECT_EQ(unescape(R"(a\\b\[c\]d\;e\,f)"), R"(a\b[c]d;e,f)");
  EXPECT_EQ(unescape("end\\"), "end\\");  // a lone backslash at the end stays
}

TEST(FormEscape, SplitKeepsEscapedSeparators) {
  const std::vector<std::string> parts = split_unescaped(R"(a\,b,c\\,d,)", ',');
  EXPECT_EQ(parts, (std::vector<std::string>{R"(a\,b)", R"(c\\)", "d", ""}));
}

// Whatever a text holds, escaped it comes back unchanged from every place a text can stand:
// a whole argument, a list entry, a label.
TEST(FormEscape, ParseOfEscapeGivesTheTextBack) {
  std::mt19937 gen(42);
  const std::string alphabet = "ab \\[];,\n\t#^:=\"'\xc3\xa9";
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int len = int(gen() % 12);
    for (int i = 0; i < len; ++i) text += alphabet[gen() % alphabet.size()];
    const Form f =
        parse_form("label[1,2;" + escape(text) + "]textlist[0,0;1,1;l;x," + escape(text) +
                   ",y;2]field[f;" + escape(text) + ";" + escape(text) + "]");
    ASSERT_EQ(f.elements.size(), 3u) << text;
    EXPECT_EQ(std::get<Label>(f.elements[0]).text, text);
    const auto& list = std::get<TextList>(f.elements[1]);
    ASSERT_EQ(list.items.size(), 3u) << text;
    EXPECT_EQ(list.items[1], text);
    EXPECT_EQ(std::get<Field>(f.elements[2]).label, text);
    EXPECT_EQ(std::get<Field>(f.elements[2]).value, text);
  }
}

}  // namespace
}  // namespace kel::forms
