/*
 * Pins down the text form of a Value: serialize writes a "return" statement with one literal, and
 * deserialize reads such text back. Reading accepts more spellings than writing produces, but only
 * plain data, and it answers with an empty optional instead of throwing. The tests cover the round
 * trip, the exact output, hand-written input, refused input and the nesting limit.
 */
#include "platform/core/serialize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kel {
namespace {

TEST(Serialize, RoundTrips) {
  // The control string is split before the 7 because a C++ hex escape would swallow the digit. It
  // checks that a control byte followed by a digit survives the trip.
  const Value cases[] = {
      nullptr,
      true,
      false,
      0,
      -5,
      std::numeric_limits<int64_t>::max(),
      1.5,
      0.1,
      1e300,
      -2.5e-300,
      "",
      "quote\" back\\ lf\n cr\r tab\t ctl\x01\x7f digit\x01"
      "7 \xc3\xbc",
      Value::array({1, "x", nullptr, true}),
      Value::object(),
      Value::array({Value::object(), Value::array({1})}),
      {{"a", {{"b", {1, 2}}}}, {"c d", "e"}, {"1", "numeric text key"}, {"", 0}},
  };
  for (const auto& v : cases) {
    const std::string text = serialize(v);
    EXPECT_EQ(text.rfind("return ", 0), 0u) << text;
    EXPECT_EQ(deserialize(text), v) << text;
  }
}

TEST(Serialize, WritesFixedForm) {
  const Value v = {{"b", 1}, {"a", {1, "x"}}};
  // Keys come out sorted, whatever order they were given in, so equal values give equal text.
  EXPECT_EQ(serialize(v), R"(return {["a"] = {1, "x"}, ["b"] = 1})");
  EXPECT_EQ(serialize(0.1), "return 0.1");
  EXPECT_EQ(serialize(-0.0), "return 0");
  // The control byte is written with three digits. A shorter \1 followed by the 2 would read back
  // as \12, another character.
  EXPECT_EQ(serialize("a\x01"
                      "2"),
            R"(return "a\0012")");
}

TEST(Serialize, NonFiniteNumbersDoNotReadBack) {
  // These values can be serialized, but the text is refused on reading, and one such number inside
  // an array spoils the whole array.
  for (const double d : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_FALSE(deserialize(serialize(d)).has_value()) << serialize(d);
    EXPECT_FALSE(deserialize(serialize(Value::array({1, d}))).has_value());
  }
}

TEST(Deserialize, ReadsHandWrittenData) {
  // Keys 1 to n without a gap make an array. A gap, as with [2] alone, or a named key beside them
  // makes an object whose number keys become text. Entries set to nil vanish, and an integer too
  // large for 64 bits becomes a double.
  const std::pair<const char*, Value> cases[] = {
      {"return {a = 1, b = 'x', }", {{"a", 1}, {"b", "x"}}},
      {"return {1, 2; 3,}", {1, 2, 3}},
      {"  return -1.5e3 ; ", -1500.0},
      {"return .5", 0.5},
      {"return -.5", -0.5},
      {"return 5.", 5.0},
      {"return {[1] = 'a', [2] = 'b'}", {"a", "b"}},
      {"return {[2] = 'b'}", {{"2", "b"}}},
      {"return {1, x = 2}", {{"1", 1}, {"x", 2}}},
      {"return {a = nil, b = true}", {{"b", true}}},
      {"return {[1.5] = 1}", {{"1.5", 1}}},
      {"return \"\\65\\x42\\'\\\"\"", "AB'\""},
      {"return {['a b'] = {}}", {{"a b", Value::object()}}},
      {"return 99999999999999999999", 1e20},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(deserialize(text), want) << text;
}

TEST(Deserialize, RefusesAnythingButData) {
  // The near misses matter most: -1.5e3 is read but "- 1" is not, 1e999 overflows a double, and
  // \300 is above the largest byte, 255.
  const char* cases[] = {
      "",
      "default:stone",
      "return",
      "returnx 5",
      "return os.execute(\"x\")",
      "return x",
      "return {a = b}",
      "return {f()}",
      "return function() end",
      "return 1 + 2",
      "return 1..2",
      "return 1, 2",
      "return 5 x",
      "return nil nil",
      "x = 1 return 1",
      "return -",
      "return - 1",
      "return 0x10",
      "return 1e999",
      "return 1e",
      "return \"abc",
      "return 'a\nb'",
      "return \"\\q\"",
      "return \"\\300\"",
      "return {1,",
      "return {,}",
      "return {a == 1}",
      "return {[{}] = 1}",
      "return {[true] = 1}",
      "return {[nil] = 1}",
      "return {nil = 1}",
      "return {1 2}",
  };
  for (const char* text : cases) EXPECT_FALSE(deserialize(text).has_value()) << text;
}

TEST(Deserialize, LimitsNesting) {
  const auto nested = [](int depth) {
    return "return " + std::string(size_t(depth), '{') + std::string(size_t(depth), '}');
  };
  // 64 open tables are the deepest accepted. One more is refused, and far deeper text must also
  // return normally, even when its braces are never closed.
  EXPECT_TRUE(deserialize(nested(64)).has_value());
  EXPECT_FALSE(deserialize(nested(65)).has_value());
  EXPECT_FALSE(deserialize(nested(100000)).has_value());
  EXPECT_FALSE(deserialize("return " + std::string(10000, '{')).has_value());
}

}  // namespace
}  // namespace kel
