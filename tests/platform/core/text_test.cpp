/*
 * Checks the small text helpers: number formatting and parsing, splitting, trimming, positions and
 * quoting. The parsers return an empty optional on malformed input, so each test pairs accepted
 * forms with refused ones.
 */
#include "platform/core/text.hpp"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(Text, FmtNum) {
  // Numbers keep 14 significant digits, as a third shows, and negative zero loses its sign.
  const std::pair<double, const char*> cases[] = {
      {5, "5"},
      {0.22, "0.22"},
      {-1000, "-1000"},
      {-0.0, "0"},
      {1e20, "1e+20"},
      {0.5, "0.5"},
      {1.0 / 3, "0.33333333333333"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(fmt_num(v), want) << want;
}

TEST(Text, SplitKeepsEmptyFields) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(split(",", ","), (V{"", ""}));
  // There is one field more than there are separators, so an empty text gives one empty field, not
  // none.
  EXPECT_EQ(split("", ","), (V{""}));
  EXPECT_EQ(split("a::b:c", "::"), (V{"a", "b:c"}));
}

TEST(Text, Trim) {
  EXPECT_EQ(trim(" \t a b \r\n\f\v"), "a b");
  EXPECT_EQ(trim(" \r\n "), "");
  EXPECT_EQ(trim("x"), "x");
}

TEST(Text, ParseNumber) {
  // Surrounding whitespace is dropped, including a carriage return left by a line ending;
  // whitespace inside a number is refused.
  const std::pair<const char*, double> good[] = {
      {" 1.5e3 ", 1500}, {"-2", -2}, {"+3", 3}, {"0.25", 0.25}, {"123\r", 123},
  };
  for (const auto& [text, want] : good) EXPECT_EQ(parse_number(text), want) << text;
  for (const char* text : {"", " ", "nan", "NaN", "inf", "-inf", "infinity", "1e999", "1 2", "1x",
                           "x1", "--1", "+-1", "0x10", ","})
    EXPECT_FALSE(parse_number(text).has_value()) << text;
}

TEST(Text, ParsePos) {
  // Parentheses are optional, but an opening one needs its closing one.
  EXPECT_EQ(parse_pos("1,2,3"), (Vec3{1, 2, 3}));
  EXPECT_EQ(parse_pos("( 1.5 , -2 , 3e1 )"), (Vec3{1.5, -2, 30}));
  for (const char* text : {"", "1,2", "1,2,3,4", "a,b,c", "1,2,nan", "(1,2,3", "1 2 3"})
    EXPECT_FALSE(parse_pos(text).has_value()) << text;
}

TEST(Text, QuoteQEscapesQuotesBackslashesAndControls) {
  // Control bytes other than line breaks become three decimal digits: \x7f is written \127.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", R"("plain")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"x\ny\rz\x01\x7f", R"("x\ny\rz\001\127")"},
      {"", R"("")"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(quote_q(text), want) << want;
}

}  // namespace
}  // namespace kel
